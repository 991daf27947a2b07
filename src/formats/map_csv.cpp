/*
 * Writes four grids as CSV text by walking them in step, with the size taken from the level grid
 * alone.
 */
#include "formats/map_csv.h"

#include "formats/number_text.h"

namespace zv {

std::string MapLevelsCsv(const TAreaGrid& x, const TAreaGrid& y, const TAreaGrid& z, const TAreaGrid& level) {
    std::string out = "column,row,x_mm,y_mm,z_mm,level_db\n";
    for (int i = 0; i < level.Columns; ++i) {
        // With 2 columns and 3 rows the lines run 0,0 0,1 0,2 1,0 1,1 1,2.
        for (int j = 0; j < level.Rows; ++j) {
            out += std::to_string(i) + ',' + std::to_string(j) + ',';
            AppendShortest(out, x(i, j));
            out += ',';
            AppendShortest(out, y(i, j));
            out += ',';
            AppendShortest(out, z(i, j));
            out += ',';
            AppendShortest(out, level(i, j));
            out += '\n';
        }
    }
    return out;
}

}  // namespace zv
