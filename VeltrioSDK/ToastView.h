// The widgets a toast is made of: the toast itself (a rounded, faded panel
// placed by its centre), its text labels and its image. Frames are kept
// exactly as laid out; the widget geometry is their rounding.
#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;

namespace veltrio {

struct ToastStyle;

// Sets the widget's geometry to the rounding of `frame`.
void setWidgetFrame(QWidget* widget, const QRectF& frame);

// A text label: wraps within its width, stops at its line limit (0: none)
// or its height, and cuts the last shown line with an ellipsis when text
// is left over. Text shorter than the frame sits in its vertical middle.
class ToastLabel : public QWidget {
  Q_OBJECT
 public:
  ToastLabel(const QString& text, const QFont& font, Qt::Alignment alignment, int numberOfLines,
             const QColor& color, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  int numberOfLines() const { return numberOfLines_; }
  Qt::Alignment alignment() const { return alignment_; }
  const QColor& color() const { return color_; }
  const QRectF& frame() const { return frame_; }
  void setFrame(const QRectF& frame);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  Qt::Alignment alignment_;
  int numberOfLines_;
  QColor color_;
  QRectF frame_;
};

// An image drawn whole, scaled to fit its frame and centred in it.
class ToastImageView : public QWidget {
  Q_OBJECT
 public:
  explicit ToastImageView(const QImage& image, QWidget* parent = nullptr);
  const QImage& image() const { return image_; }
  const QRectF& frame() const { return frame_; }
  void setFrame(const QRectF& frame);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  QRectF frame_;
};

// Called once when a toast ends: true when a press ended it, false when its
// time ran out. Held by every toast, also when empty.
struct ToastCompletionWrapper {
  std::function<void(bool)> completion;
};

// One toast. Its parts are children of a rounded background panel that
// fills it; the panel fades (alpha) and, when the style asks, the toast
// casts a shadow of it.
class ToastView : public QWidget {
  Q_OBJECT
 public:
  explicit ToastView(const ToastStyle& style, QWidget* parent = nullptr);

  const QRectF& frame() const { return frame_; }
  void setFrame(const QRectF& frame);
  // Moves the frame so that its centre is `center`.
  void setCenter(const QPointF& center);

  // The panel that holds the title label, the message label and the image
  // view, added in that order.
  QWidget* contentView() const { return content_; }
  ToastLabel* titleLabel() const;
  ToastLabel* messageLabel() const;
  ToastImageView* imageView() const;

  double alpha() const;
  void setAlpha(double alpha);
  // The effect that fades the toast (its `opacity` is the alpha).
  QGraphicsOpacityEffect* fadeEffect() const { return fade_; }

  // What the presenter keeps with the toast.
  QPointer<QTimer> timer;               // one-shot dismissal timer, started after the fade-in
  QPointer<QPropertyAnimation> fading;  // the running fade, in or out
  ToastCompletionWrapper completion;
  std::optional<double> duration;  // while it waits in a queue
  std::optional<QPointF> point;    // while it waits in a queue
  bool hiding = false;             // its fade-out has started

 private:
  QRectF frame_;
  QWidget* content_;
  QGraphicsOpacityEffect* fade_;
};

}  // namespace veltrio
