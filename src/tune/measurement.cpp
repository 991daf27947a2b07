#include "tune/measurement.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zv {

bool InterpolateLevel(const TMeasurement& m, double f, double& level) {
    if (m.Freq.empty() || !(f >= m.Freq.front()) || !(f <= m.Freq.back())) {
        return false;
    }
    const auto hi = std::lower_bound(m.Freq.begin(), m.Freq.end(), f);
    const std::size_t j = static_cast<std::size_t>(std::distance(m.Freq.begin(), hi));
    if (m.Freq[j] == f) {
        level = m.Level[j];
        return true;
    }
    // Between points j - 1 and j, linear in the logarithm of the frequency.
    const double t = std::log(f / m.Freq[j - 1]) / std::log(m.Freq[j] / m.Freq[j - 1]);
    level = m.Level[j - 1] + t * (m.Level[j] - m.Level[j - 1]);
    return true;
}

}  // namespace zv
