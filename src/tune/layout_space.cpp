// The layout index space: combinations of distinct candidates in lexicographic order.
#include <limits>

#include "tune/placement.h"

namespace zv {

namespace {

// Doubles as the mark of overflow: a sum that reaches it stays there through further additions.
constexpr std::uint64_t Saturated = std::numeric_limits<std::uint64_t>::max();

// Testing against Saturated - b keeps the check itself from wrapping.
std::uint64_t AddSat(std::uint64_t a, std::uint64_t b) {
    return a > Saturated - b ? Saturated : a + b;
}

}  // namespace

// Row i, column j holds C(i, j), zero where j > i. Row 0 never enters the inner loop, so row i - 1
// exists whenever it is read.
TLayoutSpace::TLayoutSpace(int candidates, int movers) : n_(candidates), k_(movers) {
    // Pascal's triangle up to n, saturating.
    binom_.assign(static_cast<std::size_t>(n_) + 1,
                  std::vector<std::uint64_t>(static_cast<std::size_t>(k_) + 2, 0));
    for (int i = 0; i <= n_; ++i) {
        binom_[static_cast<std::size_t>(i)][0] = 1;
        for (int j = 1; j <= k_ + 1 && j <= i; ++j) {
            binom_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                AddSat(binom_[static_cast<std::size_t>(i) - 1][static_cast<std::size_t>(j) - 1],
                       binom_[static_cast<std::size_t>(i) - 1][static_cast<std::size_t>(j)]);
        }
    }
    count_ = (k_ >= 0 && k_ <= n_) ? binom_[static_cast<std::size_t>(n_)][static_cast<std::size_t>(k_)] : 0;
    overflow_ = count_ == Saturated;
}

// Needs index < Count(). With n = 4, k = 2 and index 4: v = 0 skips a block of 3, v = 1 holds the
// rest; then v = 2 skips 1, giving {1, 3}.
void TLayoutSpace::Layout(std::uint64_t index, int* positions) const {
    int v = 0;
    for (int i = 0; i < k_; ++i) {
        const int rest = k_ - 1 - i;
        // Layouts that start with v at position i: C(n - 1 - v, rest).
        for (;; ++v) {
            const std::uint64_t block =
                binom_[static_cast<std::size_t>(n_ - 1 - v)][static_cast<std::size_t>(rest)];
            if (index < block) {
                break;
            }
            index -= block;
        }
        positions[i] = v++;
    }
}

// Inverse of Layout; positions must ascend. {1, 3} with n = 4 adds 3 for v = 0 and 1 for v = 2,
// giving 4.
std::uint64_t TLayoutSpace::Index(const int* positions) const {
    std::uint64_t index = 0;
    int v = 0;
    for (int i = 0; i < k_; ++i) {
        const int rest = k_ - 1 - i;
        for (; v < positions[i]; ++v) {
            index =
                AddSat(index, binom_[static_cast<std::size_t>(n_ - 1 - v)][static_cast<std::size_t>(rest)]);
        }
        ++v;
    }
    return index;
}

// Advances the rightmost position that still has room and packs the later ones behind it: with n =
// 4, {0, 3} becomes {1, 2} and changedFrom is 0. Positions before changedFrom keep their values;
// after the last layout nothing is written.
bool TLayoutSpace::Next(int* positions, int* changedFrom) const {
    int i = k_ - 1;
    while (i >= 0 && positions[i] == n_ - k_ + i) {
        --i;
    }
    if (i < 0) {
        return false;
    }
    ++positions[i];
    for (int j = i + 1; j < k_; ++j) {
        positions[j] = positions[j - 1] + 1;
    }
    if (changedFrom) {
        *changedFrom = i;
    }
    return true;
}

}  // namespace zv
