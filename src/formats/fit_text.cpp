/*
 * Turns the result of a wall fit into text, either as CSV rows or as an indented JSON document.
 * Both forms share the helpers that put a wall combination and the advice for it into words, so
 * they use the same wording. Walls are plain indexes 0 to 5 into FitWallNames, and the per-wall
 * arrays of the result are read in that order. The CSV is joined directly as a string, while the
 * JSON goes through a TJson tree that JsonText writes out at the end.
 */
#include "formats/fit_text.h"

#include <cmath>

#include "formats/json_text.h"
#include "formats/number_text.h"

namespace zv {
namespace {

// w must be 0 to 5; a negative value would become a huge index in the cast.
const char* WallName(int w) {
    return FitWallNames[static_cast<std::size_t>(w)];
}

TJson WallsJson(const std::array<double, 6>& walls) {
    TJson o = TJson::Object();
    for (std::size_t w = 0; w < 6; ++w) {
        o[FitWallNames[w]] = walls[w];
    }
    return o;
}

// A combination of walls in words: the walls joined by " + ", e.g. "right + left".
std::string CombinationText(const TWallCombination& c) {
    std::string text;
    for (int w : c.Walls) {
        text += (text.empty() ? "" : " + ") + std::string(WallName(w));
    }
    return text;
}

// What would separate the walls of a combination.
std::string SeparateText(const TWallCombination& c) {
    static constexpr std::array<const char*, 3> Planes = {
        "measure also at a seat off the plane midway between left and right (x not at half the width)",
        "measure also at a seat off the plane midway between front and back (y not at half the depth)",
        "measure also at a seat off the plane midway between bottom and top (z not at half the height)"};
    // Axis 0, 1 or 2 picks the x, y or z advice, and a negative axis falls back to the general
    // sentence.
    const int axis = CombinationAxis(c);
    return axis >= 0 ? Planes[static_cast<std::size_t>(axis)]
                     : "measure also at a seat placed differently towards these walls";
}

TJson NumbersJson(const std::vector<double>& values) {
    TJson a = TJson::Array();
    for (double v : values) {
        a.Append(v);
    }
    return a;
}

}  // namespace

std::string FitCsv(const TWallFitResult& r) {
    std::string s = "wall,before,after,uncertainty\n";
    for (std::size_t w = 0; w < 6; ++w) {
        // The leading std::string makes each + join text; a plain const char* plus ',' would move
        // the pointer instead. Only finite uncertainties get digits, so NaN is written as "inf"
        // too.
        s += std::string(FitWallNames[w]) + ',' + ShortestNumber(r.Before[w]) + ',' +
             ShortestNumber(r.After[w]) + ',' +
             (std::isfinite(r.Uncertainty[w]) ? ShortestNumber(r.Uncertainty[w]) : std::string("inf")) + '\n';
    }
    // The closing comma leaves the fourth field empty, so these rows have as many fields as the
    // header.
    s += "rms_db," + ShortestNumber(r.RmsBefore) + ',' + ShortestNumber(r.RmsAfter) + ",\n";
    // OffsetBefore is read by the same index, so it must be at least as long as OffsetAfter.
    // Numbering starts at 1: two offsets give offset_db_1 and offset_db_2.
    for (std::size_t k = 0; k < r.OffsetAfter.size(); ++k) {
        s += "offset_db_" + std::to_string(k + 1) + ',' + ShortestNumber(r.OffsetBefore[k]) + ',' +
             ShortestNumber(r.OffsetAfter[k]) + ",\n";
    }
    s += "band_hz," + ShortestNumber(r.LoHz) + ',' + ShortestNumber(r.HiHz) + ",\n";
    // The combination and the advice go in unquoted, which works because neither text holds a
    // comma.
    for (const TWallCombination& c : r.Unresolved) {
        s += "cannot_separate," + CombinationText(c) + ',' + (c.Tied ? "tied" : "apart") + ',' +
             SeparateText(c) + '\n';
    }
    return s;
}

std::string FitJson(const TWallFitInput& in, const TWallFitResult& r) {
    TJson uncertainty = TJson::Object(), shared = TJson::Object();
    for (std::size_t w = 0; w < 6; ++w) {
        uncertainty[FitWallNames[w]] = r.Uncertainty[w];  // null when not finite
        shared[FitWallNames[w]] = r.Shared[w];
    }
    TJson unresolved = TJson::Array();
    for (const TWallCombination& c : r.Unresolved) {
        TJson walls = TJson::Array();
        for (int w : c.Walls) {
            walls.Append(WallName(w));
        }
        unresolved.Append(TJson::Object({{"walls", walls},
                                         {"text", CombinationText(c)},
                                         {"direction", WallsJson(c.Direction)},
                                         {"sensitivity_db", c.SensitivityDb},
                                         {"tied", c.Tied},
                                         {"to_separate", SeparateText(c)}}));
    }
    // TJson sorts members by key, so the order listed here does not show in the text: band_hz
    // comes out first and walls_before last.
    return JsonText(TJson::Object({{"outcome", r.Outcome == TWallFitOutcome::Done ? "done" : "stopped"},
                                   {"common", in.Common},
                                   {"band_hz", TJson::Array({r.LoHz, r.HiHz})},
                                   {"walls_before", WallsJson(r.Before)},
                                   {"walls_after", WallsJson(r.After)},
                                   {"uncertainty", uncertainty},
                                   {"shared", shared},
                                   {"unresolved", unresolved},
                                   {"rms_before_db", r.RmsBefore},
                                   {"rms_after_db", r.RmsAfter},
                                   {"offsets_before_db", NumbersJson(r.OffsetBefore)},
                                   {"offsets_after_db", NumbersJson(r.OffsetAfter)},
                                   {"trials", r.Trials}}));
}

}  // namespace zv
