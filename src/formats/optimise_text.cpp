/*
 * Writes an optimiser result, with settings and figures before and after, as three CSV tables or
 * one JSON object. Both forms take the seat numbers from the input and the figures from the result
 * and match them by position, so the two must come from the same run. Stored indices count from 0
 * and are raised by 1 on output. Only the JSON tells whether the run was cut short.
 */
#include "formats/optimise_text.h"

#include "formats/json_text.h"
#include "formats/number_text.h"

namespace zv {
namespace {

// Entry s of f.Seats belongs to microphone seats[s], so seats must be at least as long as f.Seats.
// With seats {4, 7} the second entry is written as mic 8.
TJson FiguresJson(const TFigures& f, const std::vector<int>& seats) {
    TJson perSeat = TJson::Array();
    for (std::size_t s = 0; s < f.Seats.size(); ++s) {
        perSeat.Append(TJson::Object({{"mic", seats[s] + 1},
                                      {"mean_level_db", f.Seats[s].MeanLevelDb},
                                      {"unevenness_db", f.Seats[s].UnevennessDb},
                                      {"deviation_db", f.Seats[s].DeviationDb}}));
    }
    return TJson::Object({{"spread_db", f.SpreadDb},
                          {"unevenness_db", f.UnevennessDb},
                          {"mean_level_db", f.MeanLevelDb},
                          {"objective", f.Objective},
                          {"seats", perSeat}});
}

// ",A,B" for each pair of values.
std::string Pairs(std::initializer_list<std::pair<double, double>> pairs) {
    std::string s;
    for (const auto& [a, b] : pairs) {
        // Each value brings its own leading comma, so the text can follow a row's first cell
        // directly: the pair 1 and 0.5 gives ",1,0.5".
        s += ',' + ShortestNumber(a) + ',' + ShortestNumber(b);
    }
    return s;
}

}  // namespace

std::string OptimiseCsv(const TOptimiseInput& in, const TOptimiseResult& r) {
    std::string s = "loudspeaker,fixed,amp_before,amp_after,delay_ms_before,delay_ms_after\n";
    for (const TSpeakerSetting& ls : r.Speakers) {
        // The pairs must keep the order of the header's columns, since nothing else ties a value
        // to its name.
        s += std::to_string(ls.Index + 1) + ',' + (ls.Fixed ? '1' : '0') +
             Pairs({{ls.AmpBefore, ls.AmpAfter}, {ls.DelayBefore, ls.DelayAfter}}) + '\n';
    }
    s += "\nfigure,before,after\n";
    s += "spread_db" + Pairs({{r.Before.SpreadDb, r.After.SpreadDb}}) + '\n';
    s += "unevenness_db" + Pairs({{r.Before.UnevennessDb, r.After.UnevennessDb}}) + '\n';
    s += "mean_level_db" + Pairs({{r.Before.MeanLevelDb, r.After.MeanLevelDb}}) + '\n';
    s += "objective" + Pairs({{r.Before.Objective, r.After.Objective}}) + '\n';
    s += "\nmic,mean_level_db_before,mean_level_db_after,unevenness_db_before,unevenness_db_after,"
         "deviation_db_before,deviation_db_after\n";
    // The loop is bounded by the input's seats, so Before.Seats and After.Seats must each hold at
    // least that many entries.
    for (std::size_t k = 0; k < in.Seats.size(); ++k) {
        const TSeatFigures& b = r.Before.Seats[k];
        const TSeatFigures& a = r.After.Seats[k];
        s += std::to_string(in.Seats[k] + 1) +
             Pairs({{b.MeanLevelDb, a.MeanLevelDb},
                    {b.UnevennessDb, a.UnevennessDb},
                    {b.DeviationDb, a.DeviationDb}}) +
             '\n';
    }
    return s;
}

std::string OptimiseJson(const TOptimiseInput& in, const TOptimiseResult& r, bool stopped) {
    TJson speakers = TJson::Array();
    for (const TSpeakerSetting& s : r.Speakers) {
        speakers.Append(TJson::Object({{"number", s.Index + 1},
                                       {"fixed", s.Fixed},
                                       {"amp_before", s.AmpBefore},
                                       {"amp_after", s.AmpAfter},
                                       {"delay_ms_before", s.DelayBefore},
                                       {"delay_ms_after", s.DelayAfter}}));
    }
    // The band is the first and last entry of r.Freq, which must not be empty: 100, 200, 400 gives
    // band_hz [100, 400] and points 3.
    return JsonText(TJson::Object({{"outcome", stopped ? "stopped" : "done"},
                                   {"group", in.Group + 1},
                                   {"band_hz", TJson::Array({r.Freq.front(), r.Freq.back()})},
                                   {"points", static_cast<int>(r.Freq.size())},
                                   {"weight", in.Weight},
                                   {"loudspeakers", speakers},
                                   {"before", FiguresJson(r.Before, in.Seats)},
                                   {"after", FiguresJson(r.After, in.Seats)},
                                   {"evaluations", r.Evaluations}}));
}

}  // namespace zv
