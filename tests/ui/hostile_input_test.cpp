// Hostile typed input: every numeric, position, script, count, frequency, shift and scale field
// gets the same table of awkward texts. What each field must do with each text is worked out here
// from the fields' rules by a small oracle of its own (a number is an optional sign, digits with at
// most one decimal separator, an optional exponent; no blanks; nothing infinite), so a wrong parser
// in the window shows up as a difference. After every case no double of the model may be
// infinite or NaN.
#include <locale.h>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/area_compute.h"
#include "engine/trig_tables.h"
#include "tests/ui/ui_fixture.h"

namespace zv::testing {
namespace {

// --- The oracle ----------------------------------------------------------------------------

// The number `text` denotes under decimal separator `sep`, or nothing.
std::optional<double> NumberByRule(const std::string& text, char sep) {
    // The text is rebuilt here with '.' for whatever `sep` is, so one fixed-locale conversion
    // serves every separator. With ',' as separator "1,5" becomes "1.5", while the typed text
    // "1.5" stops at the dot and fails the leftover check below.
    std::string canonical;
    std::size_t i = 0;
    // Copies a run of digits into `canonical`, moves `at` past it and returns how many it took, so
    // the caller can tell an absent run from a present one.
    const auto digitsFrom = [&](std::size_t& at) {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            canonical += text[at++];
        }
        return at - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        canonical += text[i++];
    }
    // Digits before and after the separator are counted together: either side may be empty, but
    // not both. "5" plus a separator or a separator plus "5" is a number, a lone separator or sign
    // is not.
    std::size_t digits = digitsFrom(i);
    // A separator is taken at most once. In "1..5" the second one stays unread, the digit run
    // after the first is empty, and the leftover check refuses the text.
    if (i < text.size() && text[i] == sep) {
        canonical += '.';
        ++i;
        digits += digitsFrom(i);
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        canonical += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            canonical += text[i++];
        }
        // Once an exponent letter has been read it needs digits of its own, which refuses "5e" and
        // "1e+" instead of reading them as 5 and 1.
        if (digitsFrom(i) == 0) {
            return std::nullopt;
        }
    }
    // Anything unread makes the whole text no number. This is what refuses "5 " with its trailing
    // blank and "0x10", where reading stops after the 0.
    if (i != text.size()) {
        return std::nullopt;
    }
    // The static is initialised once and kept for the whole run. Passing it to the conversion
    // keeps the result independent of the process locale, whose decimal separator may be a comma.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // Extended precision reaches far beyond a double in both directions: what is too large for a
    // double is not a number, what is too small reads as zero.
    const long double wide = strtold_l(canonical.c_str(), nullptr, c);
    // The comparison is negated so that a NaN, for which it is false, would be refused along with
    // infinity. "1e400" is finite in extended precision but above the largest double, so it is
    // refused; "-1e-400" passes and becomes -0.0, which later tests such as `*v >= 0` treat as
    // zero.
    if (!(std::fabs(wide) <= static_cast<long double>(std::numeric_limits<double>::max()))) {
        return std::nullopt;
    }
    return static_cast<double>(wide);
}

// parse-with-default: the number, or `fallback` when the text is none.
double NumberOr(const std::string& text, char sep, double fallback) {
    return NumberByRule(text, sep).value_or(fallback);
}

// A text of digits alone, optionally signed, as an integer; nothing when it is none or does not
// fit an int.
std::optional<int> WholeByRule(const std::string& text) {
    // Start behind a sign if there is one. An empty text leaves `i` at 0 and a lone sign leaves it
    // at 1; both equal the size, so the check below covers both and the later reads of text[0] are
    // in range.
    std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    if (i == text.size()) {
        return std::nullopt;
    }
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        // The cap stops the accumulation from overflowing however long the text is: the largest
        // intermediate value is about ten times 2^40, well within a long long. A capped value is
        // still far outside an int, so the range check below refuses it.
        v = std::min(v * 10 + (text[i] - '0'), 1LL << 40);
    }
    // The sign is applied in the wide type before the range check, so the smallest int, whose
    // magnitude does not fit an int, is still accepted.
    v = text[0] == '-' ? -v : v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(v);
}

// Typed key by key: short texts of printable ASCII (QTest types nothing else, and a tab would move
// the focus); the others are only pasted.
bool Typable(const std::string& text) {
    return text.size() <= 200 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

enum class TOutcome {
    Nothing,       // no message; nothing stored
    Accepted,      // black, the value stored
    Rejected,      // red, the number message with the field's rule; nothing stored
    ScriptError,   // red, the script message; nothing stored
    ScriptPending  // blue and bold: an incomplete script, no message, nothing stored
};

// The default is "nothing happened", which is what `return {}` means for an empty text. `Value`
// counts only with Accepted; for the other outcomes the tests compare against the value from
// before.
struct TExpect {
    TOutcome Outcome = TOutcome::Nothing;
    double Value = 0;  // what an accepted text stores
};

// Position and delay fields: `limit` is the room extent of the field's axis, or 1e100 for the
// delay; `across` the extent of a delay script's axis by its letter.
TExpect PositionRule(const std::string& t, char sep, bool delay, double limit, const double extents[3],
                     double speed) {
    if (t.empty()) {
        return {};
    }
    // The fallback -1 sends unreadable text into the `value < 0` branch at the end, so it is
    // rejected like a negative number. For a text starting with '/' this value is replaced by the
    // script's result.
    double value = NumberOr(t, sep, -1);
    if (t[0] == '/') {
        std::string rest = t.substr(1);
        if (rest.empty()) {
            return {TOutcome::ScriptPending};
        }
        // Stays 0 and unused for coordinates, whose scripts have no axis letter and scale `limit`
        // instead.
        double across = 0;
        if (delay) {
            const char* letters = "xXyYzZ";
            const char* at = std::strchr(letters, rest[0]);
            // strchr also finds the terminating null, so a null character has to be excluded by
            // itself; it would otherwise give index 6 and read extents[3], past the end.
            if (rest[0] == '\0' || at == nullptr) {
                return {TOutcome::ScriptError};
            }
            // The letters stand in pairs, so halving the index gives the axis whatever the case:
            // 'X' at 1 gives 0, 'y' at 2 gives 1, 'z' at 4 gives 2.
            across = extents[(at - letters) / 2];
            rest = rest.substr(1);
            if (rest.empty()) {
                return {TOutcome::ScriptPending};
            }
        }
        const double k = NumberOr(rest, sep, -1);
        // A coordinate factor is a share of the room and may not exceed 1, while a delay factor
        // has no upper bound here. An unreadable factor becomes -1 and fails the same test, so
        // "/a2" in a coordinate field and "/x" followed by junk in the delay field are both script
        // errors.
        if (k < 0 || (!delay && k > 1)) {
            return {TOutcome::ScriptError};
        }
        // For a delay, "/x2" in a room 5000 long at speed 343 gives 2 * 5000 / 343, about 29.15.
        // For a coordinate, "/0.5" on that axis gives 2500. The tests compare the result exactly,
        // so regrouping these operations could change the last bit and cause a mismatch.
        value = delay ? k * across / speed : k * limit;
    }
    // Script results go through this check too, so a well-formed script can still end as a number
    // error: "/z1e300" as a delay gives roughly 8.7e300, above the 1e100 limit, and is Rejected,
    // not ScriptError.
    if (value < 0 || value > limit) {
        return {TOutcome::Rejected};
    }
    return {TOutcome::Accepted, value};
}

// The texts every field gets; `sep` gives the long ones their decimal separator.
std::vector<std::string> HostileTexts(char sep) {
    // Many entries come in a comma and a dot form, so one of the two is valid under either
    // separator and the other must be refused. Others sit on both sides of a limit: 0.99 and 0.991
    // for reflection, 5000 and 5001 for the X extent, "/1" and "/1.2" for a coordinate script.
    std::vector<std::string> texts = {
        "",      "-",     ".",           ",",        "1e400", "-1e-400", "nan",    "inf",   "-inf",  "0x10",
        " 5",    "5 ",    "1,5",         "1.5",      "/",     "/x",      "/1e999", "+5",    "-0",    "0",
        "5e",    "e5",    "1e3",         "2500",     "1e-5",  "0.99",    "0,99",   "0.991", "0,991", "-1",
        "5000",  "5001",  "/0",          "/1",       "/0.5",  "/0,5",    "/1.2",   "/1,2",  "/-0",   "/x2",
        "/X0.5", "/X0,5", "/z1e300",     "/a2",      "/y",    "/ 1",     "1..5",   "1,,5",  "1.5.",  "--1",
        "1e+",   "1E2",   "99999999999", "\xd0\x96", "%",     "\t5"};
    texts.push_back(std::string(10000, '7'));                                   // far beyond a double
    texts.push_back("0" + std::string(1, sep) + std::string(9998, '0') + "1");  // reads as 0
    // A script whose factor is too large for a double. As a coordinate it falls back to -1, and as
    // a delay it lacks an axis letter, so both come out as a script error.
    texts.push_back("/" + std::string(9999, '9'));
    return texts;
}

// --- The window side ---------------------------------------------------------------------------

class HostileInput : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        sep = DecimalSeparator();
        ResetModel();
        // The first entry is selected in both lists because the tests read the results back from
        // LS[0][0] and Mic[0].
        form->ListBox1->item(0)->setSelected(true);
        form->ListBox2->item(0)->setSelected(true);
    }

    // Several tests repeat these numbers as their `before` values, extents and speed, so a change
    // here has to be made there as well. The three room extents differ, which lets a field that
    // uses the wrong axis show up.
    void ResetModel() {
        TAppState& s = form->State();
        TRoomProject& p = s.Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        p.Reflect = 0.5;
        for (double& w : p.ReflW) {
            w = 0.5;
        }
        p.LS[0][0] = {1000, 2000, 1500, 1.0, 0.0};
        p.Mic[0] = {2000, 2000, 1500};
        s.SpeedSound = 343;
        s.MicLineStart = {100, 100, 100};
        s.MicLineEnd = {100, 100, 100};
    }

    // Applies `text` to `field` through the ordinary setter (its change handler runs) after
    // resetting the model and the field's look.
    void Apply(TEdit* field, const std::string& text) {
        // The order matters. The model is reset before the text arrives, so the handler starts
        // from known values. The field first holds "x", which is not in the table, so every text,
        // the empty one included, is a real change. Bold is cleared so that an earlier script's
        // look cannot pass for this one's, and the recorded messages are dropped last, so only
        // those caused by `text` are left.
        ResetModel();
        SetEditTextSilently(field, "x", ColorBlack);
        field->SetBold(false);
        dialogs->Calls.clear();
        SetEditText(field, QString::fromStdString(text));
    }

    // Checks the message, colour and style that `outcome` calls for.
    // An accepted script stays blue and bold; an accepted number turns black.
    void ExpectOutcome(const TEdit* field, TOutcome outcome, const char* rule, const std::string& text,
                       bool script = false) {
        // Only the first 40 characters go into the label, which keeps failures of the
        // 10000-character texts readable.
        const std::string where = field->objectName().toStdString() + " <- \"" + text.substr(0, 40) + "\"";
        switch (outcome) {
            case TOutcome::Nothing:
            case TOutcome::Accepted:
                // The streamed part is evaluated only when the expectation fails, that is when
                // there is at least one call, so front() is not reached on an empty list.
                EXPECT_TRUE(dialogs->Calls.empty()) << where << ": " << dialogs->Calls.front().Text;
                if (outcome == TOutcome::Accepted) {
                    EXPECT_EQ(field->FontColor(), script ? ColorBlue : ColorBlack) << where;
                    EXPECT_EQ(field->Bold(), script) << where;
                }
                break;
            case TOutcome::ScriptPending:
                EXPECT_TRUE(dialogs->Calls.empty()) << where;
                EXPECT_EQ(field->FontColor(), ColorBlue) << where;
                EXPECT_TRUE(field->Bold()) << where;
                break;
            case TOutcome::Rejected:
            case TOutcome::ScriptError: {
                // A fatal check, because front() below needs an element. It leaves only this
                // helper; the calling test goes on with its own checks.
                ASSERT_EQ(dialogs->Calls.size(), 1u) << where;
                const auto& call = dialogs->Calls.front();
                EXPECT_EQ(call.Caption, "Предупреждение:") << where;
                EXPECT_EQ(call.Icon, TMsgIcon::Warning) << where;
                std::string expected =
                    outcome == TOutcome::ScriptError
                        ? "Введен некорректный скрипт!\n\rПодробнее о составлении скриптов "
                          "читайте в справке"
                        : std::string("Введено некорректное число!");
                // The rule is added only to the number message. Passing nullptr, as the amplitude
                // test does, expects the bare sentence; script errors ignore `rule` altogether.
                if (outcome == TOutcome::Rejected && rule != nullptr) {
                    expected += std::string("\n\r") + rule;
                }
                EXPECT_EQ(call.Text, expected) << where;
                EXPECT_EQ(field->FontColor(), ColorRed) << where;
                break;
            }
        }
    }

    // No double the window keeps may be infinite or NaN.
    void ExpectAllFinite(const std::string& where) {
        const TAppState& s = form->State();
        // The project record is copied into a plain array of doubles so that every value is
        // checked without naming its fields, including ones added later. The assertion below stops
        // the build if the record's size is no longer a whole number of doubles; a failure prints
        // the index of the value.
        double record[sizeof(TRoomProject) / sizeof(double)];
        static_assert(sizeof record == sizeof(TRoomProject), "the record holds doubles only");
        std::memcpy(record, &s.Project, sizeof record);
        for (std::size_t i = 0; i < std::size(record); ++i) {
            ASSERT_TRUE(std::isfinite(record[i])) << where << ": record double " << i;
        }
        // Values kept outside the project record have to be listed by hand, so a new one must be
        // added here to be covered. Of the map scales, slot 0 is the one the scale test edits.
        const double others[] = {s.SpeedSound,
                                 s.MicLineStart.X,
                                 s.MicLineStart.Y,
                                 s.MicLineStart.Z,
                                 s.MicLineEnd.X,
                                 s.MicLineEnd.Y,
                                 s.MicLineEnd.Z,
                                 form->AreaMap().MaxAmp[0],
                                 form->AreaMap().MinAmp[0]};
        for (double v : others) {
            ASSERT_TRUE(std::isfinite(v)) << where;
        }
    }

    // SetUp replaces this with the separator in use, and both the table and the oracle are given
    // that same value.
    char sep = ',';
};

TEST_F(HostileInput, RoomSizeFields) {
    const std::array<TEdit*, 3> fields = {form->EditSRX, form->EditSRY, form->EditSRZ};
    const std::array<double, 3> before = {5000, 4000, 3000};
    for (int axis = 0; axis < 3; ++axis) {
        for (const std::string& t : HostileTexts(sep)) {
            Apply(fields[axis], t);
            const TRoomProject& p = form->State().Project;
            const double stored[3] = {p.RoomX, p.RoomY, p.RoomZ};
            // Scripts mean nothing in these fields: the oracle finds no number in "/1", so it
            // lands in the rejected branch along with the negative values.
            const auto v = NumberByRule(t, sep);
            if (t.empty()) {
                ExpectOutcome(fields[axis], TOutcome::Nothing, nullptr, t);
                EXPECT_EQ(stored[axis], before[axis]) << t;
            } else if (v && *v >= 0) {
                ExpectOutcome(fields[axis], TOutcome::Accepted, nullptr, t);
                // A number within 1e-10 of the current size is expected to leave the stored one
                // untouched; any other is stored exactly. Typing "5000" for X therefore keeps
                // 5000, and "5001" replaces it.
                EXPECT_EQ(stored[axis], std::fabs(*v - before[axis]) <= 1e-10 ? before[axis] : *v) << t;
            } else {
                ExpectOutcome(fields[axis], TOutcome::Rejected,
                              "Размер комнаты может принимать только положительные значения", t);
                EXPECT_EQ(stored[axis], before[axis]) << t;
            }
            ExpectAllFinite(t);
        }
    }
}

TEST_F(HostileInput, ReflectionFields) {
    // Tag 0 is the common coefficient, which is stored in Reflect and copied to all walls; tags 1
    // to 6 each change a single wall.
    for (int tag = 0; tag <= 6; ++tag) {
        TEdit* field = form->EditSRWall[tag];
        for (const std::string& t : HostileTexts(sep)) {
            Apply(field, t);
            const TRoomProject& p = form->State().Project;
            const auto v = NumberByRule(t, sep);
            // Comparing doubles for equality is fine here, as 0.5 is exactly representable and is
            // the value ResetModel wrote.
            const auto isBefore = [](double w) { return w == 0.5; };
            if (t.empty()) {
                ExpectOutcome(field, TOutcome::Nothing, nullptr, t);
                EXPECT_TRUE(std::all_of(std::begin(p.ReflW), std::end(p.ReflW), isBefore)) << t;
            } else if (v && *v >= 0 && *v <= 0.99) {
                ExpectOutcome(field, TOutcome::Accepted, nullptr, t);
                if (tag == 0) {
                    EXPECT_EQ(p.Reflect, *v) << t;
                    EXPECT_TRUE(std::all_of(std::begin(p.ReflW), std::end(p.ReflW), [&](double w) {
                        return w == *v;
                    })) << t;
                } else {
                    // One wall takes the value, the others keep theirs.
                    const auto changed = std::count_if(std::begin(p.ReflW), std::end(p.ReflW),
                                                       [](double w) { return w != 0.5; });
                    // Typing the value the walls already have changes none of them, hence the 0.
                    // The search that follows confirms that the typed value was the one stored.
                    EXPECT_EQ(changed, *v == 0.5 ? 0 : 1) << t;
                    EXPECT_TRUE(std::find(std::begin(p.ReflW), std::end(p.ReflW), *v) != std::end(p.ReflW))
                        << t;
                }
            } else {
                ExpectOutcome(field, TOutcome::Rejected,
                              "Коэффициент отражения может принимать значения от 0 до 0.99", t);
                EXPECT_TRUE(std::all_of(std::begin(p.ReflW), std::end(p.ReflW), isBefore)) << t;
                EXPECT_EQ(p.Reflect, 0.5) << t;
            }
            ExpectAllFinite(t);
        }
    }
}

TEST_F(HostileInput, AmplitudeAndSpeedOfSound) {
    for (const std::string& t : HostileTexts(sep)) {
        Apply(form->EditLSAmp, t);
        const auto v = NumberByRule(t, sep);
        // is-a-number: the text reads the same with either fallback.
        const bool number = NumberOr(t, sep, -1) == NumberOr(t, sep, 1);
        const double amp = form->State().Project.LS[0][0].Amp;
        if (t.empty()) {
            ExpectOutcome(form->EditLSAmp, TOutcome::Nothing, nullptr, t);
            EXPECT_EQ(amp, 1.0) << t;
        } else if (number) {
            // Negative amplitudes are accepted. This is why two fallbacks are compared: with -1
            // alone, the valid text "-1" would look the same as an unreadable one. When both agree
            // the oracle has a value, so `*v` may be read.
            ExpectOutcome(form->EditLSAmp, TOutcome::Accepted, nullptr, t);
            EXPECT_EQ(amp, *v) << t;
        } else {
            ExpectOutcome(form->EditLSAmp, TOutcome::Rejected, nullptr, t);
            EXPECT_EQ(amp, 1.0) << t;
        }
        ExpectAllFinite(t);

        // The speed of sound has no exception for an empty text.
        Apply(form->EditSpeedSound, t);
        // Strictly above zero, unlike the room sizes. Texts that underflow, such as "-1e-400" or
        // the long one ending in 1, read as zero and are refused here although the amplitude takes
        // them. An empty text has no value and is refused too.
        if (v && *v > 0) {
            ExpectOutcome(form->EditSpeedSound, TOutcome::Accepted, nullptr, t);
            EXPECT_EQ(form->State().SpeedSound, *v) << t;
        } else {
            ExpectOutcome(form->EditSpeedSound, TOutcome::Rejected, "Скорость звука должна быть больше нуля",
                          t);
            EXPECT_EQ(form->State().SpeedSound, 343.0) << t;
        }
        ExpectAllFinite(t);
    }
}

TEST_F(HostileInput, PositionDelayAndScriptFields) {
    // Must match the room set by ResetModel: these are the limits of the coordinates and the
    // lengths that delay scripts multiply.
    const double extents[3] = {5000, 4000, 3000};
    // `Axis` picks both the limit and the member to read back. It plays no part for the delay
    // field, whose limit is fixed and whose script names its own axis.
    struct Field {
        TEdit* Edit;
        bool Delay;
        int Axis;
        bool Microphone;
    };
    const std::array<Field, 7> fields = {{{form->EditLSX, false, 0, false},
                                          {form->EditLSY, false, 1, false},
                                          {form->EditLSZ, false, 2, false},
                                          {form->EditMicX, false, 0, true},
                                          {form->EditMicY, false, 1, true},
                                          {form->EditMicZ, false, 2, true},
                                          {form->EditLSDelay, true, 0, false}}};
    for (const Field& f : fields) {
        for (const std::string& t : HostileTexts(sep)) {
            Apply(f.Edit, t);
            const TRoomProject& p = form->State().Project;
            const TLoudspeaker& ls = p.LS[0][0];
            const TMicrophone& mic = p.Mic[0];
            const double now = f.Delay        ? ls.Delay
                               : f.Microphone ? (f.Axis == 0   ? mic.X
                                                 : f.Axis == 1 ? mic.Y
                                                               : mic.Z)
                                              : (f.Axis == 0   ? ls.X
                                                 : f.Axis == 1 ? ls.Y
                                                               : ls.Z);
            // Repeats what ResetModel stores, read by the same choices as `now`; a text that is
            // not accepted must leave exactly this value.
            const double before = f.Delay        ? 0.0
                                  : f.Microphone ? (f.Axis == 0   ? 2000
                                                    : f.Axis == 1 ? 2000
                                                                  : 1500)
                                                 : (f.Axis == 0   ? 1000
                                                    : f.Axis == 1 ? 2000
                                                                  : 1500);
            // The last argument is the speed of sound set by ResetModel. Delay scripts divide by
            // it, so the two have to stay equal.
            const TExpect e =
                PositionRule(t, sep, f.Delay, f.Delay ? 1e100 : extents[f.Axis], extents, 343.0);
            const char* rule = f.Delay ? "Задержка может принимать только положительные значения или 0"
                                       : "Координаты должны находиться в пределах размера комнаты";
            // The last argument tells an accepted script, which stays blue and bold, from an
            // accepted number, which turns black.
            ExpectOutcome(f.Edit, e.Outcome, rule, t, !t.empty() && t[0] == '/');
            EXPECT_EQ(now, e.Outcome == TOutcome::Accepted ? e.Value : before)
                << f.Edit->objectName().toStdString() << " <- " << t.substr(0, 40);
            ExpectAllFinite(t);
        }
    }
}

TEST_F(HostileInput, MicrophoneLineFields) {
    const double extents[3] = {5000, 4000, 3000};
    for (int tag = 0; tag < 6; ++tag) {
        TEdit* field = form->EditMicLine[tag];
        for (const std::string& t : HostileTexts(sep)) {
            Apply(field, t);
            const TAppState& s = form->State();
            // Tags 0 to 2 are X, Y and Z of the start point and 3 to 5 those of the end point. Tag
            // 4, for example, is the end point's Y with a limit of 4000.
            const TMicrophone& point = tag < 3 ? s.MicLineStart : s.MicLineEnd;
            const double now = tag % 3 == 0 ? point.X : tag % 3 == 1 ? point.Y : point.Z;
            const double limit = extents[tag % 3];
            TExpect e;
            if (t.empty()) {
                e = {TOutcome::Nothing};
            } else if (t[0] == '/') {
                // A lone "/" also yields -1 here, so the length has to be tested first for it to
                // count as pending and not as an error.
                const double k = NumberOr(t.substr(1), sep, -1);
                e = t.size() == 1      ? TExpect{TOutcome::ScriptPending}
                    : (k < 0 || k > 1) ? TExpect{TOutcome::ScriptError}
                                       : TExpect{TOutcome::Accepted, k * limit};
            } else {
                const double v = NumberOr(t, sep, -1);
                e = (v < 0 || v > limit) ? TExpect{TOutcome::Rejected}
                                         : TExpect{TOutcome::Accepted, std::fabs(v - 100) > 1e-10 ? v : 100};
            }
            ExpectOutcome(field, e.Outcome, "Координаты должны находиться в пределах размера комнаты", t,
                          !t.empty() && t[0] == '/');
            EXPECT_EQ(now, e.Outcome == TOutcome::Accepted ? e.Value : 100.0) << "tag " << tag << " <- " << t;
            ExpectAllFinite(t);
        }
    }
}

TEST_F(HostileInput, MicrophoneCountTakesOnlyDigitsWithinTheCapacity) {
    // The capacity depends on where the first microphone stands, so it is moved from ResetModel's
    // place to the origin. Nothing in this test calls Apply, so it stays there throughout.
    form->State().Project.Mic[0] = {0, 0, 0};
    ASSERT_EQ(form->MicCapacity(), 32);  // only the first microphone, at the origin
    for (const std::string& t : HostileTexts(sep)) {
        if (!Typable(t)) {
            continue;  // the short texts cover every kind of key
        }
        // Keys are added to what the field holds, so it is emptied before each text. Messages are
        // cleared afterwards, which leaves only those caused by the typing.
        form->EditMicCount->setText("");
        dialogs->Calls.clear();
        QTest::keyClicks(form->EditMicCount, QString::fromStdString(t));
        // Digits only; a digit that would make the count exceed 32 is refused.
        std::string expected;
        // Each refused character is skipped and typing goes on, so a later digit may still fit.
        // "1e400" gives "1", then "14" since the 'e' is dropped, and both zeros are refused
        // because 140 exceeds 32. "2500" ends as "25".
        for (unsigned char c : t) {
            if (c >= '0' && c <= '9') {
                const std::string next = expected + static_cast<char>(c);
                // Not an int (too long) counts as 100.
                if (WholeByRule(next).value_or(100) <= 32) {
                    expected = next;
                }
            }
        }
        EXPECT_EQ(form->EditMicCount->text().toStdString(), expected) << t;
        EXPECT_TRUE(dialogs->Calls.empty()) << t;
    }
}

TEST_F(HostileInput, MapFrequencyAndShiftFields) {
    for (double& w : form->State().Project.ReflW) {
        w = 0;  // quick runs
    }
    form->ComboBox9->SetItemIndex(0);
    form->GrLSAreaComboBox[0]->SetItemIndex(1);
    // "Расчет": a worker was started. Shared, as the window outlives this body.
    auto starts = std::make_shared<int>(0);
    // The lambda holds its own reference to the counter, so a late status change stays valid after
    // the test body returns. textChanged fires only when the text really changes, so a start is
    // counted only if the status showed something else before it.
    QObject::connect(form->OutAreaStatusEdit[0], &QLineEdit::textChanged,
                     [starts](const QString& text) { *starts += text == Q("Расчет") ? 1 : 0; });
    for (const bool shift : {false, true}) {
        TEdit* field = shift ? form->TransAreaEdit[0] : form->FreqAreaEdit[0];
        TEdit* other = shift ? form->FreqAreaEdit[0] : form->TransAreaEdit[0];
        // A slot needs both a frequency and a shift, so the other field gets a usable value.
        // Setting it silently keeps it from starting a run of its own.
        SetEditTextSilently(other, shift ? "125" : "1500", ColorBlack);
        for (const std::string& t : HostileTexts(sep)) {
            const int startsBefore = *starts;
            dialogs->Calls.clear();
            SetEditText(field, QString::fromStdString(t));
            const auto v = NumberByRule(t, sep);
            EXPECT_TRUE(dialogs->Calls.empty()) << t;
            // Zero is refused as well, and unlike the room and position fields these show bad
            // input by colour alone: no message is expected for any text.
            if (v && *v > 0) {
                EXPECT_EQ(field->FontColor(), ColorBlack) << t;
                const TSimpleAreaThread* w = form->AreaWorker(0);
                // Fatal, as the frequency branch below reads through this pointer.
                ASSERT_NE(w, nullptr) << t;
                EXPECT_EQ(*starts, startsBefore + 1) << t << ": a usable value restarts the slot";
                if (shift) {
                    // The shift is read back from the slot's grid, where every cell must hold it;
                    // the frequency is read from the worker itself.
                    const auto& z = form->AreaMap().Z[0].Cells;
                    EXPECT_TRUE(std::all_of(z.begin(), z.end(), [&](double c) { return c == *v; })) << t;
                } else {
                    EXPECT_EQ(w->Freq, *v) << t;
                }
            } else {
                EXPECT_EQ(field->FontColor(), ColorRed) << t;
                EXPECT_EQ(*starts, startsBefore) << t << ": nothing restarts";
            }
            ExpectAllFinite(t);
        }
    }
}

TEST_F(HostileInput, MapScaleFields) {
    form->TabControl1->setCurrentIndex(4);
    for (const bool top : {true, false}) {
        TEdit* field = top ? form->EditAreaMaxAmp : form->EditAreaMinAmp;
        TEdit* other = top ? form->EditAreaMinAmp : form->EditAreaMaxAmp;
        for (const std::string& t : HostileTexts(sep)) {
            // Pasted whole: the change handler decides.
            form->AreaMap().MaxAmp[0] = 20;
            form->AreaMap().MinAmp[0] = -20;
            SetEditTextSilently(other, top ? "-20" : "20", ColorBlack);
            SetEditText(field, QString::fromStdString(t));
            // The fallbacks are chosen to fail the comparison below: an unreadable minimum becomes
            // 1111, which is not below 20, and an unreadable maximum becomes -1111, which is not
            // above -20. Only whole numbers count here, so "1e3" and "1.5" are refused although
            // other fields may read them.
            const int m = WholeByRule(top ? "-20" : t).value_or(1111);
            const int M = WholeByRule(top ? t : "20").value_or(-1111);
            // Strictly less, so equal bounds are refused. The same text can pass on one side only:
            // "2500" is a valid maximum against -20 but no valid minimum against 20.
            if (m < M) {
                EXPECT_EQ(field->FontColor(), ColorBlack) << t;
                EXPECT_EQ(form->AreaMap().MaxAmp[0], M) << t;
                EXPECT_EQ(form->AreaMap().MinAmp[0], m) << t;
            } else {
                EXPECT_EQ(field->FontColor(), ColorRed) << t;
                EXPECT_EQ(form->AreaMap().MaxAmp[0], 20) << t;
                EXPECT_EQ(form->AreaMap().MinAmp[0], -20) << t;
            }
            ExpectAllFinite(t);

            // Typed key by key into the emptied field: digits, and a minus sign at the start, while
            // the value so far is below 10 in magnitude.
            if (!Typable(t)) {
                continue;
            }
            SetEditTextSilently(field, "", ColorBlack);
            QTest::keyClicks(field, QString::fromStdString(t));
            std::string expected;
            for (unsigned char c : t) {
                const bool digit = c >= '0' && c <= '9';
                const bool minus = c == '-' && expected.empty();
                // The magnitude is tested before the key is added, so a value below 10 may still
                // grow by a digit. "2500" stops at "25". "-1e-400" gives "-14": a lone minus
                // counts as 0, the second minus is not at the start, and the zeros come after 14.
                if ((digit || minus) && std::abs(WholeByRule(expected).value_or(0)) < 10) {
                    expected += static_cast<char>(c);
                }
            }
            EXPECT_EQ(field->text().toStdString(), expected) << t;
            ExpectAllFinite(t);
        }
    }
}

// Typing into an output slot's selector and pressing Enter picks a listed entry or none: the text
// never becomes an entry, and a slot without a listed group and microphone starts nothing.
TEST_F(HostileInput, SlotSelectorsNeverGainTypedEntries) {
    // The members are functions because every case calls Open() first: widgets are looked up
    // through `form` at the moment of use, and no pointer is carried over from an earlier case.
    struct Selector {
        const char* name;
        std::function<TComboBox*()> combo;
        std::function<void()> configureTheRest;  // everything else the slot needs to start
        std::function<bool()> started;
    };
    // Each entry fills in everything except the selector under test, so that selector is the only
    // thing keeping the slot from starting. If typed text were taken as a choice, `started` would
    // show it.
    const Selector selectors[] = {
        {"AFC group", [&] { return form->GrLSAFCComboBox[3]; },
         [&] { form->MicAFCComboBox[3]->SetItemIndex(1); }, [&] { return form->AfcWorkerExists(3); }},
        {"AFC microphone", [&] { return form->MicAFCComboBox[3]; },
         [&] { form->GrLSAFCComboBox[3]->SetItemIndex(1); }, [&] { return form->AfcWorkerExists(3); }},
        {"map group", [&] { return form->GrLSAreaComboBox[3]; },
         [&] {
             SetEditTextSilently(form->FreqAreaEdit[3], "100", ColorBlack);
             SetEditTextSilently(form->TransAreaEdit[3], "1500", ColorBlack);
         },
         [&] { return form->AreaWorkerExists(3); }},
    };
    for (const Selector& sel : selectors) {
        for (const char* typed : {"5", "zz", "0", "-1", "2"}) {
            Open();
            ResetModel();
            form->ComboBox9->SetItemIndex(0);
            sel.configureTheRest();
            TComboBox* combo = sel.combo();
            // Taken after the rest of the slot is configured and before any key, so a difference
            // afterwards can come only from the typing.
            const QStringList before = [&] {
                QStringList items;
                for (int i = 0; i < combo->count(); ++i) {
                    items << combo->itemText(i);
                }
                return items;
            }();
            const int chosen = combo->ItemIndex();
            combo->setFocus();
            // With the shown text selected, the first key replaces it, so exactly `typed` stands
            // in the editor when Enter is pressed.
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo, Q(typed));
            QTest::keyClick(combo, Qt::Key_Return);
            const std::string where = std::string(sel.name) + " <- " + typed;
            QStringList after;
            for (int i = 0; i < combo->count(); ++i) {
                after << combo->itemText(i);
            }
            EXPECT_EQ(after, before) << where;
            EXPECT_EQ(combo->ItemIndex(), chosen) << where << ": typing that names no entry keeps the choice";
            EXPECT_FALSE(sel.started()) << where;
        }
        // An entry index past the listed groups or microphones names nothing either.
        Open();
        ResetModel();
        form->ComboBox9->SetItemIndex(0);
        sel.configureTheRest();
        TComboBox* combo = sel.combo();
        // Adding the entry directly makes a choice that the list would not offer. It becomes the
        // last one, so its index lies just past the listed groups or microphones, and the slot
        // must refuse it by index.
        combo->addItem("GrLS5");
        combo->UserSelect(combo->count() - 1);
        EXPECT_FALSE(sel.started()) << sel.name << " past the list";
    }
}

// The computations refuse a group or microphone outside the tables instead of reading past them.
TEST(EngineInput, OutOfRangeGroupsAndMicrophonesAreRefused) {
    auto trig = std::make_unique<TTrigTables>();
    FillTrigTables(*trig);
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto afcResult = std::make_unique<TAfcResult>();
    // Never set, so a computation cannot end early through the stop flag: it must either refuse
    // its input or run.
    const std::atomic<bool> stop{false};
    // Each case has one fault and is otherwise in range, so the message can be tied to it. 4 and
    // 32 are the first indices past the groups and microphones, 5 to 4 is a reversed frequency
    // range, and FreqTableSize is one past the last frequency index.
    const struct {
        int group, mic, lo, hi;
        const char* named;
    } afcCases[] = {{4, 0, 0, 10, "group 4"},          {-1, 0, 0, 10, "group -1"},
                    {0, 32, 0, 10, "microphone 32"},   {0, -1, 0, 10, "microphone -1"},
                    {0, 0, 5, 4, "frequency indices"}, {0, 0, 0, FreqTableSize, "frequency indices"}};
    for (const auto& c : afcCases) {
        auto input = std::make_unique<TAfcInput>();
        input->Project.RoomX = input->Project.RoomY = input->Project.RoomZ = 1000;
        input->GrLS = c.group;
        input->SelMic = c.mic;
        input->LoFreq = c.lo;
        input->HiFreq = c.hi;
        try {
            // Caught by hand because the message is checked too: it must contain the offending
            // item, such as "group 4". An exception of another type is not caught here and fails
            // the test.
            ComputeAfc(*input, *trig, *sums, *afcResult, {}, stop);
            ADD_FAILURE() << c.named << " was accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
    for (const int group : {4, -1, 1000}) {
        TAreaInput input;
        input.GrLS = group;
        TAreaResult result;
        EXPECT_THROW(ComputeArea(input, *trig, result, {}, stop), std::out_of_range) << group;
    }
}

}  // namespace
}  // namespace zv::testing
