// The batch tool's dispatcher: finds the command, parses its options with QCommandLineParser and
// runs it. Arguments are bytes: each is carried through the parser as Latin-1, one character per
// byte, and handed back as the same bytes, so a path that is not UTF-8 keeps its name.
#include "cli/cli.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <ostream>

#include "cli/commands.h"

namespace zv {
namespace {

// The commands, in the order the usage lists them. To add one: write cmd_NAME.cpp with its
// `const TCliCommand& NAMECommand()`, declare it in commands.h, list it here and in CMakeLists.txt.
constexpr const TCliCommand& (*Commands[])() = {
    InfoCommand,
    AfcCommand,
    MapCommand,
    // Measurements in.
    FitCommand,
    // Room modes and reverberation.
    ModesCommand,
    // The seat-to-seat optimiser.
    OptimiseCommand,
    // The simulated sub crawl.
    CrawlCommand,
    // Tone bursts.
    BurstCommand,
    // Where the subwoofers should stand.
    PlaceCommand,
    // Impulse responses and decay.
    IrCommand,
    DecayCommand,
};

constexpr const char* ProgramName = "zelvaton-cli";

// With `only` null the text covers the whole table, otherwise just that command. The test compares
// addresses, so each function in Commands must return the same object on every call. Synopsis and
// Notes are appended as they stand and must bring their own line ends.
std::string Usage(const TCliCommand* only) {
    std::string text = "usage:\n";
    for (const auto command : Commands) {
        if (!only || only == &command()) {
            text += std::string("  ") + ProgramName + " " + command().Synopsis;
        }
    }
    text +=
        "Every command also takes --accept-newer (read a file written by a newer version), --help and\n"
        "  --version. Groups (1-4) and microphones (1-32) are numbered as in the window.\n";
    for (const auto command : Commands) {
        if (!only || only == &command()) {
            text += command().Notes;
        }
    }
    text +=
        "Exit codes: 0 done, 2 bad usage, 3 computation refused, 4 unreadable or not a project\n"
        "  (or an output file that cannot be written).\n";
    return text;
}

std::string Version() {
    return std::string(ProgramName) + " " + ZV_VERSION + "\n";
}

// Latin-1 maps each byte 0..255 to the character of the same number, so byte 0xE9 becomes U+00E9
// and ToBytes turns it back into 0xE9. Decoding as UTF-8 would lose bytes that are not valid
// UTF-8.
QString FromBytes(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToBytes(const QString& text) {
    return text.toLatin1().toStdString();
}

// The match is exact and case-sensitive. The returned pointer is also what Usage compares against,
// so it must point at the command object itself and not at a copy.
const TCliCommand* FindCommand(const std::string& name) {
    for (const auto command : Commands) {
        if (name == command().Name) {
            return &command();
        }
    }
    return nullptr;
}

// Returns the exit code so that a caller can report and leave in one statement. A null `command`
// prints the usage of every command, for failures that come before one is known.
int UsageFailure(const std::string& message, const TCliCommand* command, std::ostream& err) {
    err << ProgramName << ": " << message << "\n" << Usage(command);
    return CliBadUsage;
}

}  // namespace

// The first argument has to be the command, because its option table decides how the rest is
// parsed; only the global --help, -h and --version may stand in its place. Every failure found
// here goes through UsageFailure, and the command's own exit code is passed on unchanged.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool showProgress) {
    if (args.empty()) {
        return UsageFailure("missing command", nullptr, err);
    }
    if (args[0] == "--help" || args[0] == "-h") {
        out << Usage(nullptr);
        return CliDone;
    }
    if (args[0] == "--version") {
        out << Version();
        return CliDone;
    }
    const TCliCommand* command = FindCommand(args[0]);
    if (!command) {
        return UsageFailure("unknown command '" + args[0] + "'", nullptr, err);
    }

    QCommandLineParser parser;
    // Makes -lo mean --lo; by default Qt would read it as the two short options -l and -o.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption acceptNewer(QStringLiteral("accept-newer"));
    parser.addOptions({help, version, acceptNewer});
    for (const TCliOption& o : command->Options) {
        parser.addOption(o.ValueName ? QCommandLineOption(QString::fromLatin1(o.Name), QString(),
                                                          QString::fromLatin1(o.ValueName))
                                     : QCommandLineOption(QString::fromLatin1(o.Name)));
    }
    // QCommandLineParser takes the first element for the program name and skips it, so one has to
    // be put in front. The loop starts at 1 because args[0] is the command, already used.
    QStringList argList{QString::fromLatin1(ProgramName)};
    for (std::size_t i = 1; i < args.size(); ++i) {
        argList.append(FromBytes(args[i]));
    }
    // parse() only reports an error, while process() would print it and end the program itself,
    // bypassing `err` and the exit codes.
    if (!parser.parse(argList)) {
        return UsageFailure(ToBytes(parser.errorText()), command, err);
    }
    // Tested before the positional arguments, so that help and version work without naming a
    // project.
    if (parser.isSet(help)) {
        out << Usage(command);
        return CliDone;
    }
    if (parser.isSet(version)) {
        out << Version();
        return CliDone;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        return UsageFailure(
            positional.empty() ? "missing project" : "unexpected argument '" + ToBytes(positional[1]) + "'",
            command, err);
    }

    TCliArgs parsed;
    parsed.Project = ToBytes(positional[0]);
    parsed.AcceptNewer = parser.isSet(acceptNewer);
    for (const TCliOption& o : command->Options) {
        const QString name = QString::fromLatin1(o.Name);
        // Options not given get no entry at all, which is how TCliArgs::Find tells an absent
        // option from an empty value.
        if (!parser.isSet(name)) {
            continue;
        }
        if (o.ValueName) {
            if (!o.Repeatable && parser.values(name).size() > 1) {
                return UsageFailure(std::string("option --") + o.Name + " takes one value but was given " +
                                        std::to_string(parser.values(name).size()),
                                    command, err);
            }
            // Values keeps the last value and Lists all of them in order: a repeatable option
            // given as 3 and then 5 yields "5" and {"3", "5"}.
            parsed.Values[o.Name] = ToBytes(parser.values(name).back());
            for (const QString& value : parser.values(name)) {
                parsed.Lists[o.Name].push_back(ToBytes(value));
            }
        } else {
            parsed.Flags[o.Name] = true;
        }
    }
    TCliIo io(out, err, showProgress);
    try {
        return command->Run(parsed, io);
    } catch (const TCliUsageError& e) {
        // Ends a pending percentage line first, or the message would be appended to it.
        io.EndProgress();
        return UsageFailure(e.Message, command, err);
    }
}

}  // namespace zv
