// The polygon editor of the masking screen: a transparent view laid over the
// image view, showing a closed polygon with a round handle on each vertex.
// One pointer (mouse or touch) moves a vertex or the whole shape, always
// inside the rectangle where the image is shown. Geometry helpers beside it
// fit the image into the view and map editor points to image points.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QWidget>
#include <optional>
#include <vector>

class QPainter;

namespace veltrio {

// True when `point` lies in `rect`, the left and top edges counting as
// inside, the right and bottom edges as outside. An empty rect holds nothing.
bool rectContainsPoint(const QRectF& rect, QPointF point);

// Where an image of `imageSize` shows in a view of `viewSize` when scaled to
// fit and centred. None when either size is empty or not finite.
std::optional<QRectF> fittedImageRect(QSizeF viewSize, QSizeF imageSize);

// The editor's starting polygon over the shown image `shown`: a rectangle
// half as wide and 0.3 as high, centred on it; top left, top right, bottom
// right, bottom left.
std::vector<QPointF> initialMaskPolygon(const QRectF& shown);

// Editor (view) points to image points under the fit above, in order. Empty
// when the fit does not exist.
std::vector<QPointF> viewToImagePoints(const std::vector<QPointF>& points, QSizeF viewSize,
                                       QSizeF imageSize);
// Image points to editor points; the inverse of viewToImagePoints.
std::vector<QPointF> imageToViewPoints(const std::vector<QPointF>& points, QSizeF viewSize,
                                       QSizeF imageSize);

// A copy of `bitmap` (whose points are `scale` pixels) with the closed
// polygon through `points` filled in `color` by the non-zero winding rule.
// None for fewer than 3 points, a null bitmap or a scale that is not positive.
std::optional<QImage> paintPolygon(const QImage& bitmap, double scale,
                                   const std::vector<QPointF>& points, const QColor& color);

// Whether the polygon through `points` (image points; `scale` pixels each)
// fills at least one pixel of a bitmap of `pixels` when painted as
// paintPolygon paints it. False for fewer than 3 points or an empty bitmap.
bool polygonCoversPixels(QSize pixels, double scale, const std::vector<QPointF>& points);

class PolygonMaskView : public QWidget {
  Q_OBJECT

 public:
  struct Handle {
    QPointF position;  // the vertex it marks
  };

  explicit PolygonMaskView(QWidget* parent = nullptr);

  std::optional<QSizeF> imageSize;     // the screen's image size; informational
  std::optional<QRectF> boundingRect;  // where the image shows; vertices stay inside
  std::vector<QPointF> cropVertices{{50, 100}, {150, 100}, {200, 200}, {100, 250}};
  double handleSize = 15;
  std::vector<Handle> handles;  // one per vertex, rebuilt at every paint
  std::optional<std::size_t> resizingHandleIndex;
  bool isDraggingWholeShape = false;
  bool isDragging = false;
  QPointF initialTouchPoint;
  std::vector<QPointF> initialVertices;

  // Whether the closed polygon through cropVertices holds `point` by the
  // non-zero winding rule; an empty polygon holds nothing.
  bool isPointInsidePolygon(QPointF point) const;

  // The pointer's three phases, in editor points; mouse and touch events
  // both end up here.
  void touchesBegan(QPointF location);
  void touchesMoved(QPointF location);
  void touchesEnded();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void drawCropPolygon(QPainter& painter);
  void drawResizeHandles(QPainter& painter);
  QPointF clampedToBounds(QPointF point) const;
};

}  // namespace veltrio
