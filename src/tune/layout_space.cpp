#include "tune/placement.h"

namespace zv {

TLayoutSpace::TLayoutSpace(int candidates, int movers) : n_(candidates), k_(movers) {}
void TLayoutSpace::Layout(std::uint64_t, int*) const {}
std::uint64_t TLayoutSpace::Index(const int*) const {
    return 0;
}
bool TLayoutSpace::Next(int*, int*) const {
    return false;
}

}  // namespace zv
