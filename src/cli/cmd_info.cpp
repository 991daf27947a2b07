// zelvaton-cli info: the project as JSON.
#include <optional>

#include "cli/cli.h"
#include "cli/commands.h"
#include "formats/project_json.h"

namespace zv {
namespace {

// Prints a loaded project as one JSON document, to which a seat's decay figures are added when
// --group and --mic are given. SeatDecay does that work and leaves the optional empty when neither
// option is present, and ProjectJson takes the optional either way.
int RunInfo(const TCliArgs& args, TCliIo& io) {
    const auto file = LoadCliProject(args, io);
    if (!file) {
        return CliUnreadable;
    }
    // The image model's own decay at a seat, beside the formulas' estimates.
    std::optional<TDecayFigures> decay;
    // No seat asked for also counts as CliDone; any other code ends the command before JSON is
    // printed.
    if (const int code = SeatDecay(args, *file, decay, io); code != CliDone) {
        return code;
    }
    return WriteCliResult(nullptr, ProjectJson(*file, decay), io);
}

}  // namespace

const TCliCommand& InfoCommand() {
    static const TCliCommand command{
        .Name = "info",
        .Synopsis = "info PROJECT [--group G --mic M]\n",
        .Notes =
            "info: the project as JSON (room, walls, speed of sound, groups, microphones, grid, slots) and\n"
            "  its reverberation estimates (as modes gives them); with --group and --mic also the decay\n"
            "  figures of that seat's impulse response (reverberation.decay, as the decay command's JSON).\n",
        .Options = {{"group", "G"}, {"mic", "M"}},
        .Run = RunInfo,
    };
    return command;
}

}  // namespace zv
