/*
 * Shared steps of the batch commands: reading option values, loading and checking a project, and
 * writing results. Bad option values are thrown as TCliUsageError, which RunCli turns into a
 * message with the command's usage, whereas file and project failures are written to io.Err and
 * returned as an exit code or an empty optional. Numbers are 1-based on the command line and
 * mostly 0-based inside, so the readers subtract one. Output meant for a file, be it a project, a
 * picture or text, ends in WriteCliResult, which picks between a stream and a safely written file.
 */
#include "cli/cli_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

#include "cli/cli.h"
#include "formats/number_text.h"
#include "model/project_rules.h"
#include "painting/area_image.h"
#include "strings/string_consts.h"

namespace zv {

// The pointer leads into Values, so it is valid only as long as this object is and its entry
// stays.
const std::string* TCliArgs::Find(const std::string& name) const {
    const auto it = Values.find(name);
    return it == Values.end() ? nullptr : &it->second;
}

const std::vector<std::string>& TCliArgs::Every(const std::string& name) const {
    // Static, because the function returns a reference and needs an empty list that outlives the
    // call.
    static const std::vector<std::string> none;
    const auto it = Lists.find(name);
    return it == Lists.end() ? none : it->second;
}

const std::string& TCliArgs::Required(const std::string& name) const {
    const std::string* v = Find(name);
    if (!v) {
        throw TCliUsageError{"option --" + name + " is required"};
    }
    return *v;
}

int TCliArgs::Integer(const std::string& name, int lo, int hi, std::optional<int> fallback) const {
    int value = 0;
    // Without a fallback, Required throws when the option is absent, so the else branch is reached
    // only when a fallback exists.
    if (const std::string* s = fallback ? Find(name) : &Required(name)) {
        const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), value);
        // The whole text must be consumed: "12x" stops after two characters and is refused, as are
        // "1.5" and a value too large for int.
        if (ec != std::errc() || end != s->data() + s->size()) {
            throw TCliUsageError{"option --" + name + " takes a number, not '" + *s + "'"};
        }
    } else {
        value = *fallback;
    }
    // The fallback passes through the same test, so a default outside lo..hi is refused too.
    if (value < lo || value > hi) {
        throw TCliUsageError{"option --" + name + " must lie in " + std::to_string(lo) + ".." +
                             std::to_string(hi)};
    }
    return value;
}

double TCliArgs::Finite(const std::string& name) const {
    return ParseFiniteNumber(Required(name), "option --" + name);
}

std::function<void(int)> TCliIo::Progress() {
    if (!ShowProgress) {
        return [](int) {};
    }
    // The callback captures this object, so it must not be called after the TCliIo is gone. The
    // carriage return makes each percentage overwrite the one before, which leaves the line open
    // until EndProgress.
    return [this](int percent) {
        Err << "\r" << percent << "%" << std::flush;
        progressShown_ = true;
    };
}

void TCliIo::EndProgress() {
    if (progressShown_) {
        Err << "\n";
        progressShown_ = false;
    }
}

double ParseFiniteNumber(const std::string& text, const std::string& what) {
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars accepts "inf" and "nan" as numbers, hence the separate test for a finite value.
    // It takes no leading blank or plus sign and ignores the locale, so the decimal sign is always
    // a point.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
        throw TCliUsageError{what + " takes a number, not '" + text + "'"};
    }
    return v;
}

// Reads a list such as "1,4-6" into 1, 4, 5, 6, in the order written and not sorted. An empty
// field, as in "1,,2", fails as a number, and a repeat is an error even inside a range: "1-3,2" is
// refused at the second 2.
std::vector<int> NumberList(const std::string& text, const std::string& what, int hi) {
    std::vector<int> numbers;
    std::set<int> seen;
    std::stringstream items(text);
    std::string item;
    auto number = [&](const std::string& s) {
        const double v = ParseFiniteNumber(s, what);
        if (v < 1 || v > hi || v != std::floor(v)) {  // in range before any cast
            throw TCliUsageError{what + " takes numbers in 1.." + std::to_string(hi) + ", not '" + s + "'"};
        }
        return static_cast<int>(v);
    };
    while (std::getline(items, item, ',')) {
        // The search starts at the second character, so a leading minus stays part of the number:
        // "-3" is refused as out of range and not read as a range without a start. With no dash,
        // substr(0, npos) takes the whole item.
        const std::size_t dash = item.find('-', 1);
        const int first = number(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : number(item.substr(dash + 1));
        if (last < first) {
            throw TCliUsageError{what + ": the range '" + item + "' runs backwards"};
        }
        for (int n = first; n <= last; ++n) {
            if (!seen.insert(n).second) {
                throw TCliUsageError{what + " names " + std::to_string(n) + " twice"};
            }
            numbers.push_back(n);
        }
    }
    // Reached for empty text, where getline delivers no item.
    if (numbers.empty()) {
        throw TCliUsageError{what + " names nothing"};
    }
    return numbers;
}

std::string FullPrecision(double v) {
    return ShortestNumber(v);
}

// An empty result means that the reason is already on io.Err; the caller only has to choose the
// exit code.
std::optional<TProjectFile> LoadCliProject(const TCliArgs& args, TCliIo& io) {
    const std::string& path = args.Project;
    std::vector<std::uint8_t> bytes;
    int error = 0;
    switch (ReadProjectFile(path, bytes, MaxProjectFileBytes, &error)) {
        case TReadStatus::CannotOpen:
            io.Err << "cannot open " << path << ": " << std::strerror(error) << "\n";
            return std::nullopt;
        case TReadStatus::NotAFile:
            io.Err << "cannot open " << path << ": "
                   << (error == EISDIR ? "a folder, not a file" : "not a regular file") << "\n";
            return std::nullopt;
        case TReadStatus::TooLarge:
            io.Err << path << ": " << str::NotAProject << "\n";
            return std::nullopt;
        case TReadStatus::Read:
            break;
    }
    TProjectLoadResult r = DecodeProject(bytes);
    if (r.Status == TLoadStatus::AskNewerVersion) {
        if (!args.AcceptNewer) {
            io.Err << path << ": written by a newer version (" << r.VersionText
                   << "); pass --accept-newer to read it anyway\n";
            return std::nullopt;
        }
        // Decodes the same bytes again with the question answered. The switch below then judges
        // the second result, so a confirmed file can still be refused.
        r = DecodeProject(bytes, {.NewerVersionConfirmed = true});
    }
    switch (r.Status) {
        case TLoadStatus::Loaded:
            // Damaged stored curves cost only a warning, since the rest of the project is still
            // returned.
            if (r.Damage != TDamage::None) {
                io.Err << "warning: " << path
                       << ": the stored frequency responses are damaged and were left out\n";
            }
            return std::move(r.Data);
        case TLoadStatus::RefusedExtend:
            io.Err << path << ": " << str::ExtendNotSupported << "\n";
            return std::nullopt;
        default:
            io.Err << path << ": " << str::NotAProject << "\n";
            return std::nullopt;
    }
}

int CheckProjectValues(const TCliArgs& args, const TProjectFile& file, TCliIo& io) {
    const TProjectValueFault fault = FindProjectValueFault(file.Project, file.SpeedSound);
    if (!fault.What) {
        return CliDone;
    }
    io.Err << args.Project << ": " << fault.What << " " << FullPrecision(fault.Value) << ": " << fault.Rule
           << "\n";
    return CliRefused;
}

// Sets `code` on every path: 4 when the project cannot be read, 3 when its values are refused, 0
// when it is returned. A caller that gets nothing can return `code` directly.
std::optional<TProjectFile> LoadComputableProject(const TCliArgs& args, TCliIo& io, int& code) {
    auto file = LoadCliProject(args, io);
    if (!file) {
        code = CliUnreadable;
        return std::nullopt;
    }
    code = CheckProjectValues(args, *file, io);
    if (code != CliDone) {
        return std::nullopt;
    }
    return file;
}

// Seats are 0-based slots; they are shifted to list numbers so that a message names microphone 1
// for slot 0, as the user typed it.
void CheckListedSeats(const TRoomProject& p, const std::vector<int>& seats, const std::string& option) {
    std::vector<int> listed;
    for (int m : seats) {
        listed.push_back(m + 1);
    }
    CheckListedMicrophones(p, listed, option);
}

void CheckListedMicrophones(const TRoomProject& p, const std::vector<int>& mics, const std::string& option) {
    const int listed = ListedMicrophones(p);
    for (int m : mics) {
        if (m < 1 || m > listed) {
            throw TCliUsageError{
                option + ": microphone " + std::to_string(m) + " is not in the project's list, which holds " +
                (listed == 1 ? "microphone 1 only" : "microphones 1-" + std::to_string(listed))};
        }
    }
}

TKernelOptions BatchKernel() {
    TKernelOptions options;
    options.IdleHelpers = false;
    return options;
}

// Group and seats come out 0-based: group 1 with microphones 2,3 gives 0 and {1, 2}. Seats are
// appended, so the caller passes an empty vector. `band` and `weight` must hold the defaults on
// entry, because an absent option leaves them as they are. The limits and the weight are checked
// here only for being finite.
void ReadSeatSearch(const TCliArgs& args, int& group, std::vector<int>& seats, TBand& band, double& weight) {
    group = args.Integer("group", 1, NumGroups) - 1;
    for (int m : NumberList(args.Required("mics"), "--mics", MaxMicrophones)) {
        seats.push_back(m - 1);
    }
    if (args.Has("lo")) {
        band.LoHz = args.Finite("lo");
    }
    if (args.Has("hi")) {
        band.HiHz = args.Finite("hi");
    }
    band.PointsPerOctave = args.Integer("points-per-octave", 1, 96, band.PointsPerOctave);
    if (args.Has("weight")) {
        weight = args.Finite("weight");
    }
}

// Only sets marks and never clears one, so the caller initialises the array; an absent option
// leaves it untouched.
void ReadLoudspeakerList(const TCliArgs& args, const std::string& name,
                         std::array<bool, MaxLoudspeakers>& marks) {
    if (const std::string* list = args.Find(name)) {
        for (int j : NumberList(*list, "--" + name, MaxLoudspeakers)) {
            marks[static_cast<std::size_t>(j - 1)] = true;
        }
    }
}

std::unique_ptr<TTrigTables> FilledTrigTables() {
    auto trig = std::make_unique<TTrigTables>();
    FillTrigTables(*trig);
    return trig;
}

// Takes the file by value, so marking the slots does not touch the caller's project. Current
// curves of the changed group, or of all groups when `group` is empty, become stale, as they no
// longer match the new settings. A slot without a group has GroupChoice 0, which gives -1 and
// matches no group.
int WriteCliProject(const std::string& path, TProjectFile file, std::optional<int> group, TCliIo& io) {
    if (file.FreqResp) {
        for (TAfcSlotRecord& slot : file.FreqResp->Slots) {
            if ((!group || slot.GroupChoice - 1 == *group) && slot.State == TSlotResult::Current) {
                slot.State = TSlotResult::Stale;
            }
        }
    }
    const std::vector<std::uint8_t> bytes = EncodeProject(file);
    return WriteCliResult(&path, std::string(bytes.begin(), bytes.end()), io);
}

namespace {

// Writes to an existing device or FIFO (/dev/stdout, a pipe): there is no file to keep whole. A
// FIFO nobody reads is refused at once (ENXIO) instead of waiting for a reader.
int WriteToStream(const std::string& path, const std::string& bytes) {
    // O_NONBLOCK serves only the opening and is cleared right after it. Left on, a write to a full
    // pipe would fail with EAGAIN instead of waiting for the reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int error = 0;
    // A write may take only part of the data: if 65536 of 100000 bytes go out, the next round
    // sends the remaining 34464. A call interrupted by a signal is repeated with nothing counted.
    for (std::size_t done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing without an error is treated as a full device; otherwise the
        // loop would never end.
        error = n < 0 ? errno : n == 0 ? ENOSPC : 0;
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // The descriptor is closed on every path, but a failure here is reported only if no earlier
    // error would be hidden by it.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// stat follows symbolic links, so /dev/stdout is judged by what it leads to. A path that does not
// exist is no stream and goes to the file writer.
bool IsStream(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

}  // namespace

// A null `path` means standard output.
int WriteCliResult(const std::string* path, const std::string& bytes, TCliIo& io) {
    if (path) {
        int error = 0;
        if (IsStream(*path)) {
            error = WriteToStream(*path, bytes);
        } else {
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
            const TSafeWriteResult r = WriteFileSafely(*path, {data, bytes.size()});
            // A failed write that carries no error number becomes EIO, since 0 would pass for
            // success below.
            error = r.Status == TWriteStatus::Written ? 0 : r.Error != 0 ? r.Error : EIO;
        }
        if (error != 0) {
            io.Err << "cannot write " << *path << ": " << std::strerror(error) << "\n";
            return CliUnreadable;
        }
        return CliDone;
    }
    io.Out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the test, because a full disk or a closed pipe may show only when the
    // buffered bytes really leave.
    io.Out.flush();
    if (!io.Out) {
        io.Err << "writing the results to standard output failed\n";
        return CliUnreadable;
    }
    return CliDone;
}

// Bad usage is thrown, so that RunCli adds the usage text; other failures print just the message.
// With CliDone the message is dropped.
int EndWith(int code, const std::string& message, TCliIo& io) {
    if (code == CliBadUsage) {
        throw TCliUsageError{message};
    }
    if (code != CliDone) {
        io.Err << message << "\n";
    }
    return code;
}

TAreaPaletteKind PaletteOption(const TCliArgs& args) {
    const std::string* name = args.Find("palette");
    if (!name) {
        return TAreaPaletteKind::Contrast;
    }
    const struct {
        const char* name;
        const char* alias;
        TAreaPaletteKind kind;
    } palettes[] = {{str::PaletteContrast, "contrast", TAreaPaletteKind::Contrast},
                    {str::PaletteTarnish, "tarnish", TAreaPaletteKind::Tarnish},
                    {str::PaletteHotMetal, "hot-metal", TAreaPaletteKind::HotMetal},
                    {str::PaletteGrey, "grey", TAreaPaletteKind::Grey}};
    // Either spelling is accepted, the one from the string table or the plain alias, and both must
    // match exactly.
    for (const auto& p : palettes) {
        if (*name == p.name || *name == p.alias) {
            return p.kind;
        }
    }
    throw TCliUsageError{"unknown palette '" + *name + "'"};
}

// The picture is encoded in memory first, so a failed encoding leaves an existing file at `path`
// untouched.
int WriteCliPng(const std::string& path, const QImage& image, TCliIo& io) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        io.Err << "cannot encode the picture for " << path << "\n";
        return CliUnreadable;
    }
    return WriteCliResult(&path, png.toStdString(), io);
}

}  // namespace zv
