// The decay window's pictures, each drawn from scratch onto an image of any size with its title,
// axis units and scales: the impulse response, Schroeder's decay per octave band, and the
// waterfall, as a time-frequency image with a dB colour scale or as spectra in perspective (the
// first at the back, later ones coming forward). A measured response is drawn beside the computed one. UI
// thread only.
#pragma once

#include <QImage>
#include <QRgb>
#include <QString>
#include <vector>

#include "tune/decay.h"
#include "tune/waterfall.h"

namespace zv {

// Colours of the computed response and of a measured one in the impulse response plot.
inline constexpr QRgb DecayModelRgb = 0xFF0050C0;
inline constexpr QRgb DecayMeasuredRgb = 0xFFE06000;

// A response: sample k at FirstMs + k * 1000 / RateHz ms.
struct TDecayTrace {
    const std::vector<double>* Samples = nullptr;
    double RateHz = 1.0;
    double FirstMs = 0.0;
};

// The time span a plot shows, ms.
struct TDecaySpan {
    double T0 = 0.0;
    double T1 = 1.0;
};

// Both responses (a null Samples is not drawn), each scaled to its own largest |sample|.
void DrawImpulsePlot(QImage& image, const TDecayTrace& model, const TDecayTrace& measured, TDecaySpan span,
                     char separator);

// Schroeder's curves of each band from 0 to -60 dB, one colour per band; the measured ones dashed.
// A curve starts at its firstMs; a null figures pointer is not drawn.
void DrawDecayCurves(QImage& image, const TDecayFigures* model, double modelFirstMs,
                     const TDecayFigures* measured, double measuredFirstMs, TDecaySpan span, char separator);

enum class TWaterfallView {
    Image,   // frequency across, time down, level as colour with its dB scale
    Slices,  // each spectrum a line of level over frequency, later ones further forward
};

// The waterfall `w` (an empty one draws its title and `empty` in the middle) from 0 down to -60 dB.
void DrawWaterfall(QImage& image, const TWaterfall& w, TWaterfallView view, const QString& title,
                   const QString& empty, char separator);

// The colour of a level (dB, 0 at the top) on the waterfall image's scale.
QRgb WaterfallColor(double levelDb);

}  // namespace zv
