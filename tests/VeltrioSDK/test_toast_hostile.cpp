// Toasts under hostile style values: non-finite lengths count as 0, huge
// ones stay within the host, and the toast is still made, drawn, faded and
// dismissed (the sanitizers watch the arithmetic and the allocations).
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <limits>

#include "toast_support.h"

using namespace veltrio;
using toast_test::pumpUntil;

namespace {

// These are the values written into the style. NaN and the infinities are not finite. kMax is the
// largest finite double, and a sum of two of them, such as padding on both sides, is infinite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

// `restyle` writes hostile values into a style. `image` decides whether the toast carries a
// picture, so the image layout path also sees the values.
struct HostileCase {
  std::string name;
  std::function<void(ToastStyle&)> restyle;
  bool image;
  bool visible = true;  // a panel is left to see
};

// Failure messages and test names show this name instead of raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// True only if all four values are finite. std::isfinite is false for NaN and for both infinities.
bool finiteRect(const QRectF& r) {
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
         std::isfinite(r.height());
}

// Combines the toast test base with one HostileCase.
class ToastHostileStyle : public toast_test::ToastTest,
                          public testing::WithParamInterface<HostileCase> {};

TEST_P(ToastHostileStyle, ToastIsShownWithinTheHost) {
  // `restyle` changes the manager's shared style, the same object that is handed to makeToast
  // below.
  ToastStyle& style = ToastManager::shared().style;
  GetParam().restyle(style);
  // The default fade lasts 0.2. A fade this short makes both fade-in and fade-out end within a few
  // pumps.
  style.fadeDuration = 0.001;
  // The host without a toast, kept for the pixel comparison below.
  const QImage bare = host.grab().toImage();
  QImage picture(40, 40, QImage::Format_RGB32);
  picture.fill(Qt::green);
  toast_test::Completions done;
  // A duration of 60 keeps the toast up through the checks, so only the press or the timer call
  // below ends it.
  makeToast(&host, "Unknown Document\nCan manually mask", 60, QPointF(200, 600), "Title",
            GetParam().image ? std::optional(picture) : std::nullopt, style, done.recorder());
  // The toast is on the presenter's active list as soon as makeToast returns, with no pumping
  // needed.
  ASSERT_EQ(active().size(), 1u);
  ToastView* toast = active().front();

  // Never larger than the host, every part at a finite place.
  EXPECT_TRUE(finiteRect(toast->frame()));
  // Both the fractional frame and the whole-pixel widget size are checked, because either could
  // escape the host.
  EXPECT_LE(toast->frame().width(), host.width());
  EXPECT_LE(toast->frame().height(), host.height());
  EXPECT_LE(toast->width(), host.width());
  EXPECT_LE(toast->height(), host.height());
  for (const ToastLabel* label : {toast->titleLabel(), toast->messageLabel()}) {
    ASSERT_TRUE(label);
    EXPECT_TRUE(finiteRect(label->frame()));
  }
  // A toast has no image view when the case passes no picture.
  if (const ToastImageView* image = toast->imageView()) {
    EXPECT_TRUE(finiteRect(image->frame()));
    EXPECT_LE(image->width(), host.width());
    EXPECT_LE(image->height(), host.height());
  }

  // Faded in and visible: the host is darker where the toast is.
  ASSERT_TRUE(pumpUntil([&] { return toast->alpha() == 1.0; }));
  const QImage shown = host.grab().toImage();
  int darker = 0;
  // Every second pixel in each direction is sampled, a quarter of the host. A sample counts when
  // its gray level fell by more than 60. The 100 samples the check needs stand for about 400 real
  // pixels.
  for (int y = 0; y < shown.height(); y += 2)
    for (int x = 0; x < shown.width(); x += 2)
      darker += qGray(shown.pixel(x, y)) + 60 < qGray(bare.pixel(x, y));
  // Only the zero-size case skips the check, since there is nothing to see.
  if (GetParam().visible) EXPECT_GT(darker, 100);

  // And it still ends.
  if (toast->width() > 0 && toast->height() > 0) {
    QTest::mousePress(toast, Qt::LeftButton, {}, toast->rect().center());
  } else {
    ToastPresenter::find(&host)->toastTimerDidFinish(toast);
  }
  ASSERT_TRUE(pumpUntil([&] { return !done.flags.empty(); }));
  // The completion runs exactly once, not once for each ending path.
  EXPECT_EQ(done.flags.size(), 1u);
}

// Each helper returns a restyle closure over its arguments, so a case reads like paddings(1e9,
// 1e9).
const auto paddings = [](double h, double v) {
  return [h, v](ToastStyle& s) {
    s.horizontalPadding = h;
    s.verticalPadding = v;
  };
};
const auto imageSize = [](double w, double h) {
  return [w, h](ToastStyle& s) { s.imageSize = QSizeF(w, h); };
};
// displayShadow is also turned on, so the layout and painting actually use the hostile shadow
// values.
const auto shadow = [](double radius, double dx, double dy, float opacity) {
  return [=](ToastStyle& s) {
    s.displayShadow = true;
    s.shadowRadius = radius;
    s.shadowOffset = QSizeF(dx, dy);
    s.shadowOpacity = opacity;
  };
};

// `visible` is false only where negative paddings cancel the content and the toast has no size.
INSTANTIATE_TEST_SUITE_P(
    Styles, ToastHostileStyle,
    testing::Values(
        HostileCase{"HugePaddings", paddings(1e9, 1e9), true},
        HostileCase{"MillionHorizontalPadding", paddings(1e6, 10), false},
        HostileCase{"LargestPaddings", paddings(kMax, kMax), true},
        // Paddings of minus the host's size leave a toast of no size.
        HostileCase{"HugeNegativePaddings", paddings(-1e9, -1e9), true, false},
        HostileCase{"NaNPaddings", paddings(kNaN, kNaN), true},
        HostileCase{"InfinitePaddings", paddings(kInf, -kInf), true},
        HostileCase{"HugeImageSize", imageSize(1e7, 1e7), true},
        HostileCase{"NaNImageSize", imageSize(kNaN, kNaN), true},
        HostileCase{"InfiniteImageSize", imageSize(kInf, -kInf), true},
        HostileCase{"NaNShadow", shadow(kNaN, kNaN, kNaN, std::nanf("")), true},
        HostileCase{"InfiniteShadow", shadow(kInf, -kInf, kInf, 1), false},
        HostileCase{"HugeShadow", shadow(1e9, 1e9, -1e9, 1), false},
        HostileCase{"NaNCornerRadius", [](ToastStyle& s) { s.cornerRadius = kNaN; }, false},
        HostileCase{"InfiniteCornerRadius", [](ToastStyle& s) { s.cornerRadius = kInf; }, false},
        HostileCase{"NaNShares",
                    [](ToastStyle& s) {
                      // Through the setter, NaN shares are stored as 0 (see the test below), which
                      // leaves the text no width or height share.
                      s.maxWidthPercentage = kNaN;
                      s.maxHeightPercentage = kNaN;
                    },
                    true}),
    [](const auto& info) { return info.param.name; });

// NaN written to a share is stored as 0; infinities clamp to the ends.
TEST(ToastStyleShares, NaNCountsAsZero) {
  // A plain style, so only the setter's clamping is seen.
  ToastStyle style;
  style.maxWidthPercentage = kNaN;
  // shadowOpacity is a float, so it takes a float NaN.
  style.shadowOpacity = std::nanf("");
  EXPECT_EQ(style.maxWidthPercentage, 0.0);
  EXPECT_EQ(style.shadowOpacity, 0.0f);
  // A positive infinity clamps to 1 and a negative one to 0, the two ends of a share.
  style.maxHeightPercentage = kInf;
  EXPECT_EQ(style.maxHeightPercentage, 1.0);
  style.maxHeightPercentage = -kInf;
  EXPECT_EQ(style.maxHeightPercentage, 0.0);
}

}  // namespace
