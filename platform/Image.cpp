#include "platform/Image.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <climits>
#include <cmath>

namespace veltrio {
namespace {

bool turnsByQuarter(ImageOrientation o) {
  return o == ImageOrientation::left || o == ImageOrientation::right ||
         o == ImageOrientation::leftMirrored || o == ImageOrientation::rightMirrored;
}

ImageOrientation orientationOf(QImageIOHandler::Transformations t) {
  switch (static_cast<int>(t)) {
    case QImageIOHandler::TransformationRotate180:
      return ImageOrientation::down;
    case QImageIOHandler::TransformationRotate270:
      return ImageOrientation::left;
    case QImageIOHandler::TransformationRotate90:
      return ImageOrientation::right;
    case QImageIOHandler::TransformationMirror:
      return ImageOrientation::upMirrored;
    case QImageIOHandler::TransformationFlip:
      return ImageOrientation::downMirrored;
    case QImageIOHandler::TransformationFlipAndRotate90:
      return ImageOrientation::leftMirrored;
    case QImageIOHandler::TransformationMirrorAndRotate90:
      return ImageOrientation::rightMirrored;
    default:
      return ImageOrientation::up;
  }
}

QImage rotated(const QImage& image, int degrees) {
  return image.transformed(QTransform().rotate(degrees));
}

// The stored pixels as displayed under `o`, pixel for pixel.
QImage displayedPixels(const QImage& bitmap, ImageOrientation o) {
  switch (o) {
    case ImageOrientation::up:
      return bitmap;
    case ImageOrientation::down:
      return bitmap.mirrored(true, true);
    case ImageOrientation::left:
      return rotated(bitmap, 270);
    case ImageOrientation::right:
      return rotated(bitmap, 90);
    case ImageOrientation::upMirrored:
      return bitmap.mirrored(true, false);
    case ImageOrientation::downMirrored:
      return bitmap.mirrored(false, true);
    case ImageOrientation::leftMirrored:  // transpose
      return rotated(bitmap, 90).mirrored(true, false);
    case ImageOrientation::rightMirrored:  // transverse
      return rotated(bitmap, 90).mirrored(false, true);
  }
  return bitmap;
}

bool paintable(QImage::Format f) {
  return f != QImage::Format_Invalid && f != QImage::Format_Mono && f != QImage::Format_MonoLSB &&
         f != QImage::Format_Indexed8 && f != QImage::Format_Alpha8 &&
         f != QImage::Format_Grayscale8 && f != QImage::Format_Grayscale16;
}

}  // namespace

std::optional<ImageOrientation> orientationFromExif(int exifValue) {
  switch (exifValue) {
    case 1:
      return ImageOrientation::up;
    case 3:
      return ImageOrientation::down;
    case 8:
      return ImageOrientation::left;
    case 6:
      return ImageOrientation::right;
    case 2:
      return ImageOrientation::upMirrored;
    case 4:
      return ImageOrientation::downMirrored;
    case 5:
      return ImageOrientation::leftMirrored;
    case 7:
      return ImageOrientation::rightMirrored;
    default:
      return std::nullopt;
  }
}

Image::Image(QImage bitmap, ImageOrientation orientation, double scale)
    : bitmap_(std::move(bitmap)),
      pixelSize_(bitmap_.size()),
      orientation_(orientation),
      scale_(scale) {
  const int raw = static_cast<int>(orientation_);
  if (raw < 0 || raw > 7) orientation_ = ImageOrientation::up;
  if (!std::isfinite(scale_) || scale_ <= 0) scale_ = 1.0;
}

namespace {

std::optional<Image> decode(QImageReader& reader, QString* error) {
  reader.setAutoTransform(false);
  QImage bitmap = reader.read();
  if (bitmap.isNull()) {
    if (error) *error = QStringLiteral("not an image that can be read");
    return std::nullopt;
  }
  return Image(std::move(bitmap), orientationOf(reader.transformation()));
}

}  // namespace

std::optional<Image> Image::fromFile(const QString& path, QString* error) {
  QImageReader reader(path);
  return decode(reader, error);
}

std::optional<Image> Image::fromData(const QByteArray& bytes, QString* error) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return decode(reader, error);
}

bool Image::isNull() const { return bitmap_.isNull(); }
const QImage& Image::bitmap() const { return bitmap_; }
ImageOrientation Image::orientation() const { return orientation_; }
double Image::scale() const { return scale_; }

QSizeF Image::size() const {
  const QSizeF stored(pixelSize_.width() / scale_, pixelSize_.height() / scale_);
  return turnsByQuarter(orientation_) ? stored.transposed() : stored;
}

Image Image::withoutPixels() const {
  Image described = *this;
  described.bitmap_ = QImage();
  return described;
}

Image Image::fixedOrientation() const {
  if (orientation_ == ImageOrientation::up) return *this;
  if (bitmap_.isNull()) return Image();
  const QSizeF points = size();
  if (!(points.width() < INT_MAX) || !(points.height() < INT_MAX)) return Image();
  const int width = static_cast<int>(points.width());
  const int height = static_cast<int>(points.height());
  if (width <= 0 || height <= 0) return Image();

  const QImage::Format format = bitmap_.format();
  QImage shown = displayedPixels(bitmap_, orientation_);
  if (shown.size() != QSize(width, height) || points != QSizeF(width, height)) {
    // Drawn at its size in points, fraction included, onto whole pixels.
    QImage canvas(width, height, paintable(format) ? format : QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return Image();
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), points), shown);
    painter.end();
    shown = std::move(canvas);
  }
  if (shown.format() != format) shown = shown.convertToFormat(format);
  if (shown.isNull()) return Image();
  return Image(std::move(shown));
}

QByteArray Image::jpegData() const {
  if (bitmap_.isNull()) return {};
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(100);
  if (!writer.write(bitmap_)) return {};
  return data;
}

}  // namespace veltrio
