#include "VeltrioSDK/ToastView.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>

#include "VeltrioSDK/ToastStyle.h"

namespace veltrio {

void setWidgetFrame(QWidget* widget, const QRectF& frame) {
  const int left = qRound(frame.left()), top = qRound(frame.top());
  widget->setGeometry(left, top, std::max(0, qRound(frame.right()) - left),
                      std::max(0, qRound(frame.bottom()) - top));
}

namespace {

// The rounded background every part of a toast sits on.
class ToastPanel : public QWidget {
 public:
  ToastPanel(const QColor& color, double radius, QWidget* parent)
      : QWidget(parent), color_(color), radius_(radius) {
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

}  // namespace

ToastLabel::ToastLabel(const QString& text, const QFont& font, Qt::Alignment alignment,
                       int numberOfLines, const QColor& color, QWidget* parent)
    : QWidget(parent),
      text_(text),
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

void ToastLabel::paintEvent(QPaintEvent*) {
  if (text_.isEmpty() || width() <= 0 || height() <= 0) return;
  QString lines = text_;
  lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(lines, font());
  QTextOption option(alignment_ & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);

  // Lines that fit the height and the line limit; the last one is cut when
  // text is left after it.
  layout.beginLayout();
  double y = 0;
  int shown = 0;
  bool cut = false;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width());
    const bool overLimit = numberOfLines_ > 0 && shown == numberOfLines_;
    if (overLimit || (shown > 0 && y + line.height() > height() + 0.5)) {
      cut = true;
      break;
    }
    line.setPosition(QPointF(0, y));
    y += line.height();
    ++shown;
  }
  layout.endLayout();

  QPainter painter(this);
  painter.setPen(color_);
  const double top = std::max(0.0, (height() - y) / 2);
  for (int i = 0; i < shown; ++i) {
    const QTextLine line = layout.lineAt(i);
    if (cut && i == shown - 1) {
      QString rest = text_.mid(line.textStart());
      rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
      const QString elided = QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, width());
      painter.drawText(QRectF(0, top + line.y(), width(), line.height()),
                       int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, elided);
    } else {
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
      fade_(new QGraphicsOpacityEffect(content_)) {
  content_->setGraphicsEffect(fade_);
  if (style.displayShadow) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    QColor color = style.shadowColor;
    color.setAlphaF(color.alphaF() * style.shadowOpacity);
    shadow->setColor(color);
    shadow->setBlurRadius(2 * style.shadowRadius);
    shadow->setOffset(style.shadowOffset.width(), style.shadowOffset.height());
    setGraphicsEffect(shadow);
  }
}

void ToastView::setFrame(const QRectF& frame) {
  frame_ = frame;
  setWidgetFrame(this, frame);
  content_->setGeometry(rect());
}

void ToastView::setCenter(const QPointF& center) {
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
  return content_->findChild<ToastImageView*>(QString(), Qt::FindDirectChildrenOnly);
}

double ToastView::alpha() const { return fade_->opacity(); }

void ToastView::setAlpha(double alpha) { fade_->setOpacity(alpha); }

}  // namespace veltrio
