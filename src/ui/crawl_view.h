// The dialog's view of the simulated sub crawl: the crawl picture drawn to the widget's size, the
// chosen layout's positions marked. UI thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include "painting/crawl_image.h"

namespace zv {

class TCrawlView : public QWidget {
    Q_OBJECT
  public:
    TCrawlView(QWidget* parent, const QString& name);

    void SetPicture(TCrawlPicture picture);
    const TCrawlPicture& Picture() const { return picture_; }
    // The picture as the last paint drew it (its size is the widget's), and where its parts lay.
    const QImage& Image() const { return image_; }
    const TCrawlLayout& Layout() const { return layout_; }
    // Redraws the image now, as a paint would.
    void Render();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TCrawlPicture picture_;
    QImage image_;
    TCrawlLayout layout_;
};

}  // namespace zv
