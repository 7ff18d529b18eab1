// A photo as the front end sees it: stored pixels, the orientation tag that
// says how to display them, and the scale from pixels to points. Copies are
// cheap (the pixels are shared); nothing here changes an image in place.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>
#include <string>

namespace veltrio {

// Display orientation of stored pixels, with the raw values hosts use.
enum class ImageOrientation : int {
  up = 0,
  down = 1,
  left = 2,
  right = 3,
  upMirrored = 4,
  downMirrored = 5,
  leftMirrored = 6,
  rightMirrored = 7
};

// The tag for an EXIF orientation value (1 to 8); nothing for other values.
std::optional<ImageOrientation> orientationFromExif(int exifValue);

class Image {
 public:
  Image() = default;  // the null image

  // Pixels shown with `orientation`; a tag outside the eight counts as up,
  // a scale that is not a positive finite number as 1.
  explicit Image(QImage bitmap, ImageOrientation orientation = ImageOrientation::up,
                 double scale = 1.0);

  // The image in a file, its EXIF orientation read into the tag but not
  // applied to the pixels. Nothing for a file that does not open, is not a
  // regular file (never waited on), or whose bytes fromData() refuses, with a
  // one-line reason in `error` when given. Bytes that no decoder knows by
  // their content are tried as the format the file's suffix names.
  static std::optional<Image> fromFile(const QString& path, QString* error = nullptr);

  // The same for a path given as the system's raw bytes, so that a name that
  // is not UTF-8 still opens.
  static std::optional<Image> fromLocalPath(const std::string& path, QString* error = nullptr);

  // The same for the encoded bytes of a file read earlier. Refused, with its
  // reason: bytes no decoder knows ("not an image that can be read"), an
  // image over 2^26 pixels, data its decoder cannot finish or a JPEG cut
  // short ("the image file is damaged (truncated or corrupt)"), and a JPEG of
  // more than 100 scans, before any is decoded ("the image file is damaged (a
  // JPEG of over 100 scans)").
  static std::optional<Image> fromData(const QByteArray& bytes, QString* error = nullptr);

  // The same, decoded smaller when the stored pixels exceed `maxPixels` and
  // the decoder scales while decoding (JPEG): by 1/2, 1/4 or 1/8, the least
  // that fits (1/8 at most), with the scale set so that the size in points
  // stays the stored pixel size. Other images come back as fromData() gives
  // them; the refusals are the same, judged on the full size.
  static std::optional<Image> fromDataForReading(const QByteArray& bytes, qint64 maxPixels,
                                                 QString* error = nullptr);

  // True when there are no pixels.
  bool isNull() const;

  // The stored pixels, as in the file.
  const QImage& bitmap() const;

  ImageOrientation orientation() const;
  double scale() const;

  // Display size in points: stored pixel size over the scale, width and height
  // swapped for the four tags that turn by a quarter (left, right and their
  // mirrored forms).
  QSizeF size() const;

  // The same size, tag and scale without the pixels (a null image that still
  // measures), for holders that only need the size between uses.
  Image withoutPixels() const;

  // The pixels redrawn as displayed: floor(width) x floor(height) pixels of
  // the size in points, scale 1, tag up, the stored pixel format. An `up`
  // image comes back as it is (same pixels, same scale). A null image when
  // the redraw cannot be made (no pixels, a size beyond the integer range or
  // below one pixel).
  Image fixedOrientation() const;

  // The stored pixels as JPEG at quality 100; empty for a null image or when
  // encoding fails.
  QByteArray jpegData() const;

 private:
  QImage bitmap_;
  QSize pixelSize_{0, 0};  // kept when the pixels are let go
  ImageOrientation orientation_ = ImageOrientation::up;
  double scale_ = 1.0;
};

// `image` drawn over opaque white at the same size and pixel ratio, as a
// viewer shows it; an image without an alpha channel comes back as it is, and
// a null image when the drawing cannot be made.
QImage onWhite(const QImage& image);

}  // namespace veltrio
