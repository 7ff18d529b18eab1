// Renders screens with a toast to PNG files (toast_*.png in the working
// folder, or in VELTRIO_TOAST_PNG_DIR) for a person to look at, and checks
// the picture: a dark rounded panel with light text over the screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWindow>

#include "VeltrioSDK/Toast.h"
#include "toast_support.h"

void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

using namespace veltrio;
using toast_test::pumpUntil;

namespace {

// A light screen with a gradient, so that the toast's translucency shows.
class Screen : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, QColor(250, 240, 200));
    gradient.setColorAt(1, QColor(160, 200, 250));
    painter.fillRect(rect(), gradient);
  }
};

struct RenderCase {
  std::string name;
  std::function<void(QWidget&)> show;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class ToastRender : public toast_test::ToastTest, public testing::WithParamInterface<RenderCase> {};

TEST_P(ToastRender, LooksLikeAToast) {
  Screen screen;
  screen.resize(400, 800);
  useDurations(0.001, 60);
  GetParam().show(screen);
  ToastPresenter* presenter = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    presenter = ToastPresenter::find(&screen);
    return presenter && !presenter->activeToasts().empty() &&
           presenter->activeToasts().front()->alpha() == 1.0;
  }));
  const ToastView* toast = presenter->activeToasts().front();
  const QImage picture = screen.grab().toImage();

  const QString folder = qEnvironmentVariableIsSet("VELTRIO_TOAST_PNG_DIR")
                             ? qEnvironmentVariable("VELTRIO_TOAST_PNG_DIR")
                             : QDir::currentPath();
  const QString file = QDir(folder).filePath(
      QStringLiteral("toast_%1.png").arg(QString::fromStdString(GetParam().name)));
  EXPECT_TRUE(picture.save(file)) << file.toStdString();

  // Far from the toast: the screen itself.
  EXPECT_GT(qGray(picture.pixel(20, 20)), 180);
  // Inside the panel, clear of text: the screen darkened to a fifth.
  const QRect panel = toast->geometry();
  const QPoint inside = panel.topLeft() + QPoint(panel.width() - 4, panel.height() / 2);
  EXPECT_LT(qGray(picture.pixel(inside)), 60);
  // Rounded corners: the very corner shows the screen.
  EXPECT_GT(qGray(picture.pixel(panel.topLeft())), 120);
  // Light text somewhere on the panel.
  int light = 0;
  for (int y = panel.top(); y <= panel.bottom(); ++y)
    for (int x = panel.left(); x <= panel.right(); ++x) light += qGray(picture.pixel(x, y)) > 200;
  EXPECT_GT(light, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ToastRender,
    testing::Values(RenderCase{"message",
                               [](QWidget& screen) {
                                 show_toast(&screen, "Unknown Document\nCan manually mask");
                               }},
                    RenderCase{"title_image_shadow",
                               [](QWidget& screen) {
                                 ToastStyle style = ToastManager::shared().style;
                                 style.displayShadow = true;
                                 QImage image(64, 64, QImage::Format_ARGB32);
                                 image.fill(Qt::transparent);
                                 QPainter painter(&image);
                                 painter.setRenderHint(QPainter::Antialiasing);
                                 painter.setBrush(QColor(60, 200, 90));
                                 painter.setPen(Qt::NoPen);
                                 painter.drawEllipse(image.rect());
                                 painter.end();
                                 makeToast(&screen, "Aadhaar number masked", 60, QPointF(200, 600),
                                           "Done", image, style, {});
                               }}),
    [](const auto& info) { return info.param.name; });

// A toast with a shadow, first painted after different fades: its panel
// (opaque red here, the shadow blue) is drawn at its geometry, and presses
// reach it wherever it is drawn and nowhere else.
enum class FirstPaint { afterAFade, fadeOfOneMillisecond, noFade, beforeTheScreenShows };

struct ShadowCase {
  std::string name;
  FirstPaint when;
};

void PrintTo(const ShadowCase& c, std::ostream* os) { *os << c.name; }

class ToastShadow : public toast_test::ToastTest, public testing::WithParamInterface<ShadowCase> {};

TEST_P(ToastShadow, DrawnWhereItsGeometryIsAndPressedThere) {
  const FirstPaint when = GetParam().when;
  Screen screen;
  screen.resize(400, 800);
  ToastStyle& style = ToastManager::shared().style;
  style.displayShadow = true;
  style.backgroundColor = QColor(255, 0, 0);
  style.cornerRadius = 0;
  style.shadowColor = Qt::blue;
  useDurations(when == FirstPaint::afterAFade ? 0.03 : when == FirstPaint::noFade ? 0 : 0.001, 60);
  const auto showScreen = [&] {
    screen.show();
    return QTest::qWaitForWindowExposed(&screen);
  };
  if (when != FirstPaint::beforeTheScreenShows) ASSERT_TRUE(showScreen());
  const QImage bare = screen.grab().toImage();
  toast_test::Completions done;
  makeToast(&screen, "Aadhaar number masked", 60, QPointF(200, 600), "Done", std::nullopt, style,
            done.recorder());
  ToastView* toast = ToastPresenter::find(&screen)->activeToasts().front();
  ASSERT_TRUE(pumpUntil([&] { return toast->alpha() == 1.0; }));
  if (when == FirstPaint::beforeTheScreenShows) ASSERT_TRUE(showScreen());

  const QImage picture = screen.grab().toImage();
  const QRect panel = toast->geometry();
  // Red pixels near the toast (wherever an offset might have put them).
  const QRect near = panel.adjusted(-30, -30, 30, 30) & picture.rect();
  QRect red;
  for (int y = near.top(); y <= near.bottom(); ++y)
    for (int x = near.left(); x <= near.right(); ++x) {
      const QRgb p = picture.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) red |= QRect(x, y, 1, 1);
    }
  EXPECT_EQ(red, panel);
  // The shadow falls below and to the right of it.
  const QPoint shade = panel.bottomRight() + QPoint(3, 3);
  EXPECT_LT(qRed(picture.pixel(shade)), qRed(bare.pixel(shade)) - 20);

  // Presses just outside the drawn panel go to the screen; one on its last
  // drawn pixel dismisses it.
  QWindow* window = screen.windowHandle();
  for (const QPoint outside :
       {panel.bottomRight() + QPoint(1, 1), QPoint(panel.right() + 1, panel.center().y()),
        QPoint(panel.center().x(), panel.bottom() + 1)}) {
    QTest::mouseClick(window, Qt::LeftButton, {}, outside);
    QCoreApplication::processEvents();
    EXPECT_FALSE(toast->hiding) << outside.x() << "," << outside.y();
  }
  QTest::mouseClick(window, Qt::LeftButton, {}, panel.bottomRight());
  ASSERT_TRUE(pumpUntil([&] { return !done.flags.empty(); }));
  EXPECT_EQ(done.flags, std::vector<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(
    Fades, ToastShadow,
    testing::Values(ShadowCase{"AfterAFade", FirstPaint::afterAFade},
                    ShadowCase{"FadeOfOneMillisecond", FirstPaint::fadeOfOneMillisecond},
                    ShadowCase{"NoFade", FirstPaint::noFade},
                    ShadowCase{"BeforeTheScreenShows", FirstPaint::beforeTheScreenShows}),
    [](const auto& info) { return info.param.name; });

}  // namespace
