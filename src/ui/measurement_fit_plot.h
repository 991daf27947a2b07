// The fit dialog's picture of its band: the checked measurements' levels over the grid's range on
// a logarithmic frequency axis, each in its colour, with the band the curves are compared over
// shaded. UI thread only.
#pragma once

#include <QWidget>
#include <vector>

#include "model/app_state.h"
#include "tune/measurement.h"

namespace zv {

class TFitBandPlot : public QWidget {
    Q_OBJECT
  public:
    explicit TFitBandPlot(QWidget* parent);

    struct TCurve {
        TMeasurement Data;
        TColor Color = 0;
    };
    // The frequency axis spans loHz..hiHz (the grid); the band, when valid, is shaded.
    void SetCurves(std::vector<TCurve> curves, double loHz, double hiHz);
    void SetBand(double lo, double hi, bool valid);

    bool BandShown() const { return bandValid_; }
    double BandLo() const { return bandLo_; }
    double BandHi() const { return bandHi_; }
    // Horizontal pixel of frequency f within the widget (f clamped to the axis).
    double X(double f) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRectF Area() const;

    std::vector<TCurve> curves_;
    double axisLo_ = 10.0, axisHi_ = 500.0;
    double bandLo_ = 0.0, bandHi_ = 0.0;
    bool bandValid_ = false;
};

}  // namespace zv
