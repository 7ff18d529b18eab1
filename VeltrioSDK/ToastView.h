// The widgets a toast is made of: the toast itself (a rounded, faded panel
// placed by its centre), its text labels and its image. Frames are kept
// exactly as laid out; the widget geometry is their rounding.
#pragma once

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QGraphicsEffect;
class QTextLayout;

namespace veltrio {

struct ToastStyle;
class ToastEffect;

// Sets the widget's geometry to the rounding of `frame`. Non-finite
// coordinates count as 0; coordinates beyond the widget size limit are
// held at it.
void setWidgetFrame(QWidget* widget, const QRectF& frame);

// A text label: wraps within its width, stops at its line limit (0: none)
// or its height, and cuts the last shown line with an ellipsis when text
// is left over. Text shorter than the frame sits in its vertical middle.
// It is drawn with the font it was made with, whatever font the host's
// window or style sheets give the widget, so that it matches its measure.
class ToastLabel : public QWidget {
  Q_OBJECT
 public:
  ToastLabel(const QString& text, const QFont& font, Qt::Alignment alignment, int numberOfLines,
             const QColor& color, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  // The font the text is measured and drawn with.
  const QFont& textFont() const { return font_; }
  int numberOfLines() const { return numberOfLines_; }
  Qt::Alignment alignment() const { return alignment_; }
  const QColor& color() const { return color_; }
  const QRectF& frame() const { return frame_; }
  void setFrame(const QRectF& frame);
  // The text as drawn in the frame: equal to text() unless lines were left
  // out or the last shown line was cut with an ellipsis.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Lines;
  // Lays the text out in the frame; the lines that fit and whether text is
  // left after them.
  Lines layOut(QTextLayout& layout) const;
  double wrapWidth() const;

  QString text_;
  QFont font_;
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
// time ran out or it was deleted. Held by every toast, also when empty.
struct ToastCompletionWrapper {
  std::function<void(bool)> completion;
};

// One toast. Its parts are children of a rounded background panel that
// fills it. One graphics effect on the toast fades it (alpha) and, when the
// style asks, casts its shadow; the toast takes presses where its panel is
// drawn. Assistive technology sees it as an alert message whose name is
// its title (the message when it has none) and whose description is its
// message.
class ToastView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
 public:
  explicit ToastView(const ToastStyle& style, QWidget* parent = nullptr);
  ~ToastView() override;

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

  // Opacity of the whole toast, shadow included: 0...1.
  double alpha() const;
  void setAlpha(double alpha);
  // The one effect that fades the toast and casts its shadow.
  QGraphicsEffect* effect() const;

  // What the presenter keeps with the toast.
  QPointer<QTimer> timer;               // one-shot dismissal timer, started after the fade-in
  QPointer<QPropertyAnimation> fading;  // the running fade, in or out
  ToastCompletionWrapper completion;
  std::optional<double> duration;  // while it waits in a queue
  std::optional<QPointF> point;    // while it waits in a queue
  bool hiding = false;             // its fade-out has started
  bool hidingFromTap = false;      // a press started the fade-out

 signals:
  // Sent first thing in the destructor, while the toast is still whole.
  void destroying(veltrio::ToastView* toast);

 private:
  QRectF frame_;
  QWidget* content_;
  ToastEffect* effect_;
};

}  // namespace veltrio
