/*
 * Lists decay figures band by band, with cells left empty for fits that are not valid.
 */
#include "formats/decay_csv.h"

#include "formats/number_text.h"

namespace zv {

// A centre of exactly 0 marks the whole band.
std::string DecayBandName(double centreHz) {
    return centreHz == 0.0 ? std::string("whole") : ShortestNumber(centreHz);
}

std::string DecayCsv(const TDecayFigures& figures) {
    std::string out = "band_hz,edt_s,edt_r,t20_s,t20_r,t30_s,t30_r\n";
    for (const TBandDecay& b : figures.Bands) {
        out += DecayBandName(b.CentreHz);
        for (const TDecayFit* fit : {&b.Edt, &b.T20, &b.T30}) {
            out += ',';
            if (fit->Valid) {
                out += ShortestNumber(fit->Seconds) + ',' + ShortestNumber(fit->Correlation);
            } else {
                // With the comma above, this makes two empty cells, so each row keeps its seven
                // columns.
                out += ',';
            }
        }
        out += '\n';
    }
    return out;
}

}  // namespace zv
