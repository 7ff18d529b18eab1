/*
 * Holds the geometry helpers and the polygon editor widget. A fit maps an image point to a view
 * point by one uniform scale plus an offset, and both conversion directions get that fit from
 * fitOf. The widget keeps its polygon in cropVertices. Mouse and touch events both lead to
 * touchesBegan, touchesMoved and touchesEnded, which set the drag state that painting reads for
 * its colours. Painting rebuilds handles, and a press hit-tests the handles drawn by the last
 * paint.
 */
#include "VeltrioSDK/PolygonMaskView.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace veltrio {

namespace {

// Rejects zero, negative, NaN and infinite sides, so the divisions in fittedImageRect are defined.
bool usable(QSizeF size) {
  return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 &&
         size.height() > 0;
}

QPainterPath closedPath(const std::vector<QPointF>& points) {
  QPainterPath path;
  // With winding fill, the overlapping parts of a self-crossing polygon are filled and contained
  // rather than left as holes.
  path.setFillRule(Qt::WindingFill);
  if (points.empty()) return path;
  path.moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  path.closeSubpath();
  return path;
}

struct Fit {
  double scale;
  QPointF offset;
};

std::optional<Fit> fitOf(QSizeF viewSize, QSizeF imageSize) {
  auto rect = fittedImageRect(viewSize, imageSize);
  if (!rect) return std::nullopt;
  // The width ratio is the whole scale, because fittedImageRect scales both sides by the same
  // factor.
  return Fit{rect->width() / imageSize.width(), rect->topLeft()};
}

}  // namespace

bool rectContainsPoint(const QRectF& rect, QPointF point) {
  QRectF r = rect.normalized();
  return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() &&
         point.y() < r.bottom();
}

std::optional<QRectF> fittedImageRect(QSizeF viewSize, QSizeF imageSize) {
  if (!usable(viewSize) || !usable(imageSize)) return std::nullopt;
  // For example, a view of 400x300 and an image of 800x400 give s = min(0.5, 0.75) = 0.5. The
  // image then shows at 400x200 with its top-left at (0, 50).
  double s = std::min(viewSize.width() / imageSize.width(), viewSize.height() / imageSize.height());
  QSizeF shown(imageSize.width() * s, imageSize.height() * s);
  return QRectF(
      QPointF((viewSize.width() - shown.width()) * 0.5, (viewSize.height() - shown.height()) * 0.5),
      shown);
}

std::vector<QPointF> initialMaskPolygon(const QRectF& shown) {
  QPointF c = shown.topLeft() + QPointF(shown.width() * 0.5, shown.height() * 0.5);
  // a and b are half-extents. For a shown rect of 400x200 at (0, 50), c = (200, 150), a = 100 and
  // b = 30, so x runs from 100 to 300 and y from 120 to 180.
  double a = shown.width() * 0.5 * 0.5;
  double b = shown.height() * 0.3 * 0.5;
  return {{c.x() - a, c.y() - b},
          {c.x() + a, c.y() - b},
          {c.x() + a, c.y() + b},
          {c.x() - a, c.y() + b}};
}

std::vector<QPointF> viewToImagePoints(const std::vector<QPointF>& points, QSizeF viewSize,
                                       QSizeF imageSize) {
  auto fit = fitOf(viewSize, imageSize);
  if (!fit) return {};
  std::vector<QPointF> out;
  out.reserve(points.size());
  // Under the fit above, the view point (200, 150) becomes ((200, 150) - (0, 50)) / 0.5 = (400,
  // 200), the image's centre.
  for (QPointF p : points) out.push_back((p - fit->offset) / fit->scale);
  return out;
}

std::vector<QPointF> imageToViewPoints(const std::vector<QPointF>& points, QSizeF viewSize,
                                       QSizeF imageSize) {
  auto fit = fitOf(viewSize, imageSize);
  if (!fit) return {};
  std::vector<QPointF> out;
  out.reserve(points.size());
  for (QPointF p : points) out.push_back(p * fit->scale + fit->offset);
  return out;
}

std::optional<QImage> paintPolygon(const QImage& bitmap, double scale,
                                   const std::vector<QPointF>& points, const QColor& color) {
  if (points.size() < 3 || bitmap.isNull() || !(scale > 0) || !std::isfinite(scale)) {
    return std::nullopt;
  }
  // The caller's bitmap is left untouched; painting goes on a premultiplied ARGB copy.
  QImage surface = bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (surface.isNull()) return std::nullopt;
  // With the ratio set to scale, painter coordinates are image points, each covering scale pixels.
  // The bitmap's own ratio is put back before the copy is returned.
  surface.setDevicePixelRatio(scale);
  QPainter painter(&surface);
  if (!painter.isActive()) return std::nullopt;
  // Without antialiasing, each pixel is either filled or not. This is the same rule that
  // polygonCoversPixels tests.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillPath(closedPath(points), color);
  painter.end();
  surface.setDevicePixelRatio(bitmap.devicePixelRatio());
  return surface;
}

bool polygonCoversPixels(QSize pixels, double scale, const std::vector<QPointF>& points) {
  if (points.size() < 3 || pixels.isEmpty() || !(scale > 0) || !std::isfinite(scale)) {
    return false;
  }
  // Here the path itself is scaled into pixel coordinates, not the device ratio.
  const QPainterPath path = QTransform::fromScale(scale, scale).map(closedPath(points));
  const QRectF bounds = path.boundingRect();
  // NaN or infinite vertices leave the bounds non-finite; they are rejected before any canvas is
  // allocated.
  if (!std::isfinite(bounds.left()) || !std::isfinite(bounds.top()) ||
      !std::isfinite(bounds.right()) || !std::isfinite(bounds.bottom())) {
    return false;
  }
  // Only the part of the bitmap under the polygon's bounds is drawn.
  const QRectF image(QPointF(0, 0), QSizeF(pixels));
  // The bounds are clipped to the bitmap, rounded outward to whole pixels, and clipped again. For
  // example, bounds (-3.5, 2.2) to (10.1, 5) on 8x8 pixels give an area of x 0 to 8 and y 2 to 5.
  const QRect area = bounds.intersected(image).toAlignedRect().intersected(QRect(QPoint(), pixels));
  if (area.isEmpty()) return false;
  QImage canvas(area.size(), QImage::Format_Alpha8);
  if (canvas.isNull()) return false;
  canvas.fill(0);
  QPainter painter(&canvas);
  if (!painter.isActive()) return false;
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Shifts the drawing so that the area's top-left pixel lands at the canvas origin.
  painter.translate(-area.topLeft());
  painter.fillPath(path, Qt::black);
  painter.end();
  for (int y = 0; y < canvas.height(); ++y) {
    const uchar* row = canvas.constScanLine(y);
    for (int x = 0; x < canvas.width(); ++x) {
      if (row[x] != 0) return true;
    }
  }
  return false;
}

PolygonMaskView::PolygonMaskView(QWidget* parent) : QWidget(parent) {
  // Without this attribute Qt delivers no touch events to event().
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setOffset(2, 2);
  shadow->setBlurRadius(5);
  shadow->setColor(QColor(0, 0, 0, 128));
  setGraphicsEffect(shadow);
}

bool PolygonMaskView::isPointInsidePolygon(QPointF point) const {
  if (cropVertices.empty()) return false;
  return closedPath(cropVertices).contains(point);
}

QPointF PolygonMaskView::clampedToBounds(QPointF p) const {
  if (!boundingRect) return p;
  // Unlike rectContainsPoint, clamping lets a vertex rest on the right and bottom edges.
  const QRectF r = boundingRect->normalized();
  double x = p.x() < r.left() ? r.left() : p.x();
  if (x > r.right()) x = r.right();
  double y = p.y() < r.top() ? r.top() : p.y();
  if (y > r.bottom()) y = r.bottom();
  return {x, y};
}

void PolygonMaskView::touchesBegan(QPointF location) {
  initialTouchPoint = location;
  initialVertices = cropVertices;
  isDragging = true;
  // The first handle hit in vertex order wins, and any handle hit takes precedence over dragging
  // the body.
  for (std::size_t i = 0; i < handles.size(); ++i) {
    QPointF half(handleSize * 0.5, handleSize * 0.5);
    QRectF square(handles[i].position - half, QSizeF(handleSize, handleSize));
    if (rectContainsPoint(square, location)) {
      resizingHandleIndex = i;
      isDraggingWholeShape = false;
      update();
      return;
    }
  }
  // A press outside both still sets isDragging, but with no mode chosen, so later moves change no
  // vertex.
  if (isPointInsidePolygon(location)) {
    isDraggingWholeShape = true;
    update();
  }
}

void PolygonMaskView::touchesMoved(QPointF location) {
  if (isDraggingWholeShape) {
    // The offset is measured from where the touch began, not from the previous move.
    QPointF d = location - initialTouchPoint;
    // Each vertex clamps on its own and starts again from where the touch
    // began, so a shape pushed flat against an edge regains its form.
    for (std::size_t i = 0; i < cropVertices.size() && i < initialVertices.size(); ++i) {
      cropVertices[i] = clampedToBounds(initialVertices[i] + d);
    }
  } else if (resizingHandleIndex && *resizingHandleIndex < cropVertices.size()) {
    cropVertices[*resizingHandleIndex] = clampedToBounds(location);
  }
  update();
}

void PolygonMaskView::touchesEnded() {
  resizingHandleIndex.reset();
  isDraggingWholeShape = false;
  isDragging = false;
  update();
}

void PolygonMaskView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  drawCropPolygon(painter);
  drawResizeHandles(painter);
}

void PolygonMaskView::drawCropPolygon(QPainter& painter) {
  // Fewer than three vertices enclose no area, so nothing is drawn.
  if (cropVertices.size() <= 2) return;
  painter.setPen(QPen(isDraggingWholeShape ? Qt::cyan : Qt::white, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(closedPath(cropVertices));
}

void PolygonMaskView::drawResizeHandles(QPainter& painter) {
  // Handles are rebuilt from cropVertices at every paint, so the hit test matches what is on
  // screen.
  handles.clear();
  for (QPointF p : cropVertices) handles.push_back({p});
  painter.setPen(QPen(Qt::black, 1));
  for (std::size_t i = 0; i < handles.size(); ++i) {
    // The optional compares false with i while no handle is being resized.
    bool active = isDraggingWholeShape || resizingHandleIndex == i;
    painter.setBrush(active ? Qt::cyan : Qt::white);
    QPointF half(handleSize * 0.5, handleSize * 0.5);
    painter.drawEllipse(QRectF(handles[i].position - half, QSizeF(handleSize, handleSize)));
  }
}

void PolygonMaskView::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) touchesBegan(event->position());
}

void PolygonMaskView::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  // In a move event button() is no button, so the held buttons are tested instead.
  if (event->buttons() & Qt::LeftButton) touchesMoved(event->position());
}

void PolygonMaskView::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) touchesEnded();
}

bool PolygonMaskView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* touch = static_cast<QTouchEvent*>(event);
      event->accept();
      // A cancelled touch ends the gesture like a lifted one, so no drag
      // outlives it.
      if (event->type() == QEvent::TouchCancel) {
        touchesEnded();
        return true;
      }
      // Only the first touch point steers the gesture; any other points are ignored.
      if (touch->points().isEmpty()) return true;
      QPointF at = touch->points().first().position();
      if (event->type() == QEvent::TouchBegin) {
        touchesBegan(at);
      } else if (event->type() == QEvent::TouchUpdate) {
        touchesMoved(at);
      } else {
        touchesEnded();
      }
      return true;
    }
    default:
      return QWidget::event(event);
  }
}

}  // namespace veltrio
