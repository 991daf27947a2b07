// Helpers shared by the painting tests: pixels of rendered images and the check of a text label.
#pragma once

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

#include "model/app_state.h"

namespace zv::test {

inline constexpr TColor White = 0xFFFFFF;

// The colour of a pixel as 0xRRGGBB.
inline TColor Pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFFu;
}

// The cell of `text` with its top-left at `topLeft` must look exactly like the text alone in black
// on white: the label is placed by its top-left corner and blanks its own background.
inline void ExpectOpaqueLabel(const QImage& image, const QFont& font, QPoint topLeft, const QString& text) {
    SCOPED_TRACE(text.toStdString());
    QImage alone(image.size(), QImage::Format_RGB32);
    alone.fill(Qt::white);
    const QFontMetrics metrics(font, &alone);
    {
        QPainter painter(&alone);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(topLeft + QPoint(0, metrics.ascent()), text);
    }
    const QRect cell =
        QRect(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height())).intersected(image.rect());
    ASSERT_FALSE(cell.isEmpty());
    bool inked = false;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            ASSERT_EQ(Pixel(image, x, y), Pixel(alone, x, y)) << "at " << x << "," << y;
            inked = inked || Pixel(alone, x, y) != White;
        }
    }
    EXPECT_TRUE(inked) << "the text left no mark";
}

}  // namespace zv::test
