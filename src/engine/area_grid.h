// The sampling grid of an interference slot's section plane.
//
// UI thread only, and only while no worker of the slot exists (a worker works on its own copy).
#pragma once

#include "model/area_map.h"

namespace zv {

// (Re)builds the grid of `slot` for a room of roomX x roomY x roomZ mm, the plane `orientation`
// and the point budget `budget` (>= 1). Columns and rows are sqrt(budget / aspect) and
// sqrt(budget * aspect) rounded half to even, each kept within 2..budget so that both walls are
// always on the grid and a very elongated plane still gets a usable grid. Resizes the slot's
// X, Y, Z and Amp grids (cells that exist before and after keep their values, new cells are 0),
// sets XHigh and YHigh and writes the two in-plane coordinates of every point, the first and last
// column and row exactly on the walls:
//   Horizontal: X = i * roomX / XHigh,          Y = j * roomY / YHigh
//   Front:      X = i * roomX / XHigh,          Z = (YHigh - j) * roomZ / YHigh
//   Side:       Y = (XHigh - i) * roomY / XHigh, Z = (YHigh - j) * roomZ / YHigh
// The coordinate across the plane is left as it was (FillAreaShift sets it).
// Returns false and changes nothing when roomX * roomY * roomZ is 0; the caller then leaves the
// slot's image as it is, otherwise it sizes the image to (XHigh + 1) x (YHigh + 1).
bool BuildAreaGrid(double roomX, double roomY, double roomZ, TAreaOrientation orientation, int budget,
                   TAreaMap& map, int slot);

// Sets the coordinate across the plane (Z, Y or X by orientation) of every point of `slot` to
// `shift` mm. Does nothing while the slot has no grid.
void FillAreaShift(TAreaMap& map, int slot, TAreaOrientation orientation, double shift);

}  // namespace zv
