// zelvaton-cli decay: the decay figures of a measured impulse response (a mono WAV file).
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "formats/decay_csv.h"
#include "formats/decay_text.h"
#include "formats/impulse.h"

namespace zv {
namespace {

// Reads the samples and rate of the named WAV file, computes the decay figures from them and
// prints those as CSV, or as JSON under --json. DecayCommand gives callers the entry whose Run
// member leads here, so the file is touched only when that member is called.
int RunDecay(const TCliArgs& args, TCliIo& io) {
    std::vector<double> samples;
    double rate = 0;
    std::string error;
    if (!ReadImpulseWavFile(args.Project, samples, rate, error)) {
        io.Err << "zelvaton-cli: " << args.Project << ": " << error << "\n";
        return CliUnreadable;
    }
    const TDecayFigures figures = ComputeDecay(samples, rate);
    // Only the JSON is given the sample count. The null path sends the text to standard output.
    return WriteCliResult(nullptr, args.Flag("json") ? DecayJson(figures, samples.size()) : DecayCsv(figures),
                          io);
}

}  // namespace

const TCliCommand& DecayCommand() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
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
