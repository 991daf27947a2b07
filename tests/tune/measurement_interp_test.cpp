// Interpolating a measured response: linear in the logarithm of the frequency, never past the data.
#include <gtest/gtest.h>

#include <cmath>

#include "tune/measurement.h"

namespace zv {
namespace {

TEST(MeasurementInterpolation, IsLinearInLogFrequencyAndNeverExtrapolates) {
    const TMeasurement m{{20.0, 80.0, 100.0}, {80.0, 60.0, 70.0}, {}};
    struct TCase {
        double F;
        bool Inside;
        double Level;
    };
    // 40 Hz is half-way between 20 and 80 on a log axis.
    for (const TCase& c : {TCase{20.0, true, 80.0}, TCase{40.0, true, 70.0}, TCase{80.0, true, 60.0},
                           TCase{90.0, true, 60.0 + 10.0 * std::log(90.0 / 80.0) / std::log(100.0 / 80.0)},
                           TCase{100.0, true, 70.0}, TCase{19.999, false, 0.0}, TCase{100.001, false, 0.0}}) {
        double level = -1.0;
        EXPECT_EQ(InterpolateLevel(m, c.F, level), c.Inside) << c.F;
        if (c.Inside) {
            EXPECT_NEAR(level, c.Level, 1e-12) << c.F;
        }
    }
}

}  // namespace
}  // namespace zv
