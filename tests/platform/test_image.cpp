// Images: the upright redraw of every tag, sizes in points, loading with the
// EXIF orientation read but not applied, JPEG encoding, and decoding that
// tells damaged and oversized files apart from other failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/scans_jpeg.h"
#include "platform/Image.h"

namespace veltrio {
namespace {

using Grid = std::vector<std::vector<QRgb>>;

// Six distinct opaque colors, so that every pixel of the 3 x 2 test bitmap can be told apart after
// a redraw.
constexpr QRgb a = 0xff100000, b = 0xff200000, c = 0xff300000;
constexpr QRgb d = 0xff000040, e = 0xff000050, f = 0xff000060;

// Rows of the grid are y and columns are x. The width comes from the first row, so the grid must
// not be empty.
QImage bitmapOf(const Grid& grid, QImage::Format format = QImage::Format_ARGB32) {
  QImage image(static_cast<int>(grid[0].size()), static_cast<int>(grid.size()), format);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, grid[y][x]);
  return image;
}

// The inverse of bitmapOf, so pixel results can be compared as whole grids.
Grid gridOf(const QImage& image) {
  Grid grid(image.height(), std::vector<QRgb>(image.width()));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) grid[y][x] = image.pixel(x, y);
  return grid;
}

struct TagCase {
  std::string name;
  ImageOrientation tag;
  Grid shown;  // the 3x2 bitmap {{a b c}, {d e f}} as displayed under the tag
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

// Three pixels wide and two high: the bitmap as stored, before any tag is applied.
const Grid stored = {{a, b, c}, {d, e, f}};

class FixedOrientation : public testing::TestWithParam<TagCase> {};

// Every tag must give an up image at scale 1, with the same size in points and in ARGB32, whose
// pixels match the displayed grid.
TEST_P(FixedOrientation, RedrawsThePixelsAsDisplayed) {
  const Image image(bitmapOf(stored), GetParam().tag);
  const Image upright = image.fixedOrientation();
  ASSERT_FALSE(upright.isNull());
  EXPECT_EQ(gridOf(upright.bitmap()), GetParam().shown);
  EXPECT_EQ(upright.orientation(), ImageOrientation::up);
  EXPECT_EQ(upright.scale(), 1.0);
  EXPECT_EQ(upright.size(), image.size());
  EXPECT_EQ(upright.bitmap().format(), QImage::Format_ARGB32);
}

// For "right", for example, the displayed image is 2 wide and 3 high. Its top row {d, a} is the
// stored left column read from bottom to top.
INSTANTIATE_TEST_SUITE_P(
    EveryTag, FixedOrientation,
    testing::Values(
        TagCase{"up", ImageOrientation::up, stored},
        TagCase{"down", ImageOrientation::down, {{f, e, d}, {c, b, a}}},
        TagCase{"left", ImageOrientation::left, {{c, f}, {b, e}, {a, d}}},
        TagCase{"right", ImageOrientation::right, {{d, a}, {e, b}, {f, c}}},
        TagCase{"upMirrored", ImageOrientation::upMirrored, {{c, b, a}, {f, e, d}}},
        TagCase{"downMirrored", ImageOrientation::downMirrored, {{d, e, f}, {a, b, c}}},
        TagCase{"leftMirrored", ImageOrientation::leftMirrored, {{a, d}, {b, e}, {c, f}}},
        TagCase{"rightMirrored", ImageOrientation::rightMirrored, {{f, c}, {e, b}, {d, a}}}),
    [](const testing::TestParamInfo<TagCase>& info) { return info.param.name; });

TEST(FixedOrientationRules, UpGivesTheSameImageBack) {
  const Image image(bitmapOf(stored), ImageOrientation::up, 2.0);
  const Image same = image.fixedOrientation();
  // An up image is handed back sharing the same pixel buffer, with no redraw, and it keeps its
  // scale of 2.
  EXPECT_EQ(same.bitmap().constBits(), image.bitmap().constBits());
  EXPECT_EQ(same.scale(), 2.0);
}

TEST(FixedOrientationRules, QuarterTurnOfAPhotoSwapsTheSides) {
  QImage photo(4032, 3024, QImage::Format_RGB32);
  photo.fill(Qt::white);
  photo.setPixel(0, 0, qRgb(255, 0, 0));
  const Image upright = Image(photo, ImageOrientation::right).fixedOrientation();
  // A 4032 x 3024 photo tagged right becomes 3024 x 4032, and the stored pixel at (0, 0) lands at
  // (3023, 0).
  EXPECT_EQ(upright.bitmap().size(), QSize(3024, 4032));
  EXPECT_EQ(upright.bitmap().pixel(3023, 0), qRgb(255, 0, 0));  // top left turns to top right
}

TEST(FixedOrientationRules, ScaleTwoKeepsThePointSizeAtScaleOne) {
  QImage bitmap(8, 6, QImage::Format_RGB32);
  bitmap.fill(qRgb(0, 0, 200));
  const Image image(bitmap, ImageOrientation::left, 2.0);
  // 8 x 6 pixels at scale 2 is 4 x 3 points. The left tag swaps the sides to 3 x 4, and the redraw
  // at scale 1 is 3 x 4 pixels, so the stored pixels are halved.
  EXPECT_EQ(image.size(), QSizeF(3, 4));
  const Image upright = image.fixedOrientation();
  EXPECT_EQ(upright.bitmap().size(), QSize(3, 4));
  EXPECT_EQ(upright.scale(), 1.0);
  EXPECT_EQ(upright.size(), QSizeF(3, 4));
  EXPECT_EQ(upright.bitmap().pixel(1, 2), qRgb(0, 0, 200));
}

TEST(FixedOrientationRules, FractionalSizeIsCutToWholePixels) {
  QImage bitmap(5, 3, QImage::Format_ARGB32);
  bitmap.fill(qRgb(0, 120, 0));
  // 5 x 3 pixels at scale 2 is 2.5 x 1.5 points. The fractions are cut, so the result is 2 x 1
  // pixels.
  const Image image(bitmap, ImageOrientation::down, 2.0);  // 2.5 x 1.5 points
  const Image upright = image.fixedOrientation();
  EXPECT_EQ(upright.bitmap().size(), QSize(2, 1));
  EXPECT_EQ(upright.bitmap().pixel(0, 0), qRgb(0, 120, 0));
}

TEST(FixedOrientationRules, NoResultWithoutPixelsOrBelowOnePixel) {
  EXPECT_TRUE(Image(QImage(), ImageOrientation::down).fixedOrientation().isNull());
  QImage dot(1, 1, QImage::Format_RGB32);
  dot.fill(Qt::black);
  // A 1 x 1 pixel at scale 4 measures 0.25 points, which is below one whole pixel, so no upright
  // image is made.
  EXPECT_TRUE(Image(dot, ImageOrientation::right, 4.0).fixedOrientation().isNull());
}

TEST(FixedOrientationRules, KeepsAPixelFormatQPainterCannotDrawInto) {
  QImage gray(4, 2, QImage::Format_Grayscale8);
  gray.fill(90);
  // Grayscale8 is kept rather than converted. Its 4 x 2 pixels at scale 2 are 2 x 1 points, and
  // turned right they become 1 x 2.
  const Image upright = Image(gray, ImageOrientation::right, 2.0).fixedOrientation();
  EXPECT_EQ(upright.bitmap().format(), QImage::Format_Grayscale8);
  EXPECT_EQ(upright.bitmap().size(), QSize(1, 2));
  EXPECT_EQ(qGray(upright.bitmap().pixel(0, 1)), 90);
}

TEST(ImageValues, SizeInPointsAndFallbacks) {
  QImage bitmap(300, 200, QImage::Format_RGB32);
  // 300 x 200 pixels at scale 2 is 150 x 100 points. rightMirrored swaps the sides to 100 x 150,
  // while downMirrored keeps them.
  EXPECT_EQ(Image(bitmap, ImageOrientation::rightMirrored, 2.0).size(), QSizeF(100, 150));
  EXPECT_EQ(Image(bitmap, ImageOrientation::downMirrored, 2.0).size(), QSizeF(150, 100));
  // A scale of 0 falls back to 1, and a tag value of 9, outside the listed ones, falls back to up.
  EXPECT_EQ(Image(bitmap, ImageOrientation::up, 0.0).scale(), 1.0);
  EXPECT_EQ(Image(bitmap, static_cast<ImageOrientation>(9)).orientation(), ImageOrientation::up);
  EXPECT_TRUE(Image().isNull());
  EXPECT_TRUE(Image().size().isEmpty());
  EXPECT_TRUE(Image().jpegData().isEmpty());
}

TEST(ImageValues, WithoutPixelsStillMeasures) {
  const Image image(QImage(300, 200, QImage::Format_RGB32), ImageOrientation::left, 2.0);
  // withoutPixels keeps the size, orientation and scale but no pixels. A redraw or a JPEG of it
  // therefore gives nothing.
  const Image described = image.withoutPixels();
  EXPECT_TRUE(described.isNull());
  EXPECT_EQ(described.size(), QSizeF(100, 150));
  EXPECT_EQ(described.orientation(), ImageOrientation::left);
  EXPECT_EQ(described.scale(), 2.0);
  EXPECT_TRUE(described.fixedOrientation().isNull());
  EXPECT_TRUE(described.jpegData().isEmpty());
  EXPECT_FALSE(image.isNull());  // the original keeps its pixels
}

TEST(ImageValues, JpegDataDecodesToTheStoredPixels) {
  QImage bitmap(40, 20, QImage::Format_RGB32);
  bitmap.fill(qRgb(200, 30, 30));
  // jpegData encodes the stored pixels without applying the tag, so the left tag still decodes at
  // 40 x 20. The tolerance of 3 allows for JPEG loss.
  const QByteArray jpeg = Image(bitmap, ImageOrientation::left).jpegData();
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(jpeg, "JPEG"));
  EXPECT_EQ(decoded.size(), QSize(40, 20));
  const QRgb p = decoded.pixel(20, 10);
  EXPECT_NEAR(qRed(p), 200, 3);
  EXPECT_NEAR(qGreen(p), 30, 3);
}

// A JPEG with an EXIF block holding only the orientation value.
QByteArray jpegWithExifOrientation(const QImage& image, int exifValue) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(100);
  EXPECT_TRUE(writer.write(image));
  const char exif[] = {'\xff', '\xe1',
                       0,      34,  // APP1, length
                       'E',    'x',
                       'i',    'f',
                       0,      0,
                       'M',    'M',
                       0,      42,
                       0,      0,
                       0,      8,  // big-endian TIFF header, first IFD at 8
                       0,      1,  // one entry
                       0x01,   0x12,
                       0,      3,
                       0,      0,
                       0,      1,  // orientation, SHORT, count 1
                       0,      static_cast<char>(exifValue),
                       0,      0,
                       0,      0,
                       0,      0};  // no next IFD
  // Offset 2 lies just after the two-byte start-of-image marker that begins every JPEG, which is
  // where the APP1 segment is inserted.
  jpeg.insert(2, QByteArray(exif, sizeof exif));
  return jpeg;
}

struct ExifCase {
  std::string name;
  int exifValue;
  ImageOrientation tag;
};

void PrintTo(const ExifCase& c, std::ostream* os) { *os << c.name; }

class FromFileExif : public testing::TestWithParam<ExifCase> {};

TEST_P(FromFileExif, ReadsTheTagAndDisplaysAsQtDoes) {
  QImage picture(24, 16, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) picture.setPixel(x, y, qRgb(0, 0, 0));  // dark top-left corner
  QTemporaryDir dir;
  const QString path = dir.filePath("photo.jpg");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(jpegWithExifOrientation(picture, GetParam().exifValue));
  file.close();

  const std::optional<Image> image = Image::fromFile(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->orientation(), GetParam().tag);
  EXPECT_EQ(image->bitmap().size(), QSize(24, 16));  // stored, not turned

  QImageReader displayed(path);
  displayed.setAutoTransform(true);
  // Qt's reader with auto-transform gives the displayed picture. It is converted to the bitmap's
  // format so that the two images compare pixel for pixel.
  const QImage shown = displayed.read().convertToFormat(image->bitmap().format());
  // The size in points is the displayed size, while the bitmap stays as stored. The upright redraw
  // must equal what Qt shows for the same file.
  EXPECT_EQ(image->size(), QSizeF(shown.size()));
  EXPECT_EQ(image->fixedOrientation().bitmap(), shown);
}

INSTANTIATE_TEST_SUITE_P(
    EveryValue, FromFileExif,
    testing::Values(ExifCase{"up", 1, ImageOrientation::up},
                    ExifCase{"upMirrored", 2, ImageOrientation::upMirrored},
                    ExifCase{"down", 3, ImageOrientation::down},
                    ExifCase{"downMirrored", 4, ImageOrientation::downMirrored},
                    ExifCase{"leftMirrored", 5, ImageOrientation::leftMirrored},
                    ExifCase{"right", 6, ImageOrientation::right},
                    ExifCase{"rightMirrored", 7, ImageOrientation::rightMirrored},
                    ExifCase{"left", 8, ImageOrientation::left}),
    [](const testing::TestParamInfo<ExifCase>& info) { return info.param.name; });

TEST(FromFile, NothingForAMissingFileOrOneThatIsNoImage) {
  QTemporaryDir dir;
  EXPECT_FALSE(Image::fromFile(dir.filePath("missing.jpg")));
  const QString text = dir.filePath("notes.jpg");
  QFile file(text);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  EXPECT_FALSE(Image::fromFile(text));
  // A directory path gives no image, as a missing file or a non-image file does.
  EXPECT_FALSE(Image::fromFile(dir.path()));
}

// A photo-like picture whose encoded form is tens of kilobytes.
QImage speckled(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  quint32 state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const int v = int(state >> 24);
      picture.setPixel(x, y, qRgb(v, (x * 255) / width, (y * 255) / height));
    }
  return picture;
}

// The writer's result is not checked, so a failed encoding returns whatever bytes were written,
// possibly none.
QByteArray encoded(const QImage& image, const char* format, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return bytes;
}

// Windows bitmap header announcing `width` x `height` at 24 bits, no pixels.
QByteArray bitmapHeader(qint32 width, qint32 height) {
  // 54 bytes are the 14-byte file header and the 40-byte info header, with fields written
  // little-endian. Fields not written, such as compression, stay zero, and no pixel bytes follow.
  QByteArray h(54, '\0');
  const auto put = [&h](int at, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) h[at + i] = char((value >> (8 * i)) & 0xff);
  };
  h[0] = 'B';
  h[1] = 'M';
  put(2, 54, 4);   // file size (as small as it is)
  put(10, 54, 4);  // pixel data offset
  put(14, 40, 4);  // info header size
  put(18, quint32(width), 4);
  put(22, quint32(height), 4);
  put(26, 1, 2);   // planes
  put(28, 24, 2);  // bits per pixel
  return h;
}

struct DecodeCase {
  const char* name;
  // A function pointer, so the bytes are built when the test runs and not when the cases are
  // listed.
  QByteArray (*bytes)();
  const char* reason;  // nullptr: decodes
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

const char* const kDamaged = "the image file is damaged (truncated or corrupt)";
const char* const kNotImage = "not an image that can be read";
const char* const kTooManyScans = "the image file is damaged (a JPEG of over 100 scans)";

const QByteArray& cardJpeg() {
  // The 400 x 300 JPEG is encoded once and shared by every case that uses it.
  static const QByteArray jpeg = encoded(speckled(400, 300), "jpeg");
  return jpeg;
}

class FromData : public testing::TestWithParam<DecodeCase> {};

TEST_P(FromData, DecodesOrGivesTheReason) {
  QString error = "untouched";
  const std::optional<Image> image = Image::fromData(GetParam().bytes(), &error);
  if (GetParam().reason == nullptr) {
    ASSERT_TRUE(image) << error.toStdString();
    EXPECT_FALSE(image->isNull());
    // On success the error string must stay as the caller left it.
    EXPECT_EQ(error, "untouched");
  } else {
    EXPECT_FALSE(image);
    EXPECT_EQ(error.toStdString(), GetParam().reason);
  }
}

// Bytes after a JPEG's end are ignored, while a file cut anywhere, even by only its last two
// bytes, is damaged. 100 scans decode and 101 do not. 8193 x 8193 is 67125249 pixels, just over
// 67108864, which is 8192 x 8192.
INSTANTIATE_TEST_SUITE_P(
    Bytes, FromData,
    testing::Values(
        DecodeCase{"CompleteJpeg", [] { return cardJpeg(); }, nullptr},
        DecodeCase{"JpegWithBytesAfterItsEnd", [] { return cardJpeg() + QByteArray(300, 'x'); },
                   nullptr},
        DecodeCase{"ProgressiveJpeg", [] { return encoded(speckled(400, 300), "jpeg", true); },
                   nullptr},
        DecodeCase{"JpegOfTheMostScansAllowed", [] { return veltrio_test::jpegOfScans(100); },
                   nullptr},
        DecodeCase{"JpegOfOneScanTooMany", [] { return veltrio_test::jpegOfScans(101); },
                   kTooManyScans},
        DecodeCase{"JpegOfHundredsOfScans",
                   [] { return veltrio_test::jpegOfScans(veltrio_test::kMostScans); },
                   kTooManyScans},
        DecodeCase{"JpegCutShort", [] { return cardJpeg().left(20000); }, kDamaged},
        DecodeCase{"JpegCutBeforeItsEndMarker", [] { return cardJpeg().chopped(2); }, kDamaged},
        DecodeCase{"JpegCutInItsHeader", [] { return cardJpeg().left(200); }, kDamaged},
        DecodeCase{"ProgressiveJpegCutShort",
                   [] { return encoded(speckled(400, 300), "jpeg", true).left(20000); }, kDamaged},
        DecodeCase{"PngCutShort", [] { return encoded(speckled(400, 300), "png").left(20000); },
                   kDamaged},
        DecodeCase{"Text", [] { return QByteArray("not a picture"); }, kNotImage},
        DecodeCase{"Nothing", [] { return QByteArray(); }, kNotImage},
        DecodeCase{"BitmapOverTheRecognizersPixels", [] { return bitmapHeader(8193, 8193); },
                   "the image is too large (over 67108864 pixels)"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Qt's own limit (128 MB) stops near 33.5 million pixels; photos of 48 and
// 50 MP decode, as the recognizer reads them.
TEST(FromData, DecodesAPhotoOverQtsDefaultLimit) {
  QImage large(7000, 5000, QImage::Format_RGB32);
  large.fill(Qt::white);
  const QByteArray jpeg = encoded(large, "jpeg");
  // Releasing the source before decoding means only one 7000 x 5000 bitmap, about 140 MB at four
  // bytes a pixel, is held at a time.
  large = QImage();
  QString error;
  const std::optional<Image> image = Image::fromData(jpeg, &error);
  ASSERT_TRUE(image) << error.toStdString();
  EXPECT_EQ(image->bitmap().size(), QSize(7000, 5000));
}

struct ReadingCase {
  const char* name;
  QByteArray (*bytes)();  // a 400 x 300 picture
  qint64 maxPixels;
  QSize stored;   // pixels decoded
  QSizeF points;  // size in points: the picture's own, as displayed
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

class FromDataForReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(FromDataForReading, DecodesSmallerKeepingTheSizeInPoints) {
  const ReadingCase& c = GetParam();
  QString error;
  const std::optional<Image> image = Image::fromDataForReading(c.bytes(), c.maxPixels, &error);
  ASSERT_TRUE(image) << error.toStdString();
  EXPECT_EQ(image->bitmap().size(), c.stored);
  EXPECT_EQ(image->size(), c.points);
  // The scale is pixels per point: a stored width of 200 for a picture 400 points wide gives 0.5.
  EXPECT_DOUBLE_EQ(image->scale(), double(c.stored.width()) / 400);
}

// 400 x 300 is exactly 120000 pixels, so a limit of 119999 halves the picture to 200 x 150. A
// limit of 10000 needs a quarter (100 x 75 = 7500). A limit of 1 stops at an eighth: 300 / 8 =
// 37.5 is cut to 37, and at scale 0.125 that is 296 points. A PNG is never reduced, and the turned
// JPEG is reduced as stored but measured as displayed.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FromDataForReading,
    testing::Values(
        ReadingCase{
            "JpegWithinTheLimit", [] { return cardJpeg(); }, 120000, {400, 300}, {400, 300}},
        ReadingCase{
            "JpegJustOverIsHalved", [] { return cardJpeg(); }, 119999, {200, 150}, {400, 300}},
        ReadingCase{"JpegQuartered", [] { return cardJpeg(); }, 10000, {100, 75}, {400, 300}},
        ReadingCase{"JpegAnEighthAtMost", [] { return cardJpeg(); }, 1, {50, 37}, {400, 296}},
        ReadingCase{"NoLimit", [] { return cardJpeg(); }, 0, {400, 300}, {400, 300}},
        ReadingCase{"PngIsNotReduced",
                    [] { return encoded(speckled(400, 300), "png"); },
                    10000,
                    {400, 300},
                    {400, 300}},
        ReadingCase{"TurnedJpegHalvedAsStored",
                    [] { return jpegWithExifOrientation(speckled(400, 300), 6); },
                    119999,
                    {200, 150},
                    {300, 400}}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return info.param.name; });

TEST(FromDataForReading, RefusesAsFromDataDoes) {
  QString error;
  // The reduced decoder refuses a damaged or oversized picture with the same reasons as fromData.
  EXPECT_FALSE(Image::fromDataForReading(cardJpeg().left(20000), 10000, &error));
  EXPECT_EQ(error.toStdString(), kDamaged);
  EXPECT_FALSE(Image::fromDataForReading(bitmapHeader(8193, 8193), 10000, &error));
  EXPECT_EQ(error.toStdString(), "the image is too large (over 67108864 pixels)");
}

TEST(FromFile, RefusesWhatIsNotARegularFileAtOnce) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("pipe.jpg");
  // A FIFO with no writer would block a plain open. It must be refused as not a regular file
  // before any open.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QString error;
  EXPECT_FALSE(Image::fromFile(fifo, &error));  // no writer: a blocking open would hang here
  EXPECT_EQ(error, "not a regular file");
  EXPECT_FALSE(Image::fromFile(dir.path(), &error));
  EXPECT_EQ(error, "not a regular file");
  EXPECT_FALSE(Image::fromFile(dir.filePath("missing.jpg"), &error));
  // A missing path gets past the regular-file check and fails at the open, with the system's
  // reason after this prefix.
  EXPECT_TRUE(error.startsWith("cannot open the image file: ")) << error.toStdString();
}

TEST(FromFile, GivesTheReasonOfADamagedFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("cut.jpg");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(cardJpeg().left(20000));
  file.close();
  QString error;
  EXPECT_FALSE(Image::fromFile(path, &error));
  EXPECT_EQ(error.toStdString(), kDamaged);
}

// A PNG carries no EXIF tag, so it loads up, at scale 1, with its size in points equal to its
// pixels.
TEST(FromFile, PngWithoutTagIsUp) {
  QTemporaryDir dir;
  const QString path = dir.filePath("plain.png");
  QImage picture(5, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(path));
  const std::optional<Image> image = Image::fromFile(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->orientation(), ImageOrientation::up);
  EXPECT_EQ(image->size(), QSizeF(5, 4));
  EXPECT_EQ(image->scale(), 1.0);
}

// Transparency is laid on white as a viewer shows it; opaque images pass
// unchanged.
TEST(OnWhite, LaysTransparencyOnWhite) {
  QImage inked(2, 1, QImage::Format_ARGB32);
  inked.setPixel(0, 0, qRgba(0, 0, 0, 0));
  inked.setPixel(1, 0, qRgba(0, 0, 0, 255));
  inked.setDevicePixelRatio(2);
  // onWhite keeps the device pixel ratio of 2 and drops the alpha channel. A fully transparent
  // pixel becomes white, and an opaque black pixel stays black.
  const QImage shown = onWhite(inked);
  EXPECT_FALSE(shown.hasAlphaChannel());
  EXPECT_EQ(shown.size(), inked.size());
  EXPECT_EQ(shown.devicePixelRatio(), 2);
  EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(shown.pixel(1, 0), qRgb(0, 0, 0));

  QImage opaque(3, 3, QImage::Format_RGB32);
  opaque.fill(Qt::black);
  // An opaque image comes back as the same image, shown by its equal cache key, and a null image
  // stays null.
  EXPECT_EQ(onWhite(opaque).cacheKey(), opaque.cacheKey());
  EXPECT_TRUE(onWhite(QImage()).isNull());
}

}  // namespace
}  // namespace veltrio
