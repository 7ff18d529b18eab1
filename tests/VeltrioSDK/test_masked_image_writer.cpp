// Writing a masked image back: the file's own format, transparency on white,
// the exact mode bits and owner, atomic replacement, and refusals that leave
// the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <filesystem>

#include "VeltrioSDK/MaskedImageWriter.h"

namespace {

const QColor kGray(128, 128, 128);

bool near(QColor a, QColor b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The masked result the screen hands over: a white page with a gray band,
// in the screen's drawing format.
QImage maskedPage() {
  QImage page(80, 40, QImage::Format_ARGB32_Premultiplied);
  page.fill(Qt::white);
  QPainter(&page).fillRect(10, 10, 30, 20, kGray);
  return page;
}

class WriteBack : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // A white 80 x 40 image file in `format` (a tiny hand-made GIF for "gif").
  QString file(const QString& name, const QByteArray& format) {
    const QString path = dir.filePath(name);
    if (format == "gif") {
      // 1 x 1 white pixel; Qt reads GIF but cannot write it here.
      static const unsigned char gif[] = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,   1, 0, 0x80, 0,
                                          0,   0xff, 0xff, 0xff, 0,   0,   0, ',', 0, 0, 0,    0,
                                          1,   0,    1,    0,    0,   2,   2, 'D', 1, 0, ';'};
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(reinterpret_cast<const char*>(gif), sizeof gif);
      return path;
    }
    QImage white(80, 40, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_TRUE(white.save(path, format.constData()));
    return path;
  }

  static std::optional<std::string> write(const QString& path, const QImage& image) {
    return veltrio::writeMaskedImage(QFile::encodeName(path).toStdString(), image);
  }

  QTemporaryDir dir;
};

struct FormatCase {
  std::string name;
  QByteArray format;
  QString file;
  int tolerance;  // lossy formats come back close, not equal
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class WriteBackFormats : public WriteBack, public testing::WithParamInterface<FormatCase> {};

TEST_P(WriteBackFormats, StayInTheirOwnFormat) {
  const FormatCase& c = GetParam();
  const QString path = file(c.file, c.format);
  ASSERT_EQ(write(path, maskedPage()), std::nullopt);
  EXPECT_EQ(veltrio::storedImageFormat(QFile::encodeName(path).toStdString()), c.format);
  QImage out(path);
  ASSERT_EQ(out.size(), QSize(80, 40));
  EXPECT_TRUE(near(out.pixelColor(25, 20), kGray, c.tolerance));
  EXPECT_TRUE(near(out.pixelColor(60, 20), Qt::white, c.tolerance));
}

INSTANTIATE_TEST_SUITE_P(Formats, WriteBackFormats,
                         testing::Values(FormatCase{"Png", "png", "card.png", 0},
                                         FormatCase{"Bmp", "bmp", "card.bmp", 0},
                                         FormatCase{"Jpeg", "jpeg", "card.jpg", 3},
                                         // The name does not decide: the content does.
                                         FormatCase{"PngNamedJpg", "png", "misnamed.jpg", 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(WriteBack, JpegAtFullQuality) {
  QImage noisy(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) noisy.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, 90));
  std::string error;
  const QByteArray best = veltrio::encodeImage(noisy, "jpeg", &error);
  QByteArray lower;
  QBuffer buffer(&lower);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(95);
  ASSERT_TRUE(writer.write(noisy));
  EXPECT_GT(best.size(), lower.size());
}

TEST_F(WriteBack, UnwritableFormatIsRefused) {
  if (QImageWriter::supportedImageFormats().contains("gif")) GTEST_SKIP() << "Qt writes GIF here";
  const QString path = file("card.gif", "gif");
  ASSERT_EQ(veltrio::storedImageFormat(QFile::encodeName(path).toStdString()), "gif");
  const QByteArray before = bytesOf(path);
  QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
  one.fill(kGray);
  auto error = write(path, one);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "GIF images cannot be written back");
  EXPECT_EQ(bytesOf(path), before);
}

struct AlphaCase {
  std::string name;
  QColor background;  // the page's colour, alpha included
  QColor ink;         // a mark drawn on it
  QColor paper;       // what the background must read as
  QColor mark;        // and the mark
};

void PrintTo(const AlphaCase& c, std::ostream* os) { *os << c.name; }

class WriteBackAlpha : public WriteBack, public testing::WithParamInterface<AlphaCase> {};

TEST_P(WriteBackAlpha, TransparencyLandsOnWhite) {
  const AlphaCase& c = GetParam();
  const QString path = file("alpha.png", "png");
  QImage page(80, 40, QImage::Format_ARGB32);
  page.fill(c.background);
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) page.setPixelColor(x, y, c.ink);
  // As the screen paints it: premultiplied, the gray fill on top.
  page = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter(&page).fillRect(40, 10, 20, 20, kGray);
  ASSERT_EQ(write(path, page), std::nullopt);
  QImage out(path);
  EXPECT_FALSE(out.hasAlphaChannel());
  EXPECT_TRUE(near(out.pixelColor(70, 35), c.paper)) << out.pixelColor(70, 35).name().toStdString();
  EXPECT_TRUE(near(out.pixelColor(10, 10), c.mark)) << out.pixelColor(10, 10).name().toStdString();
  EXPECT_TRUE(near(out.pixelColor(50, 20), kGray));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, WriteBackAlpha,
    testing::Values(AlphaCase{"TransparentWithBlackText", QColor(0, 0, 0, 0), Qt::black, Qt::white,
                              Qt::black},
                    AlphaCase{"HalfTransparentWhite", QColor(255, 255, 255, 128),
                              QColor(255, 255, 255, 128), Qt::white, Qt::white},
                    AlphaCase{"HalfTransparentBlack", QColor(0, 0, 0, 128), QColor(0, 0, 0, 128),
                              QColor(127, 127, 127), QColor(127, 127, 127)}),
    [](const auto& info) { return info.param.name; });

struct ModeCase {
  std::string name;
  mode_t mode;
  bool otherOwner;  // chowned to nobody first (needs root)
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class WriteBackModes : public WriteBack, public testing::WithParamInterface<ModeCase> {};

TEST_P(WriteBackModes, KeepExactModeAndOwner) {
  const ModeCase& c = GetParam();
  const bool root = ::geteuid() == 0;
  if (c.otherOwner && !root) GTEST_SKIP() << "changing owners needs root";
  const QString path = file("mode.png", "png");
  const QByteArray name = QFile::encodeName(path);
  if (c.otherOwner) {
    ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
  struct stat before {};
  ASSERT_EQ(::stat(name.constData(), &before), 0);
  const QByteArray old = bytesOf(path);

  auto error = write(path, maskedPage());
  struct stat after {};
  ASSERT_EQ(::stat(name.constData(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, c.mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (!root && !(c.mode & S_IWUSR)) {
    // A file its owner may not write is not replaced behind their back.
    EXPECT_TRUE(error);
    EXPECT_EQ(bytesOf(path), old);
    return;
  }
  ASSERT_EQ(error, std::nullopt);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten in place
  EXPECT_TRUE(near(QImage(path).pixelColor(25, 20), kGray, 0));
}

INSTANTIATE_TEST_SUITE_P(Modes, WriteBackModes,
                         testing::Values(ModeCase{"ReadOnly0444", 0444, false},
                                         ModeCase{"OwnerOnly0400", 0400, false},
                                         ModeCase{"Group0640", 0640, false},
                                         ModeCase{"Executable0555", 0555, false},
                                         ModeCase{"OtherOwner0640", 0640, true},
                                         ModeCase{"OtherOwnerReadOnly0444", 0444, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(WriteBack, OtherHardLinksKeepTheOldContent) {
  const QString path = file("linked.png", "png");
  const QString other = dir.filePath("other-name.png");
  std::filesystem::create_hard_link(path.toStdString(), other.toStdString());
  const QByteArray old = bytesOf(path);
  ASSERT_EQ(write(path, maskedPage()), std::nullopt);
  EXPECT_EQ(bytesOf(other), old);
  EXPECT_NE(bytesOf(path), old);
}

struct RefusalCase {
  std::string name;
  std::string reason;  // the start of the reason given
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class WriteBackRefusals : public WriteBack, public testing::WithParamInterface<RefusalCase> {};

TEST_P(WriteBackRefusals, LeaveEverythingAsItWas) {
  const RefusalCase& c = GetParam();
  namespace fs = std::filesystem;
  const QString target = file("target.png", "png");
  const QByteArray before = bytesOf(target);
  QString path = dir.filePath("subject.png");
  if (c.name == "SymbolicLink") {
    fs::create_symlink(target.toStdString(), path.toStdString());
  } else if (c.name == "Folder") {
    fs::create_directory(path.toStdString());
  } else if (c.name == "Missing") {
    path = dir.filePath("missing.png");
  } else if (c.name == "ReadOnlyFolder") {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any folder";
    path = target;
    fs::permissions(dir.path().toStdString(), fs::perms::owner_read | fs::perms::owner_exec);
  } else if (c.name == "NotAnImage") {
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image\n");
  }
  auto error = write(path, maskedPage());
  fs::permissions(dir.path().toStdString(), fs::perms::owner_all);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind(c.reason, 0), 0u) << *error;
  EXPECT_EQ(bytesOf(target), before);
  if (c.name == "SymbolicLink") {
    EXPECT_TRUE(fs::is_symlink(path.toStdString()));
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, WriteBackRefusals,
                         testing::Values(RefusalCase{"SymbolicLink", "it is a symbolic link"},
                                         RefusalCase{"Folder", "it is not a regular file"},
                                         RefusalCase{"Missing", "it cannot be examined"},
                                         RefusalCase{"ReadOnlyFolder", "it cannot be written"},
                                         RefusalCase{"NotAnImage",
                                                     "its image format cannot be told"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
