/*
 * Puts decay figures and impulse response facts into JSON and '#' lines. DecayFiguresJson builds
 * the common object, and the two command outputs add their own keys to it before it is turned into
 * text. Undefined figures become null in the JSON and the word "undefined" in the lines.
 */
#include "formats/decay_text.h"

#include <utility>

#include "formats/decay_csv.h"
#include "formats/modes_json.h"
#include "formats/number_text.h"

namespace zv {
namespace {

// An invalid fit yields a default TJson, the null, so its seconds and correlation never reach the
// output.
TJson FitJson(const TDecayFit& fit) {
    return fit.Valid ? TJson::Object({{"s", fit.Seconds}, {"r", fit.Correlation}}) : TJson();
}

// `v` is ignored when `valid` is false, so callers may pass a placeholder.
std::string OrUndefined(bool valid, double v) {
    return valid ? ShortestNumber(v) : std::string("undefined");
}

// The factor the WAV file's samples were scaled by.
double WavScale(const TIrResult& ir) {
    // A silent response, with peak 0, gives 1 instead of a division by zero; a peak of 2 gives
    // 0.5.
    return ir.Peak > 0 ? 1.0 / ir.Peak : 1.0;
}

}  // namespace

TJson DecayFiguresJson(const TDecayFigures& figures) {
    TJson bands = TJson::Array();
    for (const TBandDecay& b : figures.Bands) {
        bands.Append(TJson::Object({{"band", DecayBandName(b.CentreHz)},
                                    {"edt", FitJson(b.Edt)},
                                    {"t20", FitJson(b.T20)},
                                    {"t30", FitJson(b.T30)}}));
    }
    return TJson::Object({{"rate_hz", figures.RateHz}, {"bands", bands}});
}

std::string DecayJson(const TDecayFigures& figures, std::size_t samples) {
    TJson root = DecayFiguresJson(figures);
    root["samples"] = static_cast<double>(samples);
    return JsonText(root);
}

std::string DecaySummaryText(const TDecayFigures& figures) {
    std::string text;
    // The first band is taken as the whole band, so the list must not be empty and must keep that
    // band in front.
    const TBandDecay& whole = figures.Bands.front();
    for (const auto& [name, fit] : {std::pair{"edt", &whole.Edt}, {"t20", &whole.T20}, {"t30", &whole.T30}}) {
        text += std::string("# ir_") + name + "_s " + OrUndefined(fit->Valid, fit->Seconds) + "\n";
    }
    return text;
}

std::string IrJson(const TDecayFigures& figures, const TIrResult& ir, const TReverbEstimate& reverb) {
    // Starts from the same object as DecayJson, so both commands describe the bands alike.
    TJson root = DecayFiguresJson(figures);
    root["cutoff_hz"] = ir.CutoffHz;
    root["first_sample_ms"] = ir.TimeMs(0);
    root["samples"] = static_cast<double>(ir.Pressure.size());
    root["wav_scale"] = WavScale(ir);
    root["reverberation"] = ReverberationJson(reverb);
    return JsonText(root);
}

std::string IrSummaryText(const TIrResult& ir, const TReverbEstimate& reverb) {
    // value_or(0.0) only avoids reading an empty optional; the 0 is not printed, because
    // has_value() then selects "undefined".
    return "# rt60_sabine_s " + OrUndefined(reverb.SabineS.has_value(), reverb.SabineS.value_or(0.0)) +
           "\n# rt60_eyring_s " + OrUndefined(reverb.EyringS.has_value(), reverb.EyringS.value_or(0.0)) +
           "\n# cutoff_hz " + ShortestNumber(ir.CutoffHz) + "\n# wav_scale " + ShortestNumber(WavScale(ir)) +
           "\n";
}

}  // namespace zv
