// Toast appearance: style defaults and clamps, the layout of a toast's
// parts with exact text metrics, and the refusal of an empty toast.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QWidget>
#include <optional>
#include <ostream>
#include <string>

#include "VeltrioSDK/ToastPresenter.h"

// The printer sits at global scope, where QRectF is declared, so gtest finds it by
// argument-dependent lookup. A failing rectangle then prints as x, y, width x height instead of as
// bytes.
void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

using namespace veltrio;

namespace {

// Pins every default a new style gets. Layout cases that pass no restyle rely on these values:
// paddings of 10, a width and height share of 0.8, and a 30 x 30 image.
TEST(ToastStyle, Defaults) {
  const ToastStyle style;
  // An alpha of 204 out of 255 makes the background 80% opaque.
  EXPECT_EQ(style.backgroundColor, QColor(0, 0, 0, 204));
  EXPECT_EQ(style.activityBackgroundColor, QColor(0, 0, 0, 204));
  EXPECT_EQ(style.titleColor, QColor(Qt::white));
  EXPECT_EQ(style.messageColor, QColor(Qt::white));
  EXPECT_EQ(style.activityIndicatorColor, QColor(Qt::white));
  EXPECT_EQ(style.shadowColor, QColor(Qt::black));
  EXPECT_DOUBLE_EQ(style.maxWidthPercentage, 0.8);
  EXPECT_DOUBLE_EQ(style.maxHeightPercentage, 0.8);
  EXPECT_FLOAT_EQ(style.shadowOpacity, 0.8f);
  EXPECT_EQ(style.horizontalPadding, 10.0);
  EXPECT_EQ(style.verticalPadding, 10.0);
  EXPECT_EQ(style.cornerRadius, 10.0);
  EXPECT_TRUE(style.titleFont.bold());
  EXPECT_FALSE(style.messageFont.bold());
  EXPECT_EQ(style.titleFont.pixelSize(), 16);
  EXPECT_EQ(style.messageFont.pixelSize(), 16);
  EXPECT_EQ(style.titleAlignment, Qt::AlignLeft);
  EXPECT_EQ(style.messageAlignment, Qt::AlignLeft);
  EXPECT_EQ(style.titleNumberOfLines, 0);
  EXPECT_EQ(style.messageNumberOfLines, 0);
  EXPECT_FALSE(style.displayShadow);
  EXPECT_EQ(style.shadowRadius, 6.0);
  EXPECT_EQ(style.shadowOffset, QSizeF(4, 4));
  EXPECT_EQ(style.imageSize, QSizeF(30, 30));
  EXPECT_EQ(style.activitySize, QSizeF(100, 100));
  EXPECT_EQ(style.fadeDuration, 0.2);

  // shared() gives the same manager on every call. The two addresses compared below show it.
  const auto& manager = ToastManager::shared();
  EXPECT_EQ(&manager, &ToastManager::shared());
  EXPECT_TRUE(manager.isTapToDismissEnabled);
  EXPECT_FALSE(manager.isQueueEnabled);
  EXPECT_EQ(manager.duration, 2.0);
  EXPECT_EQ(manager.position, ToastPosition::bottom);
  // Only the order of the position values is pinned, not their numbers.
  EXPECT_LT(int(ToastPosition::top), int(ToastPosition::center));
  EXPECT_LT(int(ToastPosition::center), int(ToastPosition::bottom));
}

// `write` stores into a fresh style. The three numbers are what the two shares and the shadow
// opacity must hold afterwards; an untouched field keeps its default of 0.8.
struct ClampCase {
  std::string name;
  std::function<void(ToastStyle&)> write;
  double maxWidth, maxHeight, shadowOpacity;  // stored afterwards
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class ToastStyleClamp : public testing::TestWithParam<ClampCase> {};

// Every write, whether plain or compound, goes through clamping into [0, 1].
TEST_P(ToastStyleClamp, EveryWriteStaysWithinZeroAndOne) {
  ToastStyle style;
  GetParam().write(style);
  EXPECT_DOUBLE_EQ(style.maxWidthPercentage, GetParam().maxWidth);
  EXPECT_DOUBLE_EQ(style.maxHeightPercentage, GetParam().maxHeight);
  // The shadow opacity is a float, so the expected double is narrowed before comparing.
  EXPECT_FLOAT_EQ(style.shadowOpacity, float(GetParam().shadowOpacity));
  // A copy keeps the stored values.
  const ToastStyle copy = style;
  EXPECT_DOUBLE_EQ(copy.maxWidthPercentage, GetParam().maxWidth);
}

// The compound writes read the stored value first. Adding 0.5 to 0.8 gives 1.3, stored as 1.0.
// Multiplying 0.8 by -1 gives -0.8, stored as 0. Subtracting 0.3 from 0.8 leaves 0.5.
INSTANTIATE_TEST_SUITE_P(
    Writes, ToastStyleClamp,
    testing::Values(
        ClampCase{"WidthAboveOne", [](ToastStyle& s) { s.maxWidthPercentage = 1.5; }, 1.0, 0.8,
                  0.8},
        ClampCase{"WidthInRange", [](ToastStyle& s) { s.maxWidthPercentage = 0.25; }, 0.25, 0.8,
                  0.8},
        ClampCase{"HeightBelowZero", [](ToastStyle& s) { s.maxHeightPercentage = -3; }, 0.8, 0.0,
                  0.8},
        ClampCase{"OpacityBelowZero", [](ToastStyle& s) { s.shadowOpacity = -0.2; }, 0.8, 0.8, 0.0},
        ClampCase{"OpacityAboveOne", [](ToastStyle& s) { s.shadowOpacity = 7; }, 0.8, 0.8, 1.0},
        ClampCase{"InPlaceAddition", [](ToastStyle& s) { s.maxHeightPercentage += 0.5; }, 0.8, 1.0,
                  0.8},
        ClampCase{"InPlaceNegation", [](ToastStyle& s) { s.maxWidthPercentage *= -1; }, 0.0, 0.8,
                  0.8},
        ClampCase{"InPlaceSubtraction", [](ToastStyle& s) { s.shadowOpacity -= 0.3f; }, 0.8, 0.8,
                  0.5}),
    [](const auto& info) { return info.param.name; });

// Exact layout with every character 10 wide and every line 20 high.
struct LayoutCase {
  // Names the case in test output.
  std::string name;
  // The host's size. Together with the style's shares it sets the width and height limits.
  QSize host;
  // An empty optional means the part is not passed at all. That differs from an empty string (see
  // EmptyMessage).
  std::optional<QString> title, message;
  bool image;
  // Left empty for cases that use the default style. The test checks before calling it.
  std::function<void(ToastStyle&)> restyle;
  // Expected toast frame in host coordinates. All of them start at the origin.
  QRectF toast;
  // Expected frames relative to the content view. An empty optional means that part must not
  // exist.
  std::optional<QRectF> titleFrame, messageFrame, imageFrame;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class ToastLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ToastLayout, PartsSitWherePaddingAndLimitsPutThem) {
  const LayoutCase& c = GetParam();
  QWidget host;
  host.resize(c.host);
  ToastStyle style;
  if (c.restyle) c.restyle(style);
  // The picture is 60 x 20, yet the image frames follow the style's imageSize. The image part
  // takes its size from the style, not from the picture.
  QImage picture(60, 20, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  const auto toast = toastViewForMessage(&host, c.message, c.title,
                                         c.image ? std::optional(picture) : std::nullopt, style,
                                         FixedTextMeasure(10, 20));
  ASSERT_TRUE(toast);
  // The expected values are whole numbers. That lets the fractional frame and the integer geometry
  // be compared exactly.
  EXPECT_EQ(toast->frame(), c.toast);
  EXPECT_EQ(toast->geometry(), c.toast.toRect());
  // The content view fills the whole toast, starting at its own origin.
  EXPECT_EQ(toast->contentView()->geometry(), QRect(QPoint(), c.toast.size().toSize()));

  // An absent part yields an empty optional, so it compares equal to an expected empty frame.
  auto frameOf = [](const auto* part) {
    return part ? std::optional(part->frame()) : std::nullopt;
  };
  EXPECT_EQ(frameOf(toast->titleLabel()), c.titleFrame);
  EXPECT_EQ(frameOf(toast->messageLabel()), c.messageFrame);
  EXPECT_EQ(frameOf(toast->imageView()), c.imageFrame);

  // Title, message, image: in that order, and nothing else.
  std::vector<QObject*> parts;
  if (auto* p = toast->titleLabel()) parts.push_back(p);
  if (auto* p = toast->messageLabel()) parts.push_back(p);
  if (auto* p = toast->imageView()) parts.push_back(p);
  // Only direct children count. An extra widget, or parts in another order, makes the lists
  // differ.
  const auto children =
      toast->contentView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  EXPECT_EQ(std::vector<QObject*>(children.begin(), children.end()), parts);
}

// On a host 200 wide, a share of 0.5 leaves 100 for text. "Hello world" is 11 characters, 110
// wide, so it wraps into two lines: a label of 100 x 40 and a toast of 120 x 60.
const auto narrowShare = [](ToastStyle& s) { s.maxWidthPercentage = 0.5; };
// A limit of one line cuts forty characters, two wrapped lines of 320, down to a label of 320 x 20
// and a toast of 340 x 40.
const auto oneLine = [](ToastStyle& s) { s.messageNumberOfLines = 1; };
// With an image 40 x 60 and paddings of 20 across and 5 down, text starts at 20 + 40 + 20 = 80.
// The message sits at 5 + 20 + 5 = 30. The toast is 80 + 50 + 20 = 150 wide and 60 + 5 + 5 = 70
// high.
const auto widePadding = [](ToastStyle& s) {
  s.horizontalPadding = 20;
  s.verticalPadding = 5;
  s.imageSize = QSizeF(40, 60);
};
// Forty characters measure 400, wider than a 400 host's share of 320, so they wrap into two lines.
const QString forty(40, QLatin1Char('x'));

// Some cases traced. For ImageAndMessage the text starts at 10 + 30 + 10 = 50, the toast is 50 +
// 50 + 10 = 110 wide, and its height is the image's 30 plus 20. For EmptyMessage the label is 0 x
// 0 but the padding alone gives 20 x 20. For TitleNotCutToHeightShare the title needs 5 x 20 =
// 100, so the toast needs 120 and is cut to the host's 100. For ImageWiderThanShare the share of
// 16 is smaller than the 30-wide image, so each line holds one character: 5 lines make 100 high.
INSTANTIATE_TEST_SUITE_P(FixedMetric, ToastLayout,
                         testing::Values(
                             // Message only: 10 wider on each side, 10 taller above and below.
                             LayoutCase{"ShortMessage",
                                        {400, 800},
                                        {},
                                        "Hello",
                                        false,
                                        {},
                                        {0, 0, 70, 40},
                                        {},
                                        QRectF(10, 10, 50, 20),
                                        {}},
                             // Wraps at 400 x 0.8 = 320.
                             LayoutCase{"MessageWrapsAtWidthShare",
                                        {400, 800},
                                        {},
                                        forty,
                                        false,
                                        {},
                                        {0, 0, 340, 60},
                                        {},
                                        QRectF(10, 10, 320, 40),
                                        {}},
                             LayoutCase{"MessageWrapsAtSmallerShare",
                                        {200, 800},
                                        {},
                                        "Hello world",
                                        false,
                                        narrowShare,
                                        {0, 0, 120, 60},
                                        {},
                                        QRectF(10, 10, 100, 40),
                                        {}},
                             LayoutCase{"MessageLineLimit",
                                        {400, 800},
                                        {},
                                        forty,
                                        false,
                                        oneLine,
                                        {0, 0, 340, 40},
                                        {},
                                        QRectF(10, 10, 320, 20),
                                        {}},
                             // Five lines need 100 but 100 x 0.8 = 80 is the limit.
                             LayoutCase{"MessageCutToHeightShare",
                                        {400, 100},
                                        {},
                                        "a\nb\nc\nd\ne",
                                        false,
                                        {},
                                        {0, 0, 30, 100},
                                        {},
                                        QRectF(10, 10, 10, 80),
                                        {}},
                             LayoutCase{"EmptyMessage",
                                        {400, 800},
                                        {},
                                        "",
                                        false,
                                        {},
                                        {0, 0, 20, 20},
                                        {},
                                        QRectF(10, 10, 0, 0),
                                        {}},
                             LayoutCase{"TitleOnly",
                                        {400, 800},
                                        "Title",
                                        {},
                                        false,
                                        {},
                                        {0, 0, 70, 40},
                                        QRectF(10, 10, 50, 20),
                                        {},
                                        {}},
                             // A title is not cut to the height share; the toast is cut to
                             // the host.
                             LayoutCase{"TitleNotCutToHeightShare",
                                        {400, 100},
                                        "a\nb\nc\nd\ne",
                                        {},
                                        false,
                                        {},
                                        {0, 0, 30, 100},
                                        QRectF(10, 10, 10, 100),
                                        {},
                                        {}},
                             // Both labels take the longer width; the message sits below the title.
                             LayoutCase{"TitleAndMessage",
                                        {400, 800},
                                        "Title",
                                        "Hello world",
                                        false,
                                        {},
                                        {0, 0, 130, 70},
                                        QRectF(10, 10, 110, 20),
                                        QRectF(10, 40, 110, 20),
                                        {}},
                             LayoutCase{"ImageOnly",
                                        {400, 800},
                                        {},
                                        {},
                                        true,
                                        {},
                                        {0, 0, 50, 50},
                                        {},
                                        {},
                                        QRectF(10, 10, 30, 30)},
                             // Text right of the image; the image's height sets the toast's.
                             LayoutCase{"ImageAndMessage",
                                        {400, 800},
                                        {},
                                        "Hello",
                                        true,
                                        {},
                                        {0, 0, 110, 50},
                                        {},
                                        QRectF(50, 10, 50, 20),
                                        QRectF(10, 10, 30, 30)},
                             // The image's width comes off the width share: 320 - 30 = 290.
                             LayoutCase{"ImageNarrowsTheText",
                                        {400, 800},
                                        {},
                                        forty,
                                        true,
                                        {},
                                        {0, 0, 350, 60},
                                        {},
                                        QRectF(50, 10, 290, 40),
                                        QRectF(10, 10, 30, 30)},
                             LayoutCase{"ImageTitleAndMessage",
                                        {400, 800},
                                        "Title",
                                        "Hello world",
                                        true,
                                        {},
                                        {0, 0, 170, 70},
                                        QRectF(50, 10, 110, 20),
                                        QRectF(50, 40, 110, 20),
                                        QRectF(10, 10, 30, 30)},
                             LayoutCase{"OtherPaddingAndImageSize",
                                        {400, 800},
                                        "Title",
                                        "Hi",
                                        true,
                                        widePadding,
                                        {0, 0, 150, 70},
                                        QRectF(80, 5, 50, 20),
                                        QRectF(80, 30, 50, 20),
                                        QRectF(20, 5, 40, 60)},
                             // An image wider than the share leaves no width for text: one
                             // character a line. Image and toast are cut to the host's width.
                             LayoutCase{"ImageWiderThanShare",
                                        {20, 800},
                                        {},
                                        "Hello",
                                        true,
                                        {},
                                        {0, 0, 20, 120},
                                        {},
                                        QRectF(40, 10, 0, 100),
                                        QRectF(10, 10, 20, 30)}),
                         [](const auto& info) { return info.param.name; });

// With no message, title or image, the view builder throws a ToastError with missingParameters.
// makeToast instead only prints an error and shows nothing.
TEST(ToastLayout, NothingToShowIsRefused) {
  QWidget host;
  host.resize(400, 800);
  try {
    (void)toastViewForMessage(&host, std::nullopt, std::nullopt, std::nullopt, ToastStyle());
    // Reached only if the call above returned instead of throwing.
    FAIL() << "no error";
  } catch (const ToastError& error) {
    EXPECT_EQ(error.code, ToastError::missingParameters);
  }

  // A null image is no image.
  for (const std::optional<QImage>& image : {std::optional<QImage>(), std::optional(QImage())}) {
    // Both streams are captured to check that the refusal goes only to standard error and prints
    // exactly this line.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A refused toast must not call its completion.
    makeToast(&host, std::nullopt, 2.0, QPointF(200, 600), std::nullopt, image, ToastStyle(),
              [](bool) { ADD_FAILURE() << "completion of a toast never shown"; });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: message, title, and image cannot all be nil\n");
  }
  // Pending events are handled first, so a toast posted for later would show up in the check
  // below.
  QCoreApplication::processEvents();
  EXPECT_TRUE(host.findChildren<ToastView*>().isEmpty());
}

// A null QImage must lay out exactly like passing no image: no image view, and the same toast and
// message frames.
TEST(ToastLayout, NullImageIsNoImage) {
  QWidget host;
  host.resize(400, 800);
  const FixedTextMeasure measure(10, 20);
  const auto without =
      toastViewForMessage(&host, "Hello", std::nullopt, std::nullopt, ToastStyle(), measure);
  const auto withNull =
      toastViewForMessage(&host, "Hello", std::nullopt, QImage(), ToastStyle(), measure);
  EXPECT_FALSE(withNull->imageView());
  EXPECT_EQ(withNull->frame(), without->frame());
  EXPECT_EQ(withNull->messageLabel()->frame(), without->messageLabel()->frame());
}

// Uses the real font measure instead of the fixed one. Heights are compared with a tolerance of
// one pixel against the font's line height.
TEST(FontTextMeasure, WrapsWithinTheWidthAndStopsAtTheLineLimit) {
  const FontTextMeasure measure;
  QFont font;
  font.setPixelSize(16);
  // One line's height for a 16-pixel default font. Counts of lines below are multiples of it.
  const double line = QFontMetricsF(font).height();
  const QString words = QStringLiteral("Unknown Document can be masked by hand");

  // A line limit of 0 means no limit. In 1000 the sentence fits on one line.
  const QSizeF wide = measure.sizeThatFits(words, font, 0, QSizeF(1000, 1000));
  EXPECT_GT(wide.width(), 100);
  EXPECT_NEAR(wide.height(), line, 1.0);

  // The height limit of 10 is not applied. The text wraps within 100 and grows past two lines.
  const QSizeF narrow = measure.sizeThatFits(words, font, 0, QSizeF(100, 10));
  EXPECT_LE(narrow.width(), 100);
  EXPECT_GT(narrow.height(), 2 * line);  // not cut to the height limit

  // A line limit of 2 stops the measured height at two lines, however many lines the text needs.
  const QSizeF limited = measure.sizeThatFits(words, font, 2, QSizeF(100, 1000));
  EXPECT_NEAR(limited.height(), 2 * line, 1.0);

  // An explicit newline starts a second line. The width is then the longer line, narrower than the
  // whole sentence on one line.
  const QSizeF twoLines =
      measure.sizeThatFits("Unknown Document\nCan manually mask", font, 0, QSizeF(1000, 1000));
  EXPECT_NEAR(twoLines.height(), 2 * line, 1.0);
  EXPECT_LT(twoLines.width(), wide.width());

  // Empty text measures 0 x 0. A negative width limit, checked next, still yields a height above
  // 0.
  EXPECT_EQ(measure.sizeThatFits("", font, 0, QSizeF(100, 100)), QSizeF(0, 0));
  // A limit of no width still measures without failing.
  EXPECT_GT(measure.sizeThatFits("abc", font, 0, QSizeF(-5, 0)).height(), 0);
}

}  // namespace
