// The masking screen's image view: shows an upright bitmap scaled to fit and
// centred, the geometry the polygon editor assumes. Children (the editor)
// lie over it and get the pointer directly.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QWidget>
#include <optional>

namespace veltrio {

class ImageView : public QWidget {
  Q_OBJECT

 public:
  explicit ImageView(QWidget* parent = nullptr);

  // Shows `bitmap`, whose size in points is `size`; a null bitmap or an
  // empty size shows nothing.
  void setImage(const QImage& bitmap, QSizeF size);
  void clearImage();

  // The shown image's size in points; none when nothing is shown.
  std::optional<QSizeF> imageSize() const;
  const QImage& bitmap() const { return bitmap_; }

 signals:
  // The view's size changed from `before`.
  void resized(QSize before);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage bitmap_;
  QSizeF size_;
};

}  // namespace veltrio
