/*
 * Writes a crawl map as CSV, turning grid indices into positions in mm.
 */
#include "formats/crawl_csv.h"

#include "formats/number_text.h"

namespace zv {

std::string CrawlCsv(const TCrawlMap& map) {
    std::string csv = "column,row,x_mm,y_mm,z_mm,figure_db,spread_db,unevenness_db,mean_level_db\n";
    for (int i = 0; i < map.Nx; ++i) {
        for (int j = 0; j < map.Ny; ++j) {
            // The map is stored with x running fastest, while the rows here run through y first:
            // with Nx = 5, column 2 of row 1 is entry 1 * 5 + 2 = 7.
            const std::size_t k =
                static_cast<std::size_t>(j) * static_cast<std::size_t>(map.Nx) + static_cast<std::size_t>(i);
            csv += std::to_string(i) + ',' + std::to_string(j);
            for (double v : {map.X0 + i * map.StepMm, map.Y0 + j * map.StepMm, map.HeightMm, map.Objective[k],
                             map.SpreadDb[k], map.UnevennessDb[k], map.MeanLevelDb[k]}) {
                csv += ',' + ShortestNumber(v);
            }
            csv += '\n';
        }
    }
    return csv;
}

}  // namespace zv
