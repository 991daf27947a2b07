// The batch tool's crawl command: its CSV (columns with units, the grid column by column), the
// PNG (the figures' colours and the marks where the points are), and its refusals.
#include <QImage>

#include <algorithm>
#include <cmath>

#include "painting/area_image.h"
#include "strings/string_consts.h"
#include "tests/cli/cli_fixture.h"

namespace zv::testing {
namespace {

constexpr const char* CrawlHeader =
    "column,row,x_mm,y_mm,z_mm,figure_db,spread_db,unevenness_db,mean_level_db";

class CrawlCli : public CliTest {
  protected:
    // A 3000 x 4000 x 3000 mm room with walls 0.5 and two seats mirrored across x = 1500 mm.
    void SetUp() override {
        CliTest::SetUp();
        TRoomProject& p = file_.Project;
        p.RoomX = 3000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        std::fill(std::begin(p.ReflW), std::end(p.ReflW), 0.5);
        p.Mic[0] = {1100, 2600, 1100};
        p.Mic[1] = {1900, 2600, 1100};
        p.LS[0][0] = {1500, 300, 300, 1.0, 0.0};
    }

    std::vector<std::string> Args(const std::string& path, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"crawl", path, "--group", "1", "--mics", "1,2", "--hi", "80"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

TEST_F(CrawlCli, CsvHasTheGridColumnByColumnWithUnits) {
    const std::string path = Write(file_);
    ASSERT_EQ(Run(Args(path, {"--step", "500", "--height", "400", "--weight", "0.5"})), CliDone)
        << err_.str();
    const auto rows = Rows(out_.str(), CrawlHeader);
    // A centred grid: 6 columns at 250..2750 mm, 8 rows at 250..3750 mm.
    ASSERT_EQ(rows.size(), 6u * 8u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE("row " + std::to_string(k));
        const auto& r = rows[k];
        ASSERT_EQ(r.size(), 9u);
        const int i = static_cast<int>(k) / 8;
        const int j = static_cast<int>(k) % 8;
        EXPECT_EQ(std::stoi(r[0]), i);
        EXPECT_EQ(std::stoi(r[1]), j);
        EXPECT_EQ(std::stod(r[2]), 250.0 + 500 * i);
        EXPECT_EQ(std::stod(r[3]), 250.0 + 500 * j);
        EXPECT_EQ(std::stod(r[4]), 400.0);
        // figure = spread + weight x unevenness, to rounding.
        EXPECT_NEAR(std::stod(r[5]), std::stod(r[6]) + 0.5 * std::stod(r[7]), 1e-9);
        EXPECT_GE(std::stod(r[6]), 0.0);
    }
    // The seats mirror each other across x = 1500 mm, so the map does too: column i and column
    // 5 - i agree to rounding of the image sums.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 8; ++j) {
            const auto& a = rows[static_cast<std::size_t>(i * 8 + j)];
            const auto& b = rows[static_cast<std::size_t>((5 - i) * 8 + j)];
            EXPECT_NEAR(std::stod(a[5]), std::stod(b[5]), 1e-6) << i << "," << j;
        }
    }
}

TEST_F(CrawlCli, PngShowsTheFiguresAndMarks) {
    const std::string path = Write(file_);
    const std::string png = Path("crawl.png");
    const std::string csv = Path("crawl.csv");
    ASSERT_EQ(Run(Args(path, {"--step", "500", "--png", png, "--csv", csv, "--palette", "hot-metal"})),
              CliDone)
        << err_.str();
    EXPECT_TRUE(out_.str().empty());
    const auto rows = Rows(ReadText(csv), CrawlHeader);
    ASSERT_EQ(rows.size(), 48u);
    auto figure = [](const std::vector<std::string>& r) { return std::stod(r[5]); };
    const auto best = std::min_element(rows.begin(), rows.end(),
                                       [&](const auto& a, const auto& b) { return figure(a) < figure(b); });
    const auto worst = std::max_element(rows.begin(), rows.end(),
                                        [&](const auto& a, const auto& b) { return figure(a) < figure(b); });

    const QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(800, 600));
    // The room's height binds: 584 px for 4000 mm from the 8 px margin.
    const double scale = 584.0 / 4000.0;
    auto pixel = [&](double x, double y) {
        return image.pixel(static_cast<int>(std::lround(8 + x * scale)),
                           static_cast<int>(std::lround(8 + y * scale))) &
               0xFFFFFFu;
    };
    const TAreaPalette palette = BuildAreaPalette(TAreaPaletteKind::HotMetal);
    const double bx = std::stod((*best)[2]), by = std::stod((*best)[3]);
    const double wx = std::stod((*worst)[2]), wy = std::stod((*worst)[3]);
    // The best point in the lowest colour inside its ring, the worst in the highest.
    EXPECT_EQ(pixel(bx, by), palette[0]);
    EXPECT_EQ(pixel(bx + 6 / scale, by), 0xFFFFFFu) << "no ring at the best point";
    EXPECT_EQ(pixel(wx, wy), palette[AreaPaletteSize - 1]);
    // Seats: white discs; the room's corner: the wall's black line.
    EXPECT_EQ(pixel(1100, 2600), 0xFFFFFFu);
    EXPECT_EQ(pixel(1900, 2600), 0xFFFFFFu);
    EXPECT_EQ(pixel(0, 2000), 0x000000u);
    EXPECT_EQ(pixel(3000, 2000), 0x000000u);
}

TEST_F(CrawlCli, WithOthersTheSoundingLoudspeakersStayAndSound) {
    const std::string path = Write(file_);
    ASSERT_EQ(Run(Args(path, {"--step", "1000"})), CliDone) << err_.str();
    const std::string alone = out_.str();
    ASSERT_EQ(Run(Args(path, {"--step", "1000", "--with-others"})), CliDone) << err_.str();
    EXPECT_NE(out_.str(), alone);
    // Alone, the group's own loudspeakers play no part.
    TProjectFile other = file_;
    other.Project.LS[0][0].X = 700;
    ASSERT_EQ(Run(Args(Write(other, "other.zvproj"), {"--step", "1000"})), CliDone);
    EXPECT_EQ(out_.str(), alone);
}

TEST_F(CrawlCli, RefusalsAndBadUsage) {
    const std::string path = Write(file_);
    const std::vector<std::vector<std::string>> wrong = {
        {"--group", "0"},   {"--group", "5"},   {"--mics", "0"},          {"--mics", "1,1"},
        {"--mics", "33"},   {"--step", "0"},    {"--step", "-100"},       {"--step", "nan"},
        {"--step", "1"},    {"--height", "-1"}, {"--height", "3000.5"},   {"--lo", "200"},
        {"--weight", "-1"}, {"--amp", "0"},     {"--palette", "rainbow"}, {"--points-per-octave", "0"},
        {"--png"},
    };
    for (const auto& extra : wrong) {
        EXPECT_EQ(Run(Args(path, extra)), CliBadUsage)
            << extra[0] << " " << (extra.size() > 1 ? extra[1] : "");
        EXPECT_NE(err_.str().find("usage:"), std::string::npos);
        EXPECT_TRUE(out_.str().empty());
    }
    EXPECT_EQ(Run({"crawl", path, "--group", "1"}), CliBadUsage);
    EXPECT_EQ(Run({"crawl", path, "--mics", "1"}), CliBadUsage);

    // Group 3 has no sounding loudspeaker: refused with --with-others only.
    EXPECT_EQ(Run({"crawl", path, "--group", "3", "--mics", "1", "--step", "1000", "--with-others"}),
              CliRefused);
    EXPECT_NE(err_.str().find(str::StatusNoLoudspeakers), std::string::npos);
    EXPECT_EQ(Run({"crawl", path, "--group", "3", "--mics", "1", "--step", "1000"}), CliDone) << err_.str();

    TProjectFile flat = file_;
    flat.Project.RoomZ = 0;
    EXPECT_EQ(Run(Args(Write(flat, "flat.zvproj"))), CliRefused);
    EXPECT_NE(err_.str().find(str::StatusNoRoom), std::string::npos);

    EXPECT_EQ(Run(Args(Path("missing.zvproj"))), CliUnreadable);
    // An output that cannot be written leaves nothing behind.
    const std::string blocked = Path("no/such/folder/crawl.png");
    EXPECT_EQ(Run(Args(path, {"--step", "1000", "--png", blocked})), CliUnreadable);
    EXPECT_FALSE(fs::exists(blocked));
}

}  // namespace
}  // namespace zv::testing
