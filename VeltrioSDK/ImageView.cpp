/*
 * Keeps one bitmap with its size in points and paints it, smoothly scaled, into the rectangle that
 * fittedImageRect gives for the current widget size.
 */
#include "VeltrioSDK/ImageView.h"

#include <QPainter>
#include <QResizeEvent>

#include "VeltrioSDK/PolygonMaskView.h"

namespace veltrio {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ImageView::setImage(const QImage& bitmap, QSizeF size) {
  // Bad input clears the view instead of keeping the previous image.
  if (bitmap.isNull() || size.isEmpty()) {
    clearImage();
    return;
  }
  bitmap_ = bitmap;
  size_ = size;
  update();
}

void ImageView::clearImage() {
  bitmap_ = QImage();
  size_ = QSizeF();
  update();
}

std::optional<QSizeF> ImageView::imageSize() const {
  if (bitmap_.isNull()) return std::nullopt;
  return size_;
}

void ImageView::paintEvent(QPaintEvent*) {
  if (bitmap_.isNull()) return;
  auto shown = fittedImageRect(QSizeF(size()), size_);
  if (!shown) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(*shown, bitmap_);
}

void ImageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Signals only real size changes, passing the old size so listeners can rescale by comparing it
  // with the new one.
  if (event->oldSize() != event->size()) emit resized(event->oldSize());
}

}  // namespace veltrio
