/*
 * Spaces the table's frequencies by equal differences or equal ratios, working from the index each
 * time so that rounding does not accumulate.
 */
#include "engine/freq_grid.h"

#include <cmath>

namespace zv {

void BuildFreqGrid(std::uint16_t lo, std::uint16_t hi, int n, bool exponential, double* table) {
    if (n <= 0) {
        // A grid without steps is the single frequency lo.
        if (n == 0) {
            table[0] = lo;
        }
        return;
    }
    if (!exponential) {
        const int span = hi - lo;
        for (int a = 0; a <= n; ++a) {
            const long double step = static_cast<long double>(span * a) / n;
            table[a] = static_cast<double>(step + lo);
        }
    } else {
        // Equal ratios need lo > 0: 100 to 400 Hz in 2 steps gives about 100, 200, 400.
        const long double logRatio = std::log(static_cast<long double>(hi) / lo);
        for (int a = 0; a <= n; ++a) {
            table[a] = static_cast<double>(std::exp(logRatio * a / n) * lo);
        }
    }
}

}  // namespace zv
