// A small plot of every seat's level over the optimiser's band, one curve per seat in the AFC
// slots' colours, on a logarithmic frequency axis, with its units and a legend of the seats.
// UI thread only.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace zv {

class TSeatPlot : public QWidget {
    Q_OBJECT
  public:
    TSeatPlot(QWidget* parent, const QString& name, const QString& caption);

    // Levels seat by seat, freq.size() each; the vertical range lo..hi dB is shared with the
    // neighbouring plot so that both compare at a glance. `seats` names the curves in order.
    void SetCurves(const std::vector<double>& freq, const std::vector<double>& levels, double lo, double hi,
                   const QStringList& seats);
    void Clear();
    int Curves() const { return freq_.empty() ? 0 : static_cast<int>(levels_.size() / freq_.size()); }
    const QStringList& Seats() const { return seats_; }
    // The colour swatch of curve `s` in the legend, for the plot's current size.
    QRect LegendSwatch(int s) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The width the legend takes on the right, and the plot's frame left of it.
    int LegendWidth() const;
    QRectF PlotArea() const;

    QString caption_;
    std::vector<double> freq_;
    std::vector<double> levels_;
    QStringList seats_;
    double lo_ = 0.0;
    double hi_ = 1.0;
};

}  // namespace zv
