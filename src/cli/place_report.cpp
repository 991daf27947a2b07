/*
 * Turns a finished placement result into text, either CSV with one line per ranked layout or one
 * indented JSON object. Both walk the rows in their stored order and number them from 1, so the
 * ranking must be settled before the call. For each loudspeaker they look up the amplitude and
 * delay that belong to the row, and they print loudspeaker numbers from 1 although indices start
 * at 0. Nothing is written to a file here: the caller gets a string.
 */
#include "cli/place_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sstream>

#include "cli/cli_common.h"

namespace zv {
namespace {

// The row's setting of loudspeaker `index`: refined when the row is, else the current one.
void SettingOf(const TPlacementRow& row, int index, double& amp, double& delay) {
    // The settings are searched by loudspeaker index, not by position. When none matches, `amp`
    // and `delay` are left untouched, so callers set them to 0 first.
    for (const TSpeakerSetting& s : row.Settings) {
        if (s.Index == index) {
            amp = row.Refined ? s.AmpAfter : s.AmpBefore;
            delay = row.Refined ? s.DelayAfter : s.DelayBefore;
            return;
        }
    }
}

void Figures(std::ostream& s, const TFigures& f) {
    s << FullPrecision(f.Objective) << ',' << FullPrecision(f.SpreadDb) << ','
      << FullPrecision(f.UnevennessDb) << ',' << FullPrecision(f.MeanLevelDb);
}

QJsonObject FiguresJson(const TFigures& f) {
    return QJsonObject{{"objective", f.Objective},
                       {"spread_db", f.SpreadDb},
                       {"unevenness_db", f.UnevennessDb},
                       {"mean_level_db", f.MeanLevelDb}};
}

}  // namespace

std::string PlacementCsv(const TPlacementResult& result) {
    std::ostringstream s;
    s << "rank,layout,objective,spread_db,unevenness_db,mean_level_db,refined,objective_refined,"
         "spread_db_refined,unevenness_db_refined,mean_level_db_refined";
    // The loudspeaker columns are named after the first row, so every row must list the same
    // loudspeakers in the same order. Without rows the header ends after the fixed columns.
    if (!result.Rows.empty()) {
        for (const TPlacedSpeaker& p : result.Rows.front().Speakers) {
            const std::string ls = "ls" + std::to_string(p.Index + 1);
            s << ',' << ls << "_x_mm," << ls << "_y_mm," << ls << "_z_mm," << ls << "_amp," << ls
              << "_delay_ms";
        }
    }
    s << '\n';
    for (std::size_t r = 0; r < result.Rows.size(); ++r) {
        const TPlacementRow& row = result.Rows[r];
        s << r + 1 << ',' << row.Layout << ',';
        Figures(s, row.Current);
        s << ',' << (row.Refined ? 1 : 0) << ',';
        if (row.Refined) {
            Figures(s, row.Optimised);
        } else {
            // Figures prints four values with three commas between them; three bare commas leave
            // the same four fields empty and keep the later columns in line.
            s << ",,,";
        }
        for (const TPlacedSpeaker& p : row.Speakers) {
            double amp = 0.0, delay = 0.0;
            SettingOf(row, p.Index, amp, delay);
            s << ',' << FullPrecision(p.X) << ',' << FullPrecision(p.Y) << ',' << FullPrecision(p.Z) << ','
              << FullPrecision(amp) << ',' << FullPrecision(delay);
        }
        s << '\n';
    }
    return s.str();
}

std::string PlacementJson(const TPlacementInput& input, const TPlacementResult& result, bool stopped) {
    QJsonArray rows;
    for (std::size_t r = 0; r < result.Rows.size(); ++r) {
        const TPlacementRow& row = result.Rows[r];
        QJsonArray speakers;
        for (const TPlacedSpeaker& p : row.Speakers) {
            double amp = 0.0, delay = 0.0;
            SettingOf(row, p.Index, amp, delay);
            speakers.append(QJsonObject{{"number", p.Index + 1},
                                        {"kept", p.Kept},
                                        {"candidate", p.Candidate},
                                        {"x_mm", p.X},
                                        {"y_mm", p.Y},
                                        {"z_mm", p.Z},
                                        {"amp", amp},
                                        {"delay_ms", delay}});
        }
        QJsonObject o{{"rank", static_cast<qint64>(r + 1)},
                      {"layout", QString::number(row.Layout)},
                      {"loudspeakers", speakers},
                      {"current", FiguresJson(row.Current)},
                      {"refined", row.Refined}};
        // Rows that were not refined have no "optimised" key at all, where the CSV has empty
        // fields.
        if (row.Refined) {
            o["optimised"] = FiguresJson(row.Optimised);
        }
        rows.append(o);
    }
    // Seats are numbered from 1 in the output, as the group and the loudspeakers are.
    QJsonArray seats;
    for (int m : input.Seats) {
        seats.append(m + 1);
    }
    // "band_hz" holds the first and last frequency of the result, or an empty array when there are
    // none, since front() and back() need an element.
    const QJsonObject root{
        {"outcome", stopped ? "stopped" : "done"},
        {"group", input.Group + 1},
        {"mics", seats},
        {"band_hz", result.Freq.empty() ? QJsonArray{} : QJsonArray{result.Freq.front(), result.Freq.back()}},
        {"points", static_cast<int>(result.Freq.size())},
        {"weight", input.Weight},
        {"candidates", static_cast<int>(result.Candidates.size())},
        // Layout counts and indices may pass 2^53: as decimal strings.
        {"layouts", QString::number(result.LayoutCount)},
        {"exhaustive", result.Exhaustive},
        {"scored", QString::number(result.Ranking.Scored)},
        {"mirror_duplicates_skipped", QString::number(result.Ranking.Skipped)},
        {"rows", rows}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace zv
