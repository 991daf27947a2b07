// zelvaton-cli decay: the decay figures of a measured impulse response (a mono WAV file); and the
// figures' text and JSON, which the ir command prints too.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "formats/decay_csv.h"
#include "formats/impulse.h"

namespace zv {
namespace {

QJsonValue FitJson(const TDecayFit& fit) {
    if (!fit.Valid) {
        return QJsonValue(QJsonValue::Null);
    }
    return QJsonObject{{"s", fit.Seconds}, {"r", fit.Correlation}};
}

int RunDecay(const TCliArgs& args, TCliIo& io) {
    std::vector<double> samples;
    double rate = 0;
    std::string error;
    if (!ReadImpulseWavFile(args.Project, samples, rate, error)) {
        io.Err << "zelvaton-cli: " << args.Project << ": " << error << "\n";
        return CliUnreadable;
    }
    const TDecayFigures figures = ComputeDecay(samples, rate);
    if (args.Flag("json")) {
        QJsonObject root = DecayFiguresJson(figures);
        root["samples"] = static_cast<double>(samples.size());
        return WriteCliResult(nullptr, QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString(), io);
    }
    return WriteCliResult(nullptr, DecayCsv(figures), io);
}

}  // namespace

QJsonObject DecayFiguresJson(const TDecayFigures& figures) {
    QJsonArray bands;
    for (const TBandDecay& b : figures.Bands) {
        bands.append(QJsonObject{{"band", QString::fromStdString(DecayBandName(b.CentreHz))},
                                 {"edt", FitJson(b.Edt)},
                                 {"t20", FitJson(b.T20)},
                                 {"t30", FitJson(b.T30)}});
    }
    return QJsonObject{{"rate_hz", figures.RateHz}, {"bands", bands}};
}

std::string DecaySummaryText(const TDecayFigures& figures) {
    std::string text;
    const TBandDecay& whole = figures.Bands.front();
    for (const auto& [name, fit] : {std::pair{"edt", &whole.Edt}, {"t20", &whole.T20}, {"t30", &whole.T30}}) {
        text += std::string("# ir_") + name + "_s " +
                (fit->Valid ? FullPrecision(fit->Seconds) : "undefined") + "\n";
    }
    return text;
}

const TCliCommand& DecayCommand() {
    static const TCliCommand command{
        .Name = "decay",
        .Synopsis = "decay FILE.wav [--json]\n",
        .Notes =
            "decay: the decay figures of a measured impulse response (mono WAV, any rate): EDT, T20 and T30\n"
            "  in seconds with each line fit's correlation r, for the whole band and the octave bands 31.5,\n"
            "  63, 125 and 250 Hz, as CSV band_hz,edt_s,edt_r,t20_s,t20_r,t30_s,t30_r (empty where the\n"
            "  decay does not reach the fit's range) or as JSON.\n",
        .Options = {{"json", nullptr}},
        .Run = RunDecay,
    };
    return command;
}

}  // namespace zv
