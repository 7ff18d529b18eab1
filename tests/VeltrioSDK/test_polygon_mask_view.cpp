// The polygon editor: fit and mapping geometry, containment rules, pointer
// handling with injected mouse and touch events, drawing and painting.
#include <gtest/gtest.h>

#include <QPointingDevice>
#include <QTest>
#include <cmath>
#include <string>

#include "VeltrioSDK/PolygonMaskView.h"

using veltrio::PolygonMaskView;

namespace {

// One touch screen for the whole program, released with the application.
QPointingDevice* touchScreen() {
  // The static local is created once, on first use, and parented to the application so that it is
  // deleted along with it.
  static QPointingDevice* device = [] {
    QPointingDevice* d = QTest::createTouchDevice();
    d->setParent(QCoreApplication::instance());
    return d;
  }();
  return device;
}

// Turns a braced list into a vector, so literal point lists can be passed where vectors are
// expected.
std::vector<QPointF> pts(std::initializer_list<QPointF> list) { return list; }

// The size is asserted first, so a length mismatch stops before indexing. Each coordinate is then
// compared within 1e-9, with the point's index in the message.
void expectPoints(const std::vector<QPointF>& got, const std::vector<QPointF>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x(), want[i].x(), 1e-9) << "point " << i;
    EXPECT_NEAR(got[i].y(), want[i].y(), 1e-9) << "point " << i;
  }
}

}  // namespace

// A fresh view has no bounding rectangle and no handles until it has been drawn.
TEST(PolygonGeometry, FreshEditorHoldsItsStartingShape) {
  PolygonMaskView view;
  expectPoints(view.cropVertices, pts({{50, 100}, {150, 100}, {200, 200}, {100, 250}}));
  EXPECT_EQ(view.handleSize, 15);
  EXPECT_FALSE(view.boundingRect);
  EXPECT_TRUE(view.handles.empty());
}

// Scale is min(300/1000, 600/1000) = 0.3, so the image shows as 300 x 300, centred at y 150. The
// initial polygon spans 25% to 75% across and 35% to 65% down: y 150 + 105 = 255. Mapping back,
// (75, 255) becomes (75 / 0.3, (255 - 150) / 0.3) = (250, 350). Mapping forward undoes it, and an
// empty list maps to an empty list.
TEST(PolygonGeometry, TallViewOverSquareImage) {
  const QSizeF viewSize(300, 600), imageSize(1000, 1000);
  auto shown = veltrio::fittedImageRect(viewSize, imageSize);
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, QRectF(0, 150, 300, 300));
  auto polygon = veltrio::initialMaskPolygon(*shown);
  expectPoints(polygon, pts({{75, 255}, {225, 255}, {225, 345}, {75, 345}}));
  auto image = veltrio::viewToImagePoints(polygon, viewSize, imageSize);
  expectPoints(image, pts({{250, 350}, {750, 350}, {750, 650}, {250, 650}}));
  expectPoints(veltrio::imageToViewPoints(image, viewSize, imageSize), polygon);
  EXPECT_TRUE(veltrio::viewToImagePoints({}, viewSize, imageSize).empty());
}

struct NoFitCase {
  std::string name;
  QSizeF view, image;
};

void PrintTo(const NoFitCase& c, std::ostream* os) { *os << c.name; }

class NoFit : public testing::TestWithParam<NoFitCase> {};

// Any zero, negative, infinite or NaN size gives no rectangle, and both mappings return an empty
// list even for non-empty input.
TEST_P(NoFit, GivesNoRectAndMapsNothing) {
  const auto& c = GetParam();
  EXPECT_FALSE(veltrio::fittedImageRect(c.view, c.image));
  EXPECT_TRUE(veltrio::viewToImagePoints({{1, 2}, {3, 4}, {5, 6}}, c.view, c.image).empty());
  EXPECT_TRUE(veltrio::imageToViewPoints({{1, 2}}, c.view, c.image).empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, NoFit,
                         testing::Values(NoFitCase{"ZeroView", {0, 0}, {100, 100}},
                                         NoFitCase{"ZeroWidthView", {0, 600}, {100, 100}},
                                         NoFitCase{"EmptyImage", {300, 600}, {0, 0}},
                                         NoFitCase{"FlatImage", {300, 600}, {100, 0}},
                                         NoFitCase{"NegativeView", {-300, 600}, {100, 100}},
                                         NoFitCase{"InfiniteImage", {300, 600}, {INFINITY, 100}},
                                         NoFitCase{"NanView", {NAN, 600}, {100, 100}}),
                         [](const auto& info) { return info.param.name; });

struct ContainsCase {
  std::string name;
  QPointF point;
  bool inside;
};

void PrintTo(const ContainsCase& c, std::ostream* os) { *os << c.name; }

class RectContains : public testing::TestWithParam<ContainsCase> {};

// The rectangle is half-open: x in [10, 40) and y in [20, 60).
TEST_P(RectContains, LeftAndTopEdgesInRightAndBottomOut) {
  EXPECT_EQ(veltrio::rectContainsPoint(QRectF(10, 20, 30, 40), GetParam().point),
            GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Edges, RectContains,
                         testing::Values(ContainsCase{"TopLeftCorner", {10, 20}, true},
                                         ContainsCase{"LeftEdge", {10, 50}, true},
                                         ContainsCase{"TopEdge", {25, 20}, true},
                                         ContainsCase{"Middle", {25, 40}, true},
                                         ContainsCase{"RightEdge", {40, 30}, false},
                                         ContainsCase{"BottomEdge", {25, 60}, false},
                                         ContainsCase{"JustInsideRight", {39.999, 59.999}, true},
                                         ContainsCase{"Left", {9.999, 30}, false},
                                         ContainsCase{"Above", {20, 19.999}, false}),
                         [](const auto& info) { return info.param.name; });

// An editor over the tall view of a square image, drawn once so that its
// handles exist.
class Editor : public testing::Test {
 protected:
  // The fitted rectangle for a 300 x 600 view over a square image is set directly. Grabbing paints
  // the view, which builds the handles.
  void SetUp() override {
    view.resize(300, 600);
    view.boundingRect = QRectF(0, 150, 300, 300);
    view.cropVertices = veltrio::initialMaskPolygon(*view.boundingRect);
    view.show();
    redraw();
  }
  // Each grab repaints, so it also rebuilds the handles from the current vertices.
  void redraw() { shot = view.grab().toImage(); }
  // The grab is in device pixels. A logical point is scaled by the ratio, so at ratio 2 the point
  // (75, 255) reads pixel (150, 510).
  QColor at(QPointF p) const { return shot.pixelColor((p * shot.devicePixelRatio()).toPoint()); }
  // The mouse helpers round to whole pixels; touchesBegan takes exact fractional points.
  void press(QPointF p) { QTest::mousePress(&view, Qt::LeftButton, {}, p.toPoint()); }
  void move(QPointF p) { QTest::mouseMove(&view, p.toPoint()); }
  void release(QPointF p) { QTest::mouseRelease(&view, Qt::LeftButton, {}, p.toPoint()); }

  PolygonMaskView view;
  QImage shot;
  // The polygon that initialMaskPolygon gives for the 300 x 300 rectangle at y 150.
  const std::vector<QPointF> start{{75, 255}, {225, 255}, {225, 345}, {75, 345}};
};

TEST_F(Editor, DrawingBuildsOneHandlePerVertex) {
  ASSERT_EQ(view.handles.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(view.handles[i].position, start[i]);
}

// With handleSize 15, the half-size is 7.5. The press at (218, 248) lies inside, since 248 is at
// or past 247.5. Edges are tested with touchesBegan because the mouse would round 232.5.
TEST_F(Editor, HandleHitFollowsTheSquaresEdges) {
  // The handle square of vertex 1 (225, 255) spans [217.5, 232.5) both ways.
  press({218, 248});  // inside, near the top left corner
  EXPECT_EQ(view.resizingHandleIndex, 1u);
  release({218, 248});
  EXPECT_FALSE(view.resizingHandleIndex);

  view.touchesBegan({232.5, 255});  // right edge: not on the handle
  EXPECT_FALSE(view.resizingHandleIndex);
  // Ending each touch clears the grabbed index before the next touch starts.
  view.touchesEnded();
  view.touchesBegan({225, 262.5});  // bottom edge: not on the handle
  EXPECT_FALSE(view.resizingHandleIndex);
  view.touchesEnded();
  view.touchesBegan({217.5, 247.5});  // top left corner: on it
  EXPECT_EQ(view.resizingHandleIndex, 1u);
}

TEST_F(Editor, OverlappingHandlesGoToTheLowerIndex) {
  // Vertices 0 and 1 are 5 apart, so their handle squares overlap and x = 103 lies in both.
  view.cropVertices = {{100, 200}, {105, 200}, {200, 300}, {100, 300}};
  redraw();
  view.touchesBegan({103, 200});
  EXPECT_EQ(view.resizingHandleIndex, 0u);
}

// A press outside the polygon and its handles sets isDragging, but it moves neither a vertex nor
// the shape.
TEST_F(Editor, TouchOutsideStartsNoDrag) {
  press({20, 500});
  EXPECT_FALSE(view.resizingHandleIndex);
  EXPECT_FALSE(view.isDraggingWholeShape);
  EXPECT_TRUE(view.isDragging);
  move({60, 450});
  release({60, 450});
  EXPECT_EQ(view.cropVertices, start);
  EXPECT_FALSE(view.isDragging);
}

// The pointer at (-40, 700) is clamped to the fitted rectangle's corner (0, 150 + 300 = 450).
// Moving back inside places the vertex exactly at the pointer, so clamping does not build up
// across moves.
TEST_F(Editor, VertexDraggedOutStopsOnTheCorner) {
  press({75, 345});
  move({-40, 700});
  EXPECT_EQ(view.cropVertices[3], QPointF(0, 450));
  move({100, 400});
  EXPECT_EQ(view.cropVertices[3], QPointF(100, 400));
  release({100, 400});
  EXPECT_EQ(view.cropVertices[0], start[0]);
}

// A 260 drop takes y 255 to 515 and 345 to 605, and each is clamped to 450 on its own, so the
// shape flattens. Moving back to a 10, 10 offset restores the shape from its form at the press,
// not from the clamped points.
TEST_F(Editor, ShapeFlattensOnAnEdgeAndRegainsItsForm) {
  press({150, 300});
  EXPECT_TRUE(view.isDraggingWholeShape);
  move({150, 560});  // 260 down: every vertex ends on the bottom edge
  for (QPointF p : view.cropVertices) EXPECT_EQ(p.y(), 450);
  EXPECT_EQ(view.cropVertices[0].x(), 75);
  move({160, 310});  // back within the same drag
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(view.cropVertices[i], start[i] + QPointF(10, 10));
  release({160, 310});
  EXPECT_FALSE(view.isDraggingWholeShape);
}

// A 200 drop takes 255 to 455 and 345 to 545, and each is clamped to 450, while x stays put.
TEST_F(Editor, TouchDragsTheShape) {
  QPointingDevice* device = touchScreen();
  QTest::touchEvent(&view, device).press(0, QPoint(150, 300));
  EXPECT_TRUE(view.isDraggingWholeShape);
  QTest::touchEvent(&view, device).move(0, QPoint(150, 500));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(view.cropVertices[i], QPointF(start[i].x(), std::min(start[i].y() + 200, 450.0)));
  }
  QTest::touchEvent(&view, device).release(0, QPoint(150, 500));
  EXPECT_FALSE(view.isDraggingWholeShape);
  EXPECT_FALSE(view.isDragging);
}

// The cancel event is sent straight to the view. The following touch then moves no vertex, which
// shows no grabbed index is left over.
TEST_F(Editor, CancelledTouchEndsTheDrag) {
  QPointingDevice* device = touchScreen();
  QTest::touchEvent(&view, device).press(0, QPoint(75, 255));
  EXPECT_EQ(view.resizingHandleIndex, 0u);
  QTouchEvent cancel(QEvent::TouchCancel, device);
  QCoreApplication::sendEvent(&view, &cancel);
  EXPECT_FALSE(view.resizingHandleIndex);
  view.touchesBegan({20, 500});
  view.touchesMoved({30, 510});
  EXPECT_EQ(view.cropVertices, start);
}

// Handles are white at rest. The grabbed handle turns cyan and the others stay white. While the
// whole shape is dragged, every handle and the outline turn cyan. The interior pixel stays
// transparent, since only the outline is drawn.
TEST_F(Editor, ColoursFollowTheState) {
  EXPECT_EQ(at(start[2]), QColor(Qt::white));
  press(start[2]);
  redraw();
  EXPECT_EQ(at(start[2]), QColor(Qt::cyan));
  EXPECT_EQ(at(start[0]), QColor(Qt::white));
  release(start[2]);
  press({150, 300});
  redraw();
  for (QPointF p : start) EXPECT_EQ(at(p), QColor(Qt::cyan));
  EXPECT_EQ(at({150, 255}), QColor(Qt::cyan));  // the outline
  EXPECT_EQ(at({150, 300}).alpha(), 0);         // never filled
  release({150, 300});
  redraw();
  EXPECT_EQ(at({150, 255}), QColor(Qt::white));
}

TEST(PolygonWinding, CrossedPolygonUsesNonZeroRule) {
  // A five-pointed star drawn in one stroke: its centre is wound twice.
  std::vector<QPointF> star;
  for (int i = 0; i < 5; ++i) {
    // Each step turns 144 degrees, 4π/5, starting at the top, so the stroke crosses itself. The
    // centre has winding number 2, which an even-odd rule would count as outside.
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star.push_back({50 + 40 * std::cos(a), 50 + 40 * std::sin(a)});
  }
  PolygonMaskView view;
  view.cropVertices = star;
  EXPECT_TRUE(view.isPointInsidePolygon({50, 50}));
  EXPECT_FALSE(view.isPointInsidePolygon({5, 5}));
  view.cropVertices.clear();
  // An empty polygon contains no point.
  EXPECT_FALSE(view.isPointInsidePolygon({50, 50}));

  QImage white(100, 100, QImage::Format_RGB32);
  white.fill(Qt::white);
  // Painting uses the same non-zero rule, so the star's centre is filled.
  auto painted = veltrio::paintPolygon(white, 1.0, star, Qt::gray);
  ASSERT_TRUE(painted);
  EXPECT_EQ(painted->pixelColor(50, 50), QColor(Qt::gray));
  EXPECT_EQ(painted->pixelColor(5, 5), QColor(Qt::white));
}

TEST(PolygonPaint, InitialPolygonCoversTheMiddleBand) {
  const QSizeF viewSize(300, 600), imageSize(200, 100);
  // Scale is min(300/200, 600/100) = 1.5, so the image shows as 300 x 150 at y 225. The polygon
  // spans x 75 to 225 and y 277.5 to 322.5. In the image this is x 50 to 150 and y 35 to 65, and
  // pixels in the half-open rectangle are filled.
  auto polygon = veltrio::initialMaskPolygon(*veltrio::fittedImageRect(viewSize, imageSize));
  auto image = veltrio::viewToImagePoints(polygon, viewSize, imageSize);
  QImage white(200, 100, QImage::Format_RGB32);
  white.fill(Qt::white);
  auto painted = veltrio::paintPolygon(white, 1.0, image, QColor(128, 128, 128));
  ASSERT_TRUE(painted);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      bool in = x >= 50 && x < 150 && y >= 35 && y < 65;
      ASSERT_EQ(painted->pixelColor(x, y), in ? QColor(128, 128, 128) : QColor(Qt::white))
          << x << "," << y;
    }
  }
  // paintPolygon returns a new image and leaves its input unchanged.
  EXPECT_EQ(white.pixelColor(100, 50), QColor(Qt::white));  // the input is untouched
}

TEST(PolygonPaint, ScaleTwoPaintsInPoints) {
  // Scale 2 means polygon points are in points: 0 to 50 covers pixels 0 to 99.
  QImage white(200, 200, QImage::Format_RGB32);  // 100 x 100 points
  white.fill(Qt::white);
  auto painted = veltrio::paintPolygon(white, 2.0, {{0, 0}, {50, 0}, {50, 50}, {0, 50}}, Qt::black);
  ASSERT_TRUE(painted);
  EXPECT_EQ(painted->size(), QSize(200, 200));
  EXPECT_EQ(painted->pixelColor(99, 99), QColor(Qt::black));
  EXPECT_EQ(painted->pixelColor(100, 100), QColor(Qt::white));
}

TEST(PolygonPaint, RefusesWhatCannotBePainted) {
  QImage white(10, 10, QImage::Format_RGB32);
  white.fill(Qt::white);
  // Fewer than three points, a null image or a zero scale each give no image.
  EXPECT_FALSE(veltrio::paintPolygon(white, 1.0, {{0, 0}, {5, 5}}, Qt::black));
  EXPECT_FALSE(veltrio::paintPolygon(QImage(), 1.0, {{0, 0}, {5, 0}, {5, 5}}, Qt::black));
  EXPECT_FALSE(veltrio::paintPolygon(white, 0.0, {{0, 0}, {5, 0}, {5, 5}}, Qt::black));
}

struct CoverCase {
  std::string name;
  std::vector<QPointF> polygon;  // on a 100 x 50 point image
  double scale;
  bool covers;
};

void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

class PolygonCover : public testing::TestWithParam<CoverCase> {};

// A polygon covers the image exactly when painting it changes some pixel.
TEST_P(PolygonCover, AgreesWithThePaint) {
  const CoverCase& c = GetParam();
  // The image is 100 x 50 points, multiplied by the case's scale to get pixels.
  QImage white(QSize(100, 50) * c.scale, QImage::Format_ARGB32_Premultiplied);
  white.fill(Qt::white);
  EXPECT_EQ(veltrio::polygonCoversPixels(white.size(), c.scale, c.polygon), c.covers);
  auto painted = veltrio::paintPolygon(white, c.scale, c.polygon, Qt::black);
  // A refused paint and a paint that changes no pixel both count as not covering.
  EXPECT_EQ(painted && *painted != white, c.covers);
}

// A degenerate polygon covers nothing: collinear points, or a line on the right edge x = 100,
// which is outside the half-open image. A polygon far larger than the image covers it all.
INSTANTIATE_TEST_SUITE_P(
    Polygons, PolygonCover,
    testing::Values(
        CoverCase{"Inside", pts({{10, 10}, {40, 10}, {40, 30}}), 1, true},
        CoverCase{"PartlyInside", pts({{90, 10}, {140, 10}, {140, 30}, {90, 30}}), 1, true},
        CoverCase{"RightOfTheImage", pts({{120, 10}, {190, 10}, {190, 30}, {120, 30}}), 1, false},
        CoverCase{"AllNegative", pts({{-50, -5}, {-10, -5}, {-10, -1}}), 1, false},
        CoverCase{"ZeroArea", pts({{10, 10}, {50, 10}, {90, 10}}), 1, false},
        CoverCase{"OnTheRightEdge", pts({{100, 0}, {100, 50}, {100, 25}}), 1, false},
        CoverCase{"FarBeyondTheImage", pts({{-1e6, -1e6}, {1e6, -1e6}, {1e6, 1e6}}), 1, true},
        CoverCase{"InsideAtScaleTwo", pts({{10, 10}, {12, 10}, {12, 12}}), 2, true},
        CoverCase{"TwoPoints", pts({{10, 10}, {40, 40}}), 1, false}),
    [](const auto& info) { return info.param.name; });
