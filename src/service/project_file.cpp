/*
 * Turns a room project into the bytes of its project file and back, and moves such bytes to and
 * from disk. EncodeProject and DecodeProject both pass the record through VisitRecord, so one
 * field order serves writing and reading. Decoding runs forward through the buffer: header,
 * version and kind, record, speed of sound, then a search for the AFC section's tag. Failures
 * before that search refuse the file, while a bad section is merely left out. The disk helpers
 * treat the bytes as opaque; a load calls ReadProjectFile first and decodes what it returns.
 */
#include "service/project_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <stdexcept>

#include "strings/string_consts.h"

namespace zv {
namespace {

// 15 + 2 + 1 + 2 = 20: the kind fills offsets 0 to 14, the major digits 15 and 16, the dot 17, the
// minor digits 18 and 19. In the legacy form each offset is one higher.
constexpr std::size_t HeaderBytes = 20;
constexpr std::size_t KindChars = 15;
constexpr std::size_t MajorOffset = 15;  // two characters
constexpr std::size_t MinorOffset = 18;  // two characters; the one between is not examined

// Calls f(double&) for every double of the record in file order; the six wall coefficients only
// when `withWalls`.
template <class Record, class F>
void VisitRecord(Record& p, bool withWalls, F&& f) {
    // The order of these calls is the file format; moving one would misread existing projects. The
    // visit must cover exactly ProjectRecordBytes, 5968 / 8 = 746 doubles with the walls and 740
    // without, because DecodeProject checks the length once against those constants and then
    // ignores the result of each read.
    f(p.RoomZ);
    f(p.RoomX);
    f(p.RoomY);
    f(p.Reflect);
    for (auto& speaker : p.LS) {
        for (auto& ls : speaker) {
            f(ls.X);
            f(ls.Y);
            f(ls.Z);
            f(ls.Amp);
            f(ls.Delay);
        }
    }
    for (auto& mic : p.Mic) {
        f(mic.X);
        f(mic.Y);
        f(mic.Z);
    }
    if (withWalls) {
        for (auto& w : p.ReflW) {
            f(w);
        }
    }
}

// 0xRRGGBB <-> the file's 0x00BBGGRR; the file's top byte carries nothing.
std::uint32_t SwapRedBlue(std::uint32_t c) {
    // 0x112233 becomes 0x332211, and a second call restores it, so the same function serves saving
    // and loading.
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Builds the file in memory, with numbers low byte first on any host because they are shifted out
// rather than copied. Text goes in without length or terminator, so a reader must know its size or
// search for it.
class TByteWriter {
  public:
    void Text(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
    void U8(std::uint8_t v) { out_.push_back(v); }
    void I32(std::int32_t v) { Unsigned(static_cast<std::uint32_t>(v), 4); }
    void F64(double v) { Unsigned(std::bit_cast<std::uint64_t>(v), 8); }
    void Series(const std::vector<double>& values) {
        for (double v : values) {
            F64(v);
        }
    }
    // Moves the buffer out, so it must be the last call on a writer.
    std::vector<std::uint8_t> Take() { return std::move(out_); }

  private:
    // Byte i holds bits 8i to 8i + 7: the I32 value 1000 (0x3E8) is written as E8 03 00 00, and -1
    // as FF FF FF FF.
    void Unsigned(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    std::vector<std::uint8_t> out_;
};

// Reads little-endian values; a read that would pass the end fails and consumes nothing.
class TByteReader {
  public:
    // The span is a view: the buffer must outlive the reader. `pos` may lie past the end, as it
    // does when a file stops inside its header.
    TByteReader(std::span<const std::uint8_t> bytes, std::size_t pos) : bytes_(bytes), pos_(pos) {}

    std::size_t Pos() const { return pos_; }
    // Without the comparison, a position past the end would wrap the unsigned subtraction to a
    // huge count and let reads through.
    std::size_t Remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }

    bool U8(std::uint8_t& v) {
        std::uint64_t u;
        if (!Unsigned(1, u)) {
            return false;
        }
        v = static_cast<std::uint8_t>(u);
        return true;
    }
    bool I32(std::int32_t& v) {
        std::uint64_t u;
        if (!Unsigned(4, u)) {
            return false;
        }
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
        return true;
    }
    bool F64(double& v) {
        std::uint64_t u;
        if (!Unsigned(8, u)) {
            return false;
        }
        v = std::bit_cast<double>(u);
        return true;
    }

  private:
    // The length is tested before anything changes, so on failure the position stays and the
    // public readers leave their output argument as it was.
    bool Unsigned(std::size_t count, std::uint64_t& v) {
        if (Remaining() < count) {
            return false;
        }
        v = 0;
        for (std::size_t i = 0; i < count; ++i) {
            v |= static_cast<std::uint64_t>(bytes_[pos_ + i]) << (8 * i);
        }
        pos_ += count;
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
};

// Up to `count` bytes at `offset` as text; fewer when the buffer ends first.
std::string_view TextAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t count) {
    // The result points into the caller's buffer and is not terminated.
    if (offset >= bytes.size()) {
        return {};
    }
    count = std::min(count, bytes.size() - offset);
    return {reinterpret_cast<const char*>(bytes.data() + offset), count};
}

// A two-character version field read as a decimal integer the way the original reader reads
// numbers: leading blanks, an optional sign, then digits to the end of the field (" 5", "-5", "+1",
// "07"). Anything else (no digit, a blank after a digit, a field cut off by the end of the file)
// is 0.
int VersionField(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::string_view text = TextAt(bytes, offset, 2);
    // A cut field counts as 0 even if its one remaining character is a digit.
    if (text.size() < 2) {
        return 0;
    }
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    int sign = 1;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    // Two blanks, or a blank followed by a sign, end up here with no digit left.
    if (text.empty()) {
        return 0;
    }
    int value = 0;
    for (char c : text) {
        // "5 " fails on the blank and gives 0, while " 5" gives 5 because its blank was removed
        // above.
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return sign * value;
}

enum class TKind { Unknown, Simple, Extend };

TKind KindAt(std::span<const std::uint8_t> bytes, std::size_t headerOffset) {
    // A buffer that ends inside the kind yields a shorter text, which equals neither name.
    const std::string_view kind = TextAt(bytes, headerOffset, KindChars);
    if (kind == ProjectKindSimple) {
        return TKind::Simple;
    }
    if (kind == ProjectKindExtend) {
        return TKind::Extend;
    }
    return TKind::Unknown;
}

// N + 1 doubles; entries past index 1000 all land in index 1000, which ends up holding the last.
bool ReadSeries(TByteReader& r, std::int32_t n, std::vector<double>& out) {
    // `n` must not be negative: -1 would convert to the largest 64-bit value and wrap to a count
    // of 0. The sum is made in 64 bits so that the largest 32-bit N cannot overflow.
    const std::uint64_t count = static_cast<std::uint64_t>(n) + 1;
    // Dividing the remainder avoids multiplying a count taken from the file. Passing this test
    // also bounds the loop by the buffer's size and means that no read below can fail.
    if (r.Remaining() / 8 < count) {
        return false;
    }
    out.assign(static_cast<std::size_t>(std::min<std::uint64_t>(count, FreqTableSize)), 0.0);
    for (std::uint64_t k = 0; k < count; ++k) {
        double v = 0.0;
        r.F64(v);
        // With N = 1002 there are 1003 entries: 0 to 999 keep their places, and 1000, 1001 and
        // 1002 overwrite one another at index 1000. All are read, so the reader stops at the field
        // after the series.
        out[static_cast<std::size_t>(std::min<std::uint64_t>(k, MaxFreqPoints))] = v;
    }
    return true;
}

// Takes the result by value so that the version and layout found so far reach the caller; Data is
// still unset at this point.
TProjectLoadResult Damaged(TProjectLoadResult result, TDamage damage, int slot = -1) {
    result.Status = TLoadStatus::Damaged;
    result.Damage = damage;
    result.DamagedSlot = slot;
    return result;
}

void CheckSection(const TFreqRespSection& s) {
    // An empty table would be stored as N = -1, which the decoder rejects. Curves have no length
    // of their own in the file, so one that differed from the grid would shift everything after
    // it. Slots without a result are exempt, as their curves are not written.
    const std::size_t points = s.FreqTable.size();
    if (points < 1 || points > static_cast<std::size_t>(FreqTableSize)) {
        throw std::invalid_argument("EncodeProject: FreqTable must hold 1 to 1001 entries");
    }
    for (const TAfcSlotRecord& slot : s.Slots) {
        if (slot.State != TSlotResult::None &&
            (slot.AfcLevel.size() != points || slot.AfcPhase.size() != points)) {
            throw std::invalid_argument("EncodeProject: a slot result must match the grid's length");
        }
    }
}

// Reads the "FreqRESP" section that starts at `pos` into file.FreqResp. Returns None when it
// was read whole; otherwise what was wrong with it, leaving file.FreqResp empty.
TDamage ReadFreqRespSection(std::span<const std::uint8_t> bytes, std::size_t pos, TProjectFile& file,
                            TProjectLoadResult& result) {
    TByteReader sr(bytes, pos);
    // Filled locally and moved into `file` only at the end, so an early return leaves no partial
    // section.
    TFreqRespSection s;
    std::int32_t n = 0;
    if (!sr.I32(s.SeriesKind) || !sr.I32(n)) {
        return TDamage::FreqGridCut;
    }
    // Recorded before the checks, so the caller sees the file's own N even when it is negative or
    // later shortened to 1000.
    result.StoredFreqPoints = n;
    if (n < 0) {
        return TDamage::NegativeFreqPoints;
    }
    std::uint8_t logarithm = 0;
    if (!ReadSeries(sr, n, s.FreqTable) || !sr.F64(s.AfcMax0) || !sr.F64(s.AfcMin0) || !sr.U8(logarithm)) {
        return TDamage::FreqGridCut;
    }
    if (!std::all_of(s.FreqTable.begin(), s.FreqTable.end(), [](double f) { return std::isfinite(f); })) {
        return TDamage::NotFinite;
    }
    s.Logarithm = logarithm != 0;
    for (int i = 0; i < NumSlots; ++i) {
        TAfcSlotRecord& slot = s.Slots[i];
        std::uint8_t shown = 0;
        std::int32_t color = 0;
        std::int32_t state = 0;
        bool complete = sr.U8(shown) && sr.I32(slot.GroupChoice) && sr.I32(slot.MicChoice) && sr.I32(color) &&
                        sr.I32(state);
        // A slot with state 0 takes just 1 + 4 * 4 = 17 bytes and the next one follows at once;
        // looking for curves here would consume the following slots. `n` is the file's N, not the
        // shortened one, since the curves are stored at full length.
        if (complete && state != 0) {
            complete = ReadSeries(sr, n, slot.AfcLevel) && ReadSeries(sr, n, slot.AfcPhase) &&
                       sr.F64(slot.AfcMax) && sr.F64(slot.AfcMin);
        }
        if (!complete) {
            // Reported through `result`, because the return value has room only for the kind of
            // damage.
            result.DamagedSlot = i;
            return TDamage::SlotRecordCut;
        }
        slot.Shown = shown != 0;
        slot.Color = SwapRedBlue(static_cast<std::uint32_t>(color) & 0xFFFFFFu);
        // Any state other than 0 and 1 counts as Current, in line with the test above, which reads
        // curves for every nonzero state.
        slot.State = state == 0 ? TSlotResult::None : state == 1 ? TSlotResult::Stale : TSlotResult::Current;
    }
    file.FreqResp = std::move(s);
    return TDamage::None;
}

}  // namespace

TSlotResult SlotResultFromStatus(std::string_view statusText, TColor fontColor) {
    // The text is tested first, so the colour only chooses between the two states that carry
    // curves.
    if (statusText != str::StatusDone) {
        return TSlotResult::None;
    }
    return fontColor == 0x000000 ? TSlotResult::Current : TSlotResult::Stale;
}

std::vector<std::uint8_t> EncodeProject(const TProjectFile& file) {
    // Checked before the first byte is produced, so an inconsistent section throws without partial
    // output.
    if (file.FreqResp) {
        CheckSection(*file.FreqResp);
    }
    TByteWriter w;
    w.Text(ProjectHeader);
    VisitRecord(file.Project, true, [&](double v) { w.F64(v); });
    w.F64(file.SpeedSound);
    // The file then ends after 20 + 5968 + 8 = 5996 bytes, and the decoder, finding no tag, loads
    // it without a section.
    if (!file.FreqResp) {
        return w.Take();
    }
    const TFreqRespSection& s = *file.FreqResp;
    w.Text(FreqRespTag);
    w.I32(s.SeriesKind);
    w.I32(s.FreqPoints());
    w.Series(s.FreqTable);
    w.F64(s.AfcMax0);
    w.F64(s.AfcMin0);
    w.U8(s.Logarithm ? 1 : 0);
    for (const TAfcSlotRecord& slot : s.Slots) {
        w.U8(slot.Shown ? 1 : 0);
        w.I32(slot.GroupChoice);
        w.I32(slot.MicChoice);
        w.I32(static_cast<std::int32_t>(SwapRedBlue(slot.Color & 0xFFFFFFu)));
        w.I32(static_cast<std::int32_t>(slot.State));
        if (slot.State != TSlotResult::None) {
            w.Series(slot.AfcLevel);
            w.Series(slot.AfcPhase);
            w.F64(slot.AfcMax);
            w.F64(slot.AfcMin);
        }
    }
    return w.Take();
}

TProjectLoadResult DecodeProject(std::span<const std::uint8_t> bytes, const TDecodeOptions& options) {
    TProjectLoadResult result;

    // The header, at offset 0 or, in the legacy form, after one leading byte.
    TKind kind = KindAt(bytes, 0);
    std::size_t recordStart = HeaderBytes;
    int minor = 0;
    if (kind != TKind::Unknown) {
        minor = VersionField(bytes, MinorOffset);
        // "01.05" gives 100 * 1 + 5 = 105. From 100 upward the record includes the wall
        // coefficients, so a wrong layout here would shift the speed of sound by 48 bytes.
        result.Version = 100 * VersionField(bytes, MajorOffset) + minor;
        result.Layout = result.Version >= 100 ? TFileLayout::Simple : TFileLayout::SimpleWithoutWalls;
    } else {
        kind = KindAt(bytes, 1);
        if (kind == TKind::Unknown) {
            return result;  // NotAProject
        }
        recordStart = 1 + HeaderBytes;
        minor = VersionField(bytes, 1 + MinorOffset);
        result.Version = minor;  // only the minor digits count in this form
        result.Layout = TFileLayout::LegacyWithoutWalls;
    }
    // Rebuilt from the numbers, not copied from the header: "01.05" reads "1.5", and a legacy file
    // with minor digits "05" reads "0.5".
    result.VersionText = std::to_string(result.Version / 100) + "." + std::to_string(minor);

    // Comes before the kind is judged, so a newer complex-room file is first asked about and
    // refused only once confirmed. Legacy files never get here, as their two digits reach 99 at
    // most.
    if (result.Version > 100 && !options.NewerVersionConfirmed) {
        result.Status = TLoadStatus::AskNewerVersion;
        return result;
    }
    if (kind == TKind::Extend) {
        result.Status = TLoadStatus::RefusedExtend;
        return result;
    }

    // The record and the speed of sound: complete, or the file is damaged.
    TProjectFile file;
    TByteReader r(bytes, recordStart);
    const bool withWalls = result.WallsStored();
    const std::size_t recordBytes = withWalls ? ProjectRecordBytes : ProjectRecordBytesWithoutWalls;
    if (r.Remaining() < recordBytes) {
        return Damaged(std::move(result), TDamage::RecordCut);
    }
    VisitRecord(file.Project, withWalls, [&](double& v) { r.F64(v); });
    // Older layouts hold one coefficient for the whole room; copying it to each wall gives later
    // code the same complete record for every layout.
    if (!withWalls) {
        std::fill(std::begin(file.Project.ReflW), std::end(file.Project.ReflW), file.Project.Reflect);
    }
    if (!r.F64(file.SpeedSound)) {
        return Damaged(std::move(result), TDamage::SpeedSoundCut);
    }

    // Values that stand for sizes, coefficients, positions, delays and the speed of sound must be
    // numbers; a file with inf or NaN there is damaged.
    bool finite = std::isfinite(file.SpeedSound);
    VisitRecord(file.Project, true, [&](double& v) { finite = finite && std::isfinite(v); });
    if (!finite) {
        return Damaged(std::move(result), TDamage::NotFinite);
    }

    // The AFC section, wherever its tag follows. Without the tag, or when the section is cut
    // short or unusable, the project still loads and the AFC panel stays as it was.
    std::size_t pos = r.Pos();
    // The search starts right after the speed of sound and skips whatever precedes the tag. Only
    // Damage and the slot number record a bad section; the status below is Loaded either way.
    if (FindSectionTag(bytes, pos, FreqRespTag)) {
        result.Damage = ReadFreqRespSection(bytes, pos, file, result);
    }

    result.Status = TLoadStatus::Loaded;
    result.Data = std::move(file);
    return result;
}

bool FindSectionTag(std::span<const std::uint8_t> bytes, std::size_t& pos, std::string_view tag) {
    if (!tag.empty() && pos <= bytes.size()) {
        // Bytes are compared as unsigned, since a plain char may be signed and values from 0x80 up
        // would then not match.
        const auto found =
            std::search(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end(), tag.begin(), tag.end(),
                        [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
        if (found != bytes.end()) {
            pos = static_cast<std::size_t>(found - bytes.begin()) + tag.size();
            return true;
        }
    }
    pos = bytes.size();
    return false;
}

std::string NewerVersionMessage(std::string_view versionText) {
    std::string text = str::NewerVersionPrefix;
    text += versionText;
    text += str::LineBreak;
    text += str::NewerVersionQuestion;
    return text;
}

std::uint16_t GridLimitHz(double hz) {
    // Written as a negation so that NaN, for which every comparison is false, also gives 0.
    if (!(hz > 0.0)) {
        return 0;
    }
    // Must precede the cast: converting a double outside the 16-bit range is undefined.
    if (hz >= 65535.0) {
        return 65535;
    }
    // Under the default rounding mode 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2.
    return static_cast<std::uint16_t>(std::nearbyint(hz));
}

TWriteStatus WriteProjectFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return WriteFileSafely(path, bytes).Status;
}

TReadStatus ReadProjectFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                            std::uintmax_t maxBytes, int* error) {
    bytes.clear();
    int why = 0;
    const TReadStatus status = [&] {
        // Without blocking: a FIFO opens at once and is then refused as not a file.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            why = errno;
            return TReadStatus::CannotOpen;
        }
        // An inner lambda, so that each of its returns passes through the close below. Error
        // numbers are saved in `why` at once, before close can change errno.
        const auto read = [&] {
            struct stat st {};
            // Asks about the open descriptor rather than the path, so the checks apply to the very
            // object that is read.
            if (::fstat(fd, &st) != 0) {
                why = errno;
                return TReadStatus::CannotOpen;
            }
            if (!S_ISREG(st.st_mode)) {
                why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
                return TReadStatus::NotAFile;
            }
            // Refuses a large file before reading any of it. Both TooLarge returns leave `why` at
            // 0, as no system call failed.
            if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
                return TReadStatus::TooLarge;
            }
            std::uint8_t buffer[1 << 16];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                // A signal interrupted the read before any data arrived; repeating it loses
                // nothing.
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    why = errno;
                    return TReadStatus::CannotOpen;
                }
                if (n == 0) {
                    return TReadStatus::Read;
                }
                bytes.insert(bytes.end(), buffer, buffer + n);
                // The file may grow after fstat, so the limit is applied again after each block. A
                // file of exactly maxBytes is accepted.
                if (bytes.size() > maxBytes) {
                    return TReadStatus::TooLarge;
                }
            }
        }();
        ::close(fd);
        return read;
    }();
    if (status != TReadStatus::Read) {
        bytes.clear();
    }
    if (error) {
        *error = why;
    }
    return status;
}

}  // namespace zv
