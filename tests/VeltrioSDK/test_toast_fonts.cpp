// Toasts under a host's fonts: whatever font a window, the application or a
// style sheet gives the host, a toast's text is drawn with the font it was
// measured with, and the masking screen's messages are shown whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>

#include "VeltrioSDK/Toast.h"
#include "toast_support.h"

using namespace veltrio;
using toast_test::pumpUntil;

namespace {

// Every message the masking screen raises, with kinds as it fills them in.
const QStringList kMessages = {
    "Document Id is missing",
    "Invalid Document Id",
    "Unknown Document\nCan manually mask",
    "Seems to be an Aadhaar document \nSuccessfully Masked",
    "Identified as PAN\nManually mask if needed",
    "Text recognition failed: Unknown error",
};

// One way a host can get a font. `apply` changes either the given window (its font or its style
// sheet) or the whole application. It runs before the window is shown, so the font is in effect
// before any toast is added.
struct HostFontCase {
  std::string name;
  std::function<void(QWidget& host)> apply;
};

// gtest prints this name in failure messages and parameter listings instead of the object's bytes.
void PrintTo(const HostFontCase& c, std::ostream* os) { *os << c.name; }

class ToastHostFont : public toast_test::ToastTest,
                      public testing::WithParamInterface<HostFontCase> {
 protected:
  // The application font is saved before the base setup runs, so TearDown can undo the cases that
  // call QApplication::setFont.
  void SetUp() override {
    savedFont_ = QApplication::font();
    ToastTest::SetUp();
  }
  void TearDown() override {
    // The style sheet is cleared before the font is restored. Cases that change the application
    // font or the application style sheet would otherwise carry over into later cases that run in
    // the same process.
    qApp->setStyleSheet(QString());
    QApplication::setFont(savedFont_);
    ToastTest::TearDown();
  }

  // The one toast show_toast puts on `screen`.
  static ToastView* toastOn(QWidget& screen, const QString& message) {
    // The count of toasts already on this screen sets the bar for the wait below. With two toasts
    // up, shown is 2 and the wait ends only when a third appears, so toasts left from earlier
    // messages are not taken for the new one. No presenter yet counts as zero.
    const auto* before = ToastPresenter::find(&screen);
    const size_t shown = before ? before->activeToasts().size() : 0;
    show_toast(&screen, message);
    // The presenter is looked up again on every poll, because find can give null (see above).
    ToastPresenter* presenter = nullptr;
    if (!pumpUntil([&] {
          presenter = ToastPresenter::find(&screen);
          return presenter && presenter->activeToasts().size() > shown;
        }))
      return nullptr;
    // The newest toast is taken as the last entry of activeToasts.
    return presenter->activeToasts().back();
  }

 private:
  // The application font as it was before the case ran. TearDown restores it.
  QFont savedFont_;
};

// Each message is shown twice, once on the fixture's host, which sets no font, and once on the
// styled window. Both toasts stay up while the label's font, its text, the fit of the text and the
// pixels are compared.
TEST_P(ToastHostFont, MessagesAreDrawnWholeWithTheMeasuredFont) {
  QWidget styled;
  styled.resize(400, 800);
  GetParam().apply(styled);
  styled.show();
  // Grabbing before the window is exposed would not show its real content.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&styled));
  // The manager's message font is the font every toast is measured with. Each label must draw with
  // exactly this font, whatever the styled window sets.
  const QFont measured = ToastManager::shared().style.messageFont;

  for (const QString& message : kMessages) {
    SCOPED_TRACE(message.toStdString());
    ToastView* plain = toastOn(host, message);
    ToastView* toast = toastOn(styled, message);
    ASSERT_TRUE(plain && toast);
    ToastLabel* label = toast->messageLabel();
    ASSERT_TRUE(label);
    // Polishing applies any style sheet now, so a style-sheet font has already reached the label
    // when textFont is read.
    label->ensurePolished();

    EXPECT_EQ(label->textFont(), measured);
    // The whole message is shown, newlines included, with nothing elided or cut off.
    EXPECT_EQ(label->shownText().toStdString(), message.toStdString());
    // Real metrics of the drawn font: the text fits the label it was given.
    const QRectF needed = QFontMetricsF(label->textFont())
                              .boundingRect(QRectF(0, 0, label->frame().width(), 1e6),
                                            Qt::AlignLeft | Qt::TextWordWrap, message);
    // The bounding rectangle wraps like the label, at the frame's width. Its height bound of 1e6
    // puts no limit on the height. The label's width is whole pixels while the measure is
    // fractional, so one pixel of slack is allowed.
    EXPECT_LE(needed.width(), label->width() + 1.0);
    EXPECT_LE(needed.height(), label->height());
    // The host font changes neither the toast's size nor its layout.
    EXPECT_EQ(toast->frame().size(), plain->frame().size());
    // Drawn exactly as on a host that sets no font.
    const QImage drawn = label->grab().toImage();
    const QImage reference = plain->messageLabel()->grab().toImage();
    // Equal images mean equal pixels, so any change of font, size or weight in drawing fails here.
    EXPECT_TRUE(drawn == reference) << "drawn differently from a plain host's toast";
  }
}

// A pixel size keeps the glyph size independent of the screen's resolution. The default argument
// lets most cases omit bold.
const auto serif = [](int pixels, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Serif"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
};

// Window fonts, the application font, window style sheets and an application style sheet each get
// a case. The last lambda turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Hosts, ToastHostFont,
    testing::Values(
        HostFontCase{"NoFont", [](QWidget&) {}},
        HostFontCase{"WindowFontSerif", [](QWidget& host) { host.setFont(serif(16)); }},
        HostFontCase{"WindowFontLargeBoldSerif",
                     [](QWidget& host) { host.setFont(serif(30, true)); }},
        HostFontCase{"ApplicationFontSerif",
                     [](QWidget&) { QApplication::setFont(serif(24, true)); }},
        HostFontCase{"StyleSheetFontSize18",
                     [](QWidget& host) { host.setStyleSheet("QWidget { font-size: 18px }"); }},
        HostFontCase{
            "StyleSheetSerif",
            [](QWidget& host) { host.setStyleSheet("QWidget { font-family: 'DejaVu Serif' }"); }},
        HostFontCase{"StyleSheetItalicBoldSerif26",
                     [](QWidget& host) {
                       // The shorthand sets style, weight, size and family in one declaration. `*`
                       // matches every widget the sheet reaches.
                       host.setStyleSheet("* { font: italic bold 26px 'DejaVu Serif' }");
                     }},
        HostFontCase{"ApplicationStyleSheetMono22",
                     [](QWidget&) {
                       // An application style sheet reaches every widget in the process, not only
                       // this window. TearDown clears it.
                       qApp->setStyleSheet(
                           "QWidget { font-size: 22px; font-family: 'DejaVu Sans Mono' }");
                     }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
