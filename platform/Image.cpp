#include "platform/Image.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>

#include "platform/LocalFile.h"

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

// Decoding admits whatever the recognizer reads: 2^26 pixels, at up to 8 bytes
// a pixel (16-bit channels). Qt's own default stops at 128 MB.
constexpr qint64 kMaxPixels = qint64(1) << 26;
constexpr int kAllocationLimitMb = 512;

const char* const kNotAnImage = "not an image that can be read";
const char* const kDamaged = "the image file is damaged (truncated or corrupt)";
const char* const kTooLarge = "the image is too large (over 67108864 pixels)";
const char* const kTooManyScans = "the image file is damaged (a JPEG of over 100 scans)";

bool isRestart(unsigned char marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Every scan costs the decoder a pass over the whole image, and a scan can
// take a dozen bytes, so a small file of thousands of scans costs many
// seconds. No encoder writes anywhere near this many: libjpeg's standard
// progression writes 10 scans for colour (6 grey, 18 CMYK), one per
// component when sequential, and tuned progressions stay around 20.
constexpr int kMaxJpegScans = 100;

enum class JpegWalk { complete, cutShort, tooManyScans };

// Whether JPEG data reaches its end-of-image marker, and within kMaxJpegScans
// scans: segments are skipped by their lengths, the coded data of each scan
// up to the next marker. The decoder fills data cut short with grey and says
// so only in a warning.
JpegWalk walkJpeg(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 2;  // after the start marker
  int scans = 0;
  while (true) {
    while (i < n && p[i] != 0xFF) ++i;  // stray bytes, as the decoder skips them
    while (i < n && p[i] == 0xFF) ++i;  // fill bytes
    if (i >= n) return JpegWalk::cutShort;
    const unsigned char marker = p[i++];
    if (marker == 0xD9) return JpegWalk::complete;
    if (marker == 0x01 || marker == 0xD8 || isRestart(marker)) continue;  // no length
    if (n - i < 2) return JpegWalk::cutShort;
    const int length = (p[i] << 8) | p[i + 1];
    if (length < 2 || n - i < length) return JpegWalk::cutShort;
    i += length;
    if (marker != 0xDA) continue;
    if (++scans > kMaxJpegScans) return JpegWalk::tooManyScans;
    // Coded data: 0xFF is followed by 0 (a data byte), a restart or a marker.
    for (;; ++i) {
      if (n - i < 2) return JpegWalk::cutShort;
      if (p[i] == 0xFF && p[i + 1] != 0 && p[i + 1] != 0xFF && !isRestart(p[i + 1])) break;
    }
  }
}

std::optional<Image> refuse(QString* error, const char* reason) {
  if (error) *error = QString::fromLatin1(reason);
  return std::nullopt;
}

// The power-of-two reduction (2, 4 or 8) that brings `size` within
// `maxPixels`, 8 when none does; 1 when it is within already.
int reductionFor(const QSize& size, qint64 maxPixels) {
  if (maxPixels <= 0 || qint64(size.width()) * size.height() <= maxPixels) return 1;
  int divisor = 2;
  while (divisor < 8 && qint64(size.width() / divisor) * (size.height() / divisor) > maxPixels) {
    divisor *= 2;
  }
  return divisor;
}

std::optional<Image> decode(const QByteArray& bytes, QString* error, const QByteArray& formatHint,
                            qint64 maxPixels = 0) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader byContent(&buffer);
  QImageReader byHint;
  QImageReader* reader = &byContent;
  QByteArray format = byContent.format();  // from the content; empty when no decoder knows it
  if (format.isEmpty() && !formatHint.isEmpty()) {
    // A format without a signature of its own, named by the file's suffix.
    buffer.seek(0);
    byHint.setDevice(&buffer);
    byHint.setFormat(formatHint);
    byHint.setDecideFormatFromContent(false);
    if (byHint.canRead()) {
      reader = &byHint;
      format = formatHint;
    }
  }
  if (format.isEmpty()) return refuse(error, kNotAnImage);
  reader->setAutoTransform(false);
  reader->setAllocationLimit(kAllocationLimitMb);
  const QSize announced = reader->size();
  if (announced.isValid() && qint64(announced.width()) * announced.height() > kMaxPixels)
    return refuse(error, kTooLarge);
  if (format == "jpeg") {
    switch (walkJpeg(bytes)) {
      case JpegWalk::complete:
        break;
      case JpegWalk::cutShort:
        return refuse(error, kDamaged);
      case JpegWalk::tooManyScans:
        return refuse(error, kTooManyScans);
    }
  }
  // Decoded at a fraction libjpeg reaches while decoding (other decoders
  // would decode in full and then scale).
  const int divisor =
      format == "jpeg" && announced.isValid() ? reductionFor(announced, maxPixels) : 1;
  if (divisor > 1) {
    reader->setScaledSize(
        QSize(std::max(1, announced.width() / divisor), std::max(1, announced.height() / divisor)));
  }
  QImage bitmap = reader->read();
  // A decoder that knows the format but cannot finish it met damaged data.
  if (bitmap.isNull()) return refuse(error, kDamaged);
  if (qint64(bitmap.width()) * bitmap.height() > kMaxPixels) return refuse(error, kTooLarge);
  return Image(std::move(bitmap), orientationOf(reader->transformation()), 1.0 / divisor);
}

}  // namespace

std::optional<Image> Image::fromData(const QByteArray& bytes, QString* error) {
  return decode(bytes, error, QByteArray());
}

std::optional<Image> Image::fromDataForReading(const QByteArray& bytes, qint64 maxPixels,
                                               QString* error) {
  return decode(bytes, error, QByteArray(), maxPixels);
}

std::optional<Image> Image::fromFile(const QString& path, QString* error) {
  return fromLocalPath(QFile::encodeName(path).toStdString(), error);
}

std::optional<Image> Image::fromLocalPath(const std::string& path, QString* error) {
  const LocalFile file = readLocalFile(path, std::numeric_limits<qint64>::max());
  switch (file.outcome) {
    case LocalFile::Outcome::read:
      break;
    case LocalFile::Outcome::notOpened:
      if (error)
        *error = QStringLiteral("cannot open the image file: ") + qt_error_string(file.error);
      return std::nullopt;
    case LocalFile::Outcome::notRegular:
    case LocalFile::Outcome::tooLarge:
      return refuse(error, "not a regular file");
    case LocalFile::Outcome::notRead:
      if (error) *error = QStringLiteral("cannot read the image file: ") + file.readError;
      return std::nullopt;
  }
  // The suffix names a format in ASCII; the rest of the name may be any bytes.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  const QByteArray suffix =
      dot == std::string::npos ? QByteArray() : QByteArray::fromStdString(name.substr(dot + 1));
  return decode(file.bytes, error, suffix.toLower());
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

QImage onWhite(const QImage& image) {
  if (image.isNull() || !image.hasAlphaChannel()) return image;
  QImage source = image;
  source.setDevicePixelRatio(1);
  QImage out(image.size(), QImage::Format_RGB32);
  if (out.isNull()) return {};
  out.fill(Qt::white);
  QPainter painter(&out);
  if (!painter.isActive()) return {};
  painter.drawImage(QPoint(0, 0), source);
  painter.end();
  out.setDevicePixelRatio(image.devicePixelRatio());
  return out;
}

}  // namespace veltrio
