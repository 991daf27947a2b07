/*
 * Writes the ranked layouts of a placement search as a CSV table or as JSON. For each loudspeaker
 * of a row both forms look up amplitude and delay by loudspeaker index in the row's settings,
 * taking the refined values only in a refined row. Rank is the row's position in the result, so
 * the rows must arrive already in ranking order. For an unrefined row the CSV writes blank cells
 * to keep its columns aligned, while the JSON leaves the refined figures out.
 */
#include "formats/placement_text.h"

#include "formats/json_text.h"
#include "formats/number_text.h"

namespace zv {
namespace {

// The row's setting of loudspeaker `index`: refined when the row is, else the current one.
void SettingOf(const TPlacementRow& row, int index, double& amp, double& delay) {
    // Without a matching setting amp and delay keep what the caller put in them; both callers
    // start them at 0.
    for (const TSpeakerSetting& s : row.Settings) {
        if (s.Index == index) {
            amp = row.Refined ? s.AmpAfter : s.AmpBefore;
            delay = row.Refined ? s.DelayAfter : s.DelayBefore;
            return;
        }
    }
}

// "A,B,C,D" of the values.
std::string Joined(std::initializer_list<double> values) {
    std::string s;
    for (double v : values) {
        // The comma depends on the text so far being empty, which holds only before the first
        // value, as a formatted number has at least one character.
        s += (s.empty() ? "" : ",") + ShortestNumber(v);
    }
    return s;
}

// This order must match the figure columns of the CSV header, for the current and the refined set
// alike.
std::string Figures(const TFigures& f) {
    return Joined({f.Objective, f.SpreadDb, f.UnevennessDb, f.MeanLevelDb});
}

TJson FiguresJson(const TFigures& f) {
    return TJson::Object({{"objective", f.Objective},
                          {"spread_db", f.SpreadDb},
                          {"unevenness_db", f.UnevennessDb},
                          {"mean_level_db", f.MeanLevelDb}});
}

}  // namespace

std::string PlacementCsv(const TPlacementResult& result) {
    std::string s =
        "rank,layout,objective,spread_db,unevenness_db,mean_level_db,refined,objective_refined,"
        "spread_db_refined,unevenness_db_refined,mean_level_db_refined";
    // The loudspeaker columns are named from the first row, so every row must list the same
    // loudspeakers in the same order. With no rows the header ends after the refined figures.
    if (!result.Rows.empty()) {
        for (const TPlacedSpeaker& p : result.Rows.front().Speakers) {
            const std::string ls = "ls" + std::to_string(p.Index + 1);
            s += ',' + ls + "_x_mm," + ls + "_y_mm," + ls + "_z_mm," + ls + "_amp," + ls + "_delay_ms";
        }
    }
    s += '\n';
    for (std::size_t r = 0; r < result.Rows.size(); ++r) {
        const TPlacementRow& row = result.Rows[r];
        // Three commas separate four empty cells, so an unrefined row has as many columns as a
        // refined one.
        s += std::to_string(r + 1) + ',' + std::to_string(row.Layout) + ',' + Figures(row.Current) + ',' +
             (row.Refined ? '1' : '0') + ',' + (row.Refined ? Figures(row.Optimised) : std::string(",,,"));
        for (const TPlacedSpeaker& p : row.Speakers) {
            double amp = 0.0, delay = 0.0;
            SettingOf(row, p.Index, amp, delay);
            s += ',' + Joined({p.X, p.Y, p.Z, amp, delay});
        }
        s += '\n';
    }
    return s;
}

std::string PlacementJson(const TPlacementInput& input, const TPlacementResult& result, bool stopped) {
    TJson rows = TJson::Array();
    for (std::size_t r = 0; r < result.Rows.size(); ++r) {
        const TPlacementRow& row = result.Rows[r];
        TJson speakers = TJson::Array();
        for (const TPlacedSpeaker& p : row.Speakers) {
            double amp = 0.0, delay = 0.0;
            SettingOf(row, p.Index, amp, delay);
            speakers.Append(TJson::Object({{"number", p.Index + 1},
                                           {"kept", p.Kept},
                                           {"candidate", p.Candidate},
                                           {"x_mm", p.X},
                                           {"y_mm", p.Y},
                                           {"z_mm", p.Z},
                                           {"amp", amp},
                                           {"delay_ms", delay}}));
        }
        // The layout index is text for the same reason as the layout counts below.
        TJson o = TJson::Object({{"rank", static_cast<std::int64_t>(r + 1)},
                                 {"layout", std::to_string(row.Layout)},
                                 {"loudspeakers", speakers},
                                 {"current", FiguresJson(row.Current)},
                                 {"refined", row.Refined}});
        // A missing key, not a set of zeros, marks a row without refined figures.
        if (row.Refined) {
            o["optimised"] = FiguresJson(row.Optimised);
        }
        rows.Append(o);
    }
    TJson seats = TJson::Array();
    for (int m : input.Seats) {
        seats.Append(m + 1);
    }
    // An empty frequency list gives an empty band, as front and back need at least one entry.
    return JsonText(TJson::Object(
        {{"outcome", stopped ? "stopped" : "done"},
         {"group", input.Group + 1},
         {"mics", seats},
         {"band_hz",
          result.Freq.empty() ? TJson::Array() : TJson::Array({result.Freq.front(), result.Freq.back()})},
         {"points", static_cast<int>(result.Freq.size())},
         {"weight", input.Weight},
         {"candidates", static_cast<int>(result.Candidates.size())},
         // Layout counts and indices may pass 2^53: as decimal strings.
         {"layouts", std::to_string(result.LayoutCount)},
         {"exhaustive", result.Exhaustive},
         {"scored", std::to_string(result.Ranking.Scored)},
         {"mirror_duplicates_skipped", std::to_string(result.Ranking.Skipped)},
         {"rows", rows}}));
}

}  // namespace zv
