/*
 * Implements the widgets a toast is drawn with. A ToastView owns a ToastPanel that fills it and
 * paints the rounded background, plus one ToastEffect that fades the whole toast and casts its
 * shadow. Its title and message labels are found among the panel's direct children by the object
 * names "title" and "message", and its image view by type. Each label lays its text out again on
 * every paint and on each shownText call, so what is drawn and what shownText reports always come
 * from the same layout. The first toast built installs an accessibility factory that presents
 * toasts as alert messages.
 */
#include "VeltrioSDK/ToastView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "VeltrioSDK/ToastStyle.h"

namespace veltrio {

namespace {

// Clamping to the widget size limit before qRound keeps the int conversion from overflowing: 1e12
// becomes QWIDGETSIZE_MAX.
int pixel(double value) {
  if (!std::isfinite(value)) return 0;
  return qRound(std::clamp(value, -double(QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX)));
}

double finite(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace

// Each edge is rounded on its own and the size is their difference, so frames that touch still
// touch once rounded. Left 0.4 and width 10.2 give left 0, right round(10.6) = 11 and width 11. A
// negative extent gives size 0.
void setWidgetFrame(QWidget* widget, const QRectF& frame) {
  const int left = pixel(frame.left()), top = pixel(frame.top());
  const int right = pixel(frame.left() + frame.width());
  const int bottom = pixel(frame.top() + frame.height());
  widget->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

namespace {

// The rounded background every part of a toast sits on.
class ToastPanel : public QWidget {
 public:
  ToastPanel(const QColor& color, double radius, QWidget* parent)
      : QWidget(parent), color_(color), radius_(std::max(0.0, finite(radius))) {
    // Presses pass through the panel to the toast beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }

 private:
  QColor color_;
  double radius_;
};

// Toasts are alert messages to assistive technology.
QAccessibleInterface* toastAccessible(const QString&, QObject* object) {
  if (auto* toast = qobject_cast<ToastView*>(object))
    return new QAccessibleWidget(toast, QAccessible::AlertMessage);
  return nullptr;
}

}  // namespace

// Fades the toast and, with a shadow, draws the shadow under it: one
// effect, so that the toast is drawn exactly at its geometry.
class ToastEffect : public QGraphicsDropShadowEffect {
 public:
  ToastEffect(const ToastStyle& style, QObject* parent) : QGraphicsDropShadowEffect(parent) {
    // The blur radius is twice the style's shadow radius: the default 6 gives 12.
    const double blur = 2 * std::max(0.0, finite(style.shadowRadius));
    const QPointF offset(finite(style.shadowOffset.width()), finite(style.shadowOffset.height()));
    // A shadow of no blur right under the toast is no shadow.
    shadow_ = style.displayShadow && (blur > 0 || !offset.isNull());
    if (shadow_) {
      QColor color = style.shadowColor;
      // The opacity scales the colour's own alpha: opaque black at 0.8 gives alpha 0.8.
      color.setAlphaF(color.alphaF() * std::clamp(float(style.shadowOpacity), 0.0f, 1.0f));
      setColor(color);
      setBlurRadius(blur);
      setOffset(offset);
    } else {
      // With no shadow the base draw is never called; a zero blur and offset keep the effect from
      // adding a margin to its bounds.
      setBlurRadius(0);
      setOffset(0, 0);
    }
  }

  double opacity() const { return opacity_; }
  void setOpacity(double opacity) {
    // NaN or infinity hides the toast. An unchanged value returns before update(), so no repaint
    // is scheduled.
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.0;
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
  }

 protected:
  void draw(QPainter* painter) override {
    if (opacity_ <= 0) return;
    if (shadow_) {
      painter->save();
      // The base class draws the shadow and the source together, so lowering the painter's opacity
      // fades both at once.
      painter->setOpacity(painter->opacity() * opacity_);
      QGraphicsDropShadowEffect::draw(painter);
      painter->restore();
      return;
    }
    // A fully opaque toast is drawn straight from its source, with no offscreen pixmap.
    if (opacity_ >= 1) {
      drawSource(painter);
      return;
    }
    QPoint offset;
    // The pixmap is in device coordinates, so it is drawn with the identity transform at the
    // device offset it came with.
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset);
    if (pixmap.isNull()) return;
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * opacity_);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

 private:
  bool shadow_;
  double opacity_ = 1.0;
};

struct ToastLabel::Lines {
  int shown = 0;      // lines that fit
  bool cut = false;   // text is left after them
  double height = 0;  // of the lines that fit
};

ToastLabel::ToastLabel(const QString& text, const QFont& font, Qt::Alignment alignment,
                       int numberOfLines, const QColor& color, QWidget* parent)
    : QWidget(parent),
      text_(text),
      font_(font),
      alignment_(alignment),
      numberOfLines_(numberOfLines),
      color_(color) {
  setFont(font);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToastLabel::setFrame(const QRectF& frame) {
  frame_ = frame;
  setWidgetFrame(this, frame);
}

// The laid-out width: the frame's exact width, which the widget's whole
// pixels may round down.
double ToastLabel::wrapWidth() const {
  // A frame width that is zero, negative or non-finite falls back to the widget's width.
  const double exact = finite(frame_.width());
  return exact > 0 ? std::min(exact, double(QWIDGETSIZE_MAX)) : width();
}

ToastLabel::Lines ToastLabel::layOut(QTextLayout& layout) const {
  QString lines = text_;
  // Turning '\n' into line separators keeps the text one paragraph while still forcing those
  // breaks.
  lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
  layout.setText(lines);
  layout.setFont(font_);
  QTextOption option(alignment_ & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);

  const double width = wrapWidth();
  // The taller of the widget and the frame bounds the lines, so rounding down cannot drop a line
  // that fits the frame.
  const double height = std::max(double(this->height()), finite(frame_.height()));
  Lines fit;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const bool overLimit = numberOfLines_ > 0 && fit.shown == numberOfLines_;
    if (overLimit || (fit.shown > 0 && fit.height + line.height() > height + 0.5)) {
      fit.cut = true;
      break;
    }
    line.setPosition(QPointF(0, fit.height));
    fit.height += line.height();
    ++fit.shown;
  }
  layout.endLayout();
  return fit;
}

QString ToastLabel::shownText() const {
  if (text_.isEmpty() || wrapWidth() <= 0) return {};
  QTextLayout layout;
  const Lines fit = layOut(layout);
  QString shown;
  for (int i = 0; i < fit.shown; ++i) {
    const QTextLine line = layout.lineAt(i);
    if (fit.cut && i == fit.shown - 1) {
      // The last shown line stands for all the text left from its start. Newlines are flattened to
      // spaces, and the text is elided to the wrap width so that it ends in an ellipsis.
      QString rest = text_.mid(line.textStart());
      rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
      shown += QFontMetricsF(font_).elidedText(rest, Qt::ElideRight, wrapWidth());
    } else {
      shown += text_.mid(line.textStart(), line.textLength());
    }
  }
  return shown;
}

void ToastLabel::paintEvent(QPaintEvent*) {
  if (text_.isEmpty() || width() <= 0 || height() <= 0) return;
  QTextLayout layout;
  const Lines fit = layOut(layout);

  QPainter painter(this);
  painter.setPen(color_);
  // This centres the text vertically: a height of 60 and text 38 high give top 11. Text taller
  // than the label starts at 0.
  const double top = std::max(0.0, (height() - fit.height) / 2);
  for (int i = 0; i < fit.shown; ++i) {
    const QTextLine line = layout.lineAt(i);
    if (fit.cut && i == fit.shown - 1) {
      QString rest = text_.mid(line.textStart());
      rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
      painter.setFont(font_);
      const QString elided = QFontMetricsF(font_).elidedText(rest, Qt::ElideRight, wrapWidth());
      painter.drawText(QRectF(0, top + line.y(), wrapWidth(), line.height()),
                       int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, elided);
    } else {
      // Uncut lines keep their laid-out positions, shifted down by the centring offset.
      line.draw(&painter, QPointF(0, top));
    }
  }
}

ToastImageView::ToastImageView(const QImage& image, QWidget* parent)
    : QWidget(parent), image_(image) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToastImageView::setFrame(const QRectF& frame) {
  frame_ = frame;
  setWidgetFrame(this, frame);
}

void ToastImageView::paintEvent(QPaintEvent*) {
  if (image_.isNull() || width() <= 0 || height() <= 0) return;
  QSizeF size = image_.size();
  // The image keeps its aspect ratio: a 60x30 image in a 30x30 view is drawn 30x15, centred at y
  // 7.5.
  size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
  QRectF target(QPointF(), size);
  target.moveCenter(QRectF(rect()).center());
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image_);
}

ToastView::ToastView(const ToastStyle& style, QWidget* parent)
    : QWidget(parent),
      content_(new ToastPanel(style.backgroundColor, style.cornerRadius, this)),
      effect_(new ToastEffect(style, this)) {
  // A function-local static installs the factory once per process, on the first toast built.
  static const bool accessible = (QAccessible::installFactory(toastAccessible), true);
  (void)accessible;
  // The widget takes ownership of the effect.
  setGraphicsEffect(effect_);
}

// The signal is sent before any member is torn down, so listeners can still read the toast's
// state.
ToastView::~ToastView() { emit destroying(this); }

void ToastView::setFrame(const QRectF& frame) {
  frame_ = frame;
  setWidgetFrame(this, frame);
  // The panel follows the toast's rounded geometry, in its own coordinates.
  content_->setGeometry(rect());
}

void ToastView::setCenter(const QPointF& center) {
  // Only the position changes; the exact size of the frame is kept.
  QRectF moved = frame_;
  moved.moveCenter(center);
  setFrame(moved);
}

ToastLabel* ToastView::titleLabel() const {
  return content_->findChild<ToastLabel*>(QStringLiteral("title"), Qt::FindDirectChildrenOnly);
}

ToastLabel* ToastView::messageLabel() const {
  return content_->findChild<ToastLabel*>(QStringLiteral("message"), Qt::FindDirectChildrenOnly);
}

ToastImageView* ToastView::imageView() const {
  // An empty name matches any object, so the first direct child of this type is returned.
  return content_->findChild<ToastImageView*>(QString(), Qt::FindDirectChildrenOnly);
}

double ToastView::alpha() const { return effect_->opacity(); }

void ToastView::setAlpha(double alpha) { effect_->setOpacity(alpha); }

QGraphicsEffect* ToastView::effect() const { return effect_; }

}  // namespace veltrio
