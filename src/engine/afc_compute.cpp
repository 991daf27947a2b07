#include "engine/afc_compute.h"

#include <cmath>
#include <cstdint>

#include "engine/image_kernel.h"

namespace zv {

namespace {

// One sounding loudspeaker of the group, in loudspeaker order.
struct TSource {
    double X, Y, Z, Amp, Delay;
};

// Adds one path to the sums of n frequencies: amplitude amp, time factor T (table steps per Hz).
// The caller has made sure that |T * f| < 2^62 for every f, so PhaseIndex needs no range check.
inline void AddPathFast(double T, double amp, const double* freq, int n, const double* sinT,
                        const double* cosT, TAfcPoint* sums) {
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::uint16_t>(TruncExtendedProduct(T, freq[i]));
        sums[i].SinSum += sinT[k] * amp;
        sums[i].CosSum += cosT[k] * amp;
    }
}

// The same for time factors so large that some product leaves the int64 range.
void AddPathGeneral(double T, double amp, const double* freq, int n, const double* sinT, const double* cosT,
                    TAfcPoint* sums) {
    for (int i = 0; i < n; ++i) {
        const std::uint16_t k = PhaseIndex(T, freq[i]);
        sums[i].SinSum += sinT[k] * amp;
        sums[i].CosSum += cosT[k] * amp;
    }
}

}  // namespace

int HighestSoundingLoudspeaker(const TRoomProject& project, int group) {
    int highest = -1;
    for (int i = 0; i < MaxLoudspeakers; ++i) {
        if (project.LS[i][group].Amp != 0.0) {
            highest = i;
        }
    }
    return highest;
}

TAfcOutcome ComputeAfc(const TAfcInput& input, const TTrigTables& trig,
                       std::array<TAfcPoint, FreqTableSize>& sums, TAfcResult& result,
                       const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    const TRoomProject& project = input.Project;
    const int numLS = HighestSoundingLoudspeaker(project, input.GrLS);
    if (project.RoomZ * project.RoomX * project.RoomY == 0.0) {
        return TAfcOutcome::NoRoom;
    }
    if (numLS == -1) {
        return TAfcOutcome::NoLoudspeakers;
    }

    const int lo = input.LoFreq;
    const int n = input.HiFreq - input.LoFreq + 1;
    const double* freq = input.Freq.data() + lo;
    TAfcPoint* acc = sums.data() + lo;
    for (int i = 0; i < n; ++i) {
        acc[i] = TAfcPoint{};
    }
    // The largest |f| (infinite if some f is not a number): a path whose |T| * maxFreq stays
    // below 2^62 takes the fast loop.
    double maxFreq = 0.0;
    for (int i = 0; i < n; ++i) {
        const double f = std::fabs(freq[i]);
        if (!(f <= maxFreq)) {
            maxFreq = std::isnan(f) ? HUGE_VAL : f;
        }
    }

    // Loudspeakers with Amp 0 add nothing and are left out.
    TSource sources[MaxLoudspeakers];
    int numSources = 0;
    for (int j = 0; j <= numLS; ++j) {
        const TLoudspeaker& s = project.LS[j][input.GrLS];
        if (s.Amp != 0.0) {
            sources[numSources++] = TSource{s.X, s.Y, s.Z, s.Amp, s.Delay};
        }
    }

    const TMicrophone mic = project.Mic[input.SelMic];
    const double roomX = project.RoomX;
    const double roomY = project.RoomY;
    const double roomZ = project.RoomZ;
    const long double speed = input.SpeedSound;
    const double* sinT = trig.Sin.data();
    const double* cosT = trig.Cos.data();

    auto visit = [&](int a, int b, int c, double p) {
        const long double xm = MirrorCoord(a, roomX, mic.X);
        const long double ym = MirrorCoord(b, roomY, mic.Y);
        const long double zm = MirrorCoord(c, roomZ, mic.Z);
        for (int j = 0; j < numSources; ++j) {
            const TSource& s = sources[j];
            const long double dx = s.X - xm;
            const long double dy = s.Y - ym;
            const long double dz = s.Z - zm;
            const double d = static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
            const double T = static_cast<double>((d / speed + s.Delay) * 65.536L);
            const double dFloor = d < 10.0 ? 10.0 : d;
            const double amp = static_cast<double>(static_cast<long double>(s.Amp) * p / dFloor);
            if (std::fabs(T) * maxFreq < 0x1p62) {
                AddPathFast(T, amp, freq, n, sinT, cosT, acc);
            } else {
                AddPathGeneral(T, amp, freq, n, sinT, cosT, acc);
            }
        }
    };
    auto report = [&](int percent) {
        if (progress) {
            progress(percent);
        }
    };

    const TImageBounds bounds = FindImageBounds(project.ReflW, AfcThreshold);
    if (!EnumerateImages(bounds, project.ReflW, AfcThreshold, visit, report, stop)) {
        return TAfcOutcome::Stopped;
    }

    for (int i = lo; i <= input.HiFreq; ++i) {
        const TAfcPoint& sum = sums[i];
        // Where every path cancels exactly the level would be -inf; such a frequency gets the
        // finite floor instead so that the result stays usable.
        const bool silent = sum.SinSum == 0.0 && sum.CosSum == 0.0;
        result.Level[i] = silent ? SilentLevelDb : LevelDb(sum.SinSum, sum.CosSum);
        result.Phase[i] = PhaseOf(sum.SinSum, sum.CosSum);
    }
    double max = result.Level[lo];
    double min = result.Level[lo];
    for (int i = lo; i <= input.HiFreq; ++i) {
        if (max < result.Level[i]) {
            max = result.Level[i];
        }
        if (min > result.Level[i]) {
            min = result.Level[i];
        }
    }
    result.Max = max;
    result.Min = min;
    return TAfcOutcome::Done;
}

}  // namespace zv
