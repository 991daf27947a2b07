/*
 * Keeps the drawn crawl picture and its layout beside the data, and each paint renders both afresh
 * before copying the image to the widget.
 */
#include "ui/crawl_view.h"

#include <QPainter>

#include "ui/main_window.h"

namespace zv {

TCrawlView::TCrawlView(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setMinimumSize(240, 160);
}

void TCrawlView::SetPicture(TCrawlPicture picture) {
    picture_ = std::move(picture);
    update();
}

void TCrawlView::Render() {
    // A new image is allocated only after a resize.
    if (image_.size() != size()) {
        image_ = QImage(size(), QImage::Format_RGB32);
    }
    layout_ = DrawCrawlPicture(image_, picture_, font(), DecimalSeparator());
}

void TCrawlView::paintEvent(QPaintEvent*) {
    Render();
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

}  // namespace zv
