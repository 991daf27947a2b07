// A small plot of every seat's level over the optimiser's band, one curve per seat in the AFC
// slots' colours, on a logarithmic frequency axis. UI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

namespace zv {

class TSeatPlot : public QWidget {
    Q_OBJECT
  public:
    TSeatPlot(QWidget* parent, const QString& name, const QString& caption);

    // Levels seat by seat, freq.size() each; the vertical range lo..hi dB is shared with the
    // neighbouring plot so that both compare at a glance.
    void SetCurves(const std::vector<double>& freq, const std::vector<double>& levels, double lo, double hi);
    void Clear();
    int Curves() const { return freq_.empty() ? 0 : static_cast<int>(levels_.size() / freq_.size()); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString caption_;
    std::vector<double> freq_;
    std::vector<double> levels_;
    double lo_ = 0.0;
    double hi_ = 1.0;
};

}  // namespace zv
