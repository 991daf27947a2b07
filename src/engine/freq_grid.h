#pragma once

#include <cstdint>

namespace zv {

// Fills table[0..n] with the frequency grid from lo to hi Hz in n steps, linear or exponential,
// formed in extended precision and stored as double. Entries above n are left untouched.
void BuildFreqGrid(std::uint16_t lo, std::uint16_t hi, int n, bool exponential, double* table);

}  // namespace zv
