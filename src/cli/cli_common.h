// What the batch tool's commands share: how a command describes itself, its parsed arguments,
// loading the project, checked output and progress.
//
// A command lives in its own file (cmd_NAME.cpp) and provides one `const TCliCommand& NAMECommand()`
// declared in cli/commands.h; cli.cpp lists it in its dispatcher table.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/kernel_options.h"
#include "engine/trig_tables.h"
#include "model/project_rules.h"
#include "service/project_file.h"
#include "tune/seat_responses.h"

class QImage;

namespace zv {

enum class TAreaPaletteKind : int;

// One option of a command: `--Name VALUE`, or a flag when ValueName is null.
struct TCliOption {
    const char* Name;         // without the dashes
    const char* ValueName;    // as the usage shows it ("HZ"); nullptr for a flag
    bool Repeatable = false;  // may be given more than once (else a second value is refused)
};

struct TCliArgs;
struct TCliIo;

struct TCliCommand {
    const char* Name;
    std::string Synopsis;             // usage lines after "zelvaton-cli ", each ending with "\n"
    std::string Notes;                // further lines of the usage text, may be empty
    std::vector<TCliOption> Options;  // besides the common --help, --version and --accept-newer
    int (*Run)(const TCliArgs& args, TCliIo& io);
};

// A bad command line: reported with the command's usage, exit code CliBadUsage.
struct TCliUsageError {
    std::string Message;
};

// The parsed command line of one command. Values are the bytes given in argv.
struct TCliArgs {
    std::string Project;
    bool AcceptNewer = false;
    std::map<std::string, std::string> Values;  // option name without dashes -> last value given
    std::map<std::string, bool> Flags;          // flags given
    // Every value of each option given more than once or once, in the order given.
    std::map<std::string, std::vector<std::string>> Lists;

    bool Has(const std::string& name) const { return Values.count(name) != 0; }
    bool Flag(const std::string& name) const { return Flags.count(name) != 0; }
    const std::string* Find(const std::string& name) const;
    // Every value given for an option (empty when not given).
    const std::vector<std::string>& Every(const std::string& name) const;
    // The value of a required option; throws TCliUsageError when it is missing.
    const std::string& Required(const std::string& name) const;
    // An integer option in lo..hi; `fallback` when not given (required without one).
    int Integer(const std::string& name, int lo, int hi, std::optional<int> fallback = {}) const;
    // A finite number, required.
    double Finite(const std::string& name) const;
};

// Where a command's results and messages go.
struct TCliIo {
    TCliIo(std::ostream& out, std::ostream& err, bool showProgress)
        : Out(out), Err(err), ShowProgress(showProgress) {}

    std::ostream& Out;
    std::ostream& Err;
    bool ShowProgress;  // standard error is a terminal

    // A progress callback for the engine: one line updated in place, only when ShowProgress.
    std::function<void(int)> Progress();
    // Ends the progress line (once something was shown).
    void EndProgress();

  private:
    bool progressShown_ = false;
};

// A finite number, the whole text; `what` names it in the message.
double ParseFiniteNumber(const std::string& text, const std::string& what);

// "1,2,5-8" -> 1, 2, 5, 6, 7, 8: numbers in 1..hi, each at most once, in the order given; `what`
// names the option in messages.
std::vector<int> NumberList(const std::string& text, const std::string& what, int hi);

// The shortest decimal form that reads back as exactly `v`.
std::string FullPrecision(double v);

// Reads and decodes the project named on the command line; on failure reports why on Err.
std::optional<TProjectFile> LoadCliProject(const TCliArgs& args, TCliIo& io);

// Refuses a project that holds a value the window's fields would refuse (a wall of 1e12, a speed
// of sound of 0, a negative room size): reports the value and the field's rule on Err and returns
// CliRefused; CliDone when every value passes.
int CheckProjectValues(const TCliArgs& args, const TProjectFile& file, TCliIo& io);

// Refuses, as a bad command line, a microphone (numbered from 1) beyond the project's list;
// the message names the microphones the list holds. `option` names where it was given ("--mic").
void CheckListedMicrophones(const TRoomProject& p, const std::vector<int>& mics, const std::string& option);
// The same for seats given as microphone indices from 0.
void CheckListedSeats(const TRoomProject& p, const std::vector<int>& seats, const std::string& option);

// LoadCliProject, then CheckProjectValues: the project a computation may run on. On failure the
// reason is reported, `code` holds the exit code and the result is empty.
std::optional<TProjectFile> LoadComputableProject(const TCliArgs& args, TCliIo& io, int& code);

// How the batch tool computes: every free core, helpers at normal priority (the window's workers
// keep theirs at the lowest).
TKernelOptions BatchKernel();

// The options the seat searches (optimise, place, crawl) read alike: --group G, --mics LIST (as
// microphones from 0), --lo, --hi and --points-per-octave into `band` (its values where not given)
// and --weight (left as it is when not given).
void ReadSeatSearch(const TCliArgs& args, int& group, std::vector<int>& seats, TBand& band, double& weight);

// The loudspeakers (numbered from 1) the option `name` lists, marked in `marks`; none when not given.
void ReadLoudspeakerList(const TCliArgs& args, const std::string& name,
                         std::array<bool, MaxLoudspeakers>& marks);

// Puts the loaded project into a computation's input: the project, the speed of sound, the batch
// tool's kernel and, where the input has them, the microphones the project lists.
template <class TInput>
void TakeProject(const TProjectFile& file, TInput& in) {
    in.Project = file.Project;
    in.SpeedSound = file.SpeedSound;
    in.Kernel = BatchKernel();
    if constexpr (requires { in.Microphones; }) {
        in.Microphones = ListedMicrophones(file.Project);
    }
}

// LoadComputableProject for a seat search: then the seats (--mics) checked against the project's
// list and the project put into `in`.
template <class TInput>
std::optional<TProjectFile> LoadSeatSearchProject(const TCliArgs& args, TCliIo& io, int& code, TInput& in) {
    auto file = LoadComputableProject(args, io, code);
    if (file) {
        CheckListedSeats(file->Project, in.Seats, "--mics");
        TakeProject(*file, in);
    }
    return file;
}

// The trigonometric tables a computation reads, filled.
std::unique_ptr<TTrigTables> FilledTrigTables();

// Writes `file` to `path` as a project file (like WriteCliResult); the stored results of group
// `group` (0-based; every group when not given), computed before the change, are kept but marked
// stale.
int WriteCliProject(const std::string& path, TProjectFile file, std::optional<int> group, TCliIo& io);

// Writes a finished result: to the file `path` when given (complete or not at all; a device or
// FIFO that exists is written directly), else to Out.
// Returns CliDone, or reports the failure and returns CliUnreadable.
int WriteCliResult(const std::string* path, const std::string& bytes, TCliIo& io);

// --- How a command ends after its computation ------------------------------------------------
// Each computing command maps the outcomes of its computation through one table of these rows:
// the outcome, the exit code (CliDone: the command goes on; CliRefused: the message goes to
// standard error; CliBadUsage: the message is a bad command line, shown with the usage) and the
// message (lines without the last line break).
template <class E>
struct TCliOutcome {
    E Outcome;
    int Code = CliDone;
    std::string Message = {};
};

// Ends with `code`: returns CliDone or CliRefused (after writing `message` to Err), or throws
// TCliUsageError{message} for CliBadUsage.
int EndWith(int code, const std::string& message, TCliIo& io);

// Texts several commands give.
inline constexpr const char* CliOptionsClash = "the options cannot be used together";
inline constexpr const char* CliBandRule =
    "the band must run upwards from above 0 Hz, with at most 1001 points";
inline constexpr const char* CliWeightRule = "--weight must be 0 or more";

// Ends as the row of `outcome` in `table` says; an outcome the table does not list is a bad
// command line (CliOptionsClash).
template <class E>
int EndOutcome(E outcome, std::initializer_list<TCliOutcome<E>> table, TCliIo& io) {
    for (const TCliOutcome<E>& row : table) {
        if (row.Outcome == outcome) {
            return EndWith(row.Code, row.Message, io);
        }
    }
    return EndWith(CliBadUsage, CliOptionsClash, io);
}

// The map palette named by --palette (its Russian name or contrast, tarnish, hot-metal, grey);
// Contrast when not given.
TAreaPaletteKind PaletteOption(const TCliArgs& args);

// Writes `image` as PNG to `path` like WriteCliResult.
int WriteCliPng(const std::string& path, const QImage& image, TCliIo& io);

}  // namespace zv
