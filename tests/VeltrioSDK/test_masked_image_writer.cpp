// Writing a masked image back: the file's own format, transparency on white,
// the exact mode bits and owner, atomic replacement, refusals that leave the
// file as it was, and each step of the write-back driven through its seam:
// a folder swapped, a file changed before the replacement, a kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <filesystem>
#include <set>

#include "VeltrioSDK/AiDocument.h"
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

// The names in a folder.
std::set<std::string> namesIn(const QString& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString()))
    names.insert(entry.path().filename().string());
  return names;
}

using veltrio::WriteBackStep;

std::string stepName(WriteBackStep step) {
  switch (step) {
    case WriteBackStep::folderOpened:
      return "FolderOpened";
    case WriteBackStep::fileExamined:
      return "FileExamined";
    case WriteBackStep::encoded:
      return "Encoded";
    case WriteBackStep::temporaryMade:
      return "TemporaryMade";
    case WriteBackStep::dataDurable:
      return "DataDurable";
    case WriteBackStep::replaced:
      return "Replaced";
  }
  return "Unknown";
}

}  // namespace

namespace veltrio {
void PrintTo(WriteBackStep step, std::ostream* os) { *os << stepName(step); }
}  // namespace veltrio

namespace {

const WriteBackStep kSteps[] = {WriteBackStep::folderOpened, WriteBackStep::fileExamined,
                                WriteBackStep::encoded,      WriteBackStep::temporaryMade,
                                WriteBackStep::dataDurable,  WriteBackStep::replaced};

class WriteBack : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  void TearDown() override { veltrio::setWriteBackSeam({}); }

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

INSTANTIATE_TEST_SUITE_P(
    Paths, WriteBackRefusals,
    testing::Values(RefusalCase{"SymbolicLink", "it is a symbolic link"},
                    RefusalCase{"Folder", "it is not a regular file"},
                    RefusalCase{"Missing", "it cannot be examined"},
                    RefusalCase{"ReadOnlyFolder", "its folder cannot be written"},
                    RefusalCase{"NotAnImage", "its image format cannot be told"}),
    [](const auto& info) { return info.param.name; });

// The stamp of the file at `path` as a document reading it would keep it.
veltrio::FileStamp stampOf(const QString& path) {
  return veltrio::fileStampOf(QFile::encodeName(path).toStdString()).value_or(veltrio::FileStamp{});
}

// A folder `d` that is a link to `one`, each of `one` and `two` holding its
// own card.png; the write-back is given d/card.png as read through `one`.
class WriteBackSwappedFolder : public WriteBack,
                               public testing::WithParamInterface<std::optional<WriteBackStep>> {
 protected:
  void SetUp() override {
    WriteBack::SetUp();
    ASSERT_TRUE(QDir(dir.path()).mkpath("one"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("two"));
    file("one/card.png", "png");
    QImage red(80, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("two/card.png"), "png"));
    std::filesystem::create_directory_symlink("one", dir.filePath("d").toStdString());
  }
  // Points d at `two`, in one rename.
  void swap() {
    std::filesystem::create_directory_symlink("two", dir.filePath("d.new").toStdString());
    std::filesystem::rename(dir.filePath("d.new").toStdString(), dir.filePath("d").toStdString());
  }
};

TEST_P(WriteBackSwappedFolder, WritesOnlyWhereTheFileWasRead) {
  const std::optional<WriteBackStep> at = GetParam();
  const QString one = dir.filePath("one/card.png"), two = dir.filePath("two/card.png");
  const QByteArray oneBefore = bytesOf(one), twoBefore = bytesOf(two);
  const veltrio::FileStamp read = stampOf(dir.filePath("d/card.png"));
  if (!at) swap();  // between the read and the write-back
  int swaps = 0;
  veltrio::setWriteBackSeam({[&](WriteBackStep step) {
                               if (step != at) return;
                               swap();
                               ++swaps;
                             },
                             false});
  const auto error = veltrio::writeMaskedImage(
      QFile::encodeName(dir.filePath("d/card.png")).toStdString(), maskedPage(), &read);

  EXPECT_EQ(swaps, at ? 1 : 0);
  EXPECT_EQ(bytesOf(two), twoBefore);
  EXPECT_EQ(namesIn(dir.filePath("one")), std::set<std::string>{"card.png"});
  EXPECT_EQ(namesIn(dir.filePath("two")), std::set<std::string>{"card.png"});
  if (!at) {
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "it changed since it was read");
    EXPECT_EQ(bytesOf(one), oneBefore);
    return;
  }
  // Once open, the folder is the one read from, whatever d names later.
  ASSERT_EQ(error, std::nullopt) << *error;
  EXPECT_TRUE(near(QImage(one).pixelColor(25, 20), kGray, 0));
}

INSTANTIATE_TEST_SUITE_P(Steps, WriteBackSwappedFolder,
                         testing::Values(std::nullopt, WriteBackStep::folderOpened,
                                         WriteBackStep::fileExamined, WriteBackStep::encoded,
                                         WriteBackStep::temporaryMade, WriteBackStep::dataDurable),
                         [](const auto& info) {
                           return info.param ? stepName(*info.param) : std::string("BeforeStart");
                         });

enum class Change { rewritten, rewrittenSameSize, replaced, linked, removed };

struct ChangeCase {
  std::string name;
  Change change;
  bool namedTemporary;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class WriteBackChangedBeforeReplacing : public WriteBack,
                                        public testing::WithParamInterface<ChangeCase> {};

// Another program writes the file after the new one is synced and before it
// replaces the old: the other program's content stays, and nothing of ours.
TEST_P(WriteBackChangedBeforeReplacing, KeepsTheOtherChange) {
  const ChangeCase& c = GetParam();
  const QString path = file("card.png", "png");
  const std::string name = QFile::encodeName(path).toStdString();
  const veltrio::FileStamp read = stampOf(path);
  QImage red(80, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  auto change = [&] {
    switch (c.change) {
      case Change::rewritten: {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("theirs");
        break;
      }
      case Change::rewrittenSameSize: {
        // Same inode and size, another time (set apart from any clock tick).
        QByteArray same = bytesOf(path);
        same[same.size() - 1] = same[same.size() - 1] ^ 1;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(same);
        f.close();
        const timespec times[2] = {{0, UTIME_OMIT}, {read.modifiedNs / 1000000000 + 5, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
        break;
      }
      case Change::replaced:
        ASSERT_TRUE(red.save(dir.filePath("theirs.png"), "png"));
        std::filesystem::rename(dir.filePath("theirs.png").toStdString(), name);
        break;
      case Change::linked:
        file("elsewhere.png", "png");
        std::filesystem::remove(name);
        std::filesystem::create_symlink("elsewhere.png", name);
        break;
      case Change::removed:
        std::filesystem::remove(name);
        break;
    }
  };
  veltrio::setWriteBackSeam({[&](WriteBackStep step) {
                               if (step == WriteBackStep::dataDurable) change();
                             },
                             c.namedTemporary});
  const auto error = veltrio::writeMaskedImage(name, maskedPage(), &read);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "it changed since it was read");
  if (c.change == Change::linked) {
    EXPECT_TRUE(std::filesystem::is_symlink(name));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"card.png", "elsewhere.png"}));
  } else if (c.change == Change::removed) {
    EXPECT_TRUE(namesIn(dir.path()).empty());
  } else {
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"card.png"});
    if (c.change == Change::rewritten) {
      EXPECT_EQ(bytesOf(path), "theirs");
    } else if (c.change == Change::replaced) {
      EXPECT_TRUE(near(QImage(path).pixelColor(25, 20), Qt::red, 0));
    } else {
      EXPECT_EQ(stampOf(path).inode, read.inode);
      EXPECT_NE(stampOf(path).modifiedNs, read.modifiedNs);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WriteBackChangedBeforeReplacing,
    testing::Values(ChangeCase{"Rewritten", Change::rewritten, false},
                    ChangeCase{"RewrittenSameSize", Change::rewrittenSameSize, false},
                    ChangeCase{"Replaced", Change::replaced, false},
                    ChangeCase{"ReplacedByALink", Change::linked, false},
                    ChangeCase{"Removed", Change::removed, false},
                    ChangeCase{"RewrittenNamedTemporary", Change::rewritten, true},
                    ChangeCase{"ReplacedNamedTemporary", Change::replaced, true}),
    [](const auto& info) { return info.param.name; });

class WriteBackKilled : public WriteBack, public testing::WithParamInterface<WriteBackStep> {};

// A write-back killed after any step leaves the image whole, old or new, and
// nothing beside it.
TEST_P(WriteBackKilled, LeavesNothingBesideTheImage) {
  const WriteBackStep at = GetParam();
  const QString path = file("card.png", "png");
  const QByteArray before = bytesOf(path);
  const std::string name = QFile::encodeName(path).toStdString();
  const QImage page = maskedPage();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    veltrio::setWriteBackSeam({[at](WriteBackStep step) {
                                 if (step == at) ::raise(SIGKILL);
                               },
                               false});
    (void)veltrio::writeMaskedImage(name, page);
    ::_exit(3);  // the step was never reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"card.png"});
  if (at == WriteBackStep::replaced) {
    EXPECT_TRUE(near(QImage(path).pixelColor(25, 20), kGray, 0));
  } else {
    EXPECT_EQ(bytesOf(path), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, WriteBackKilled, testing::ValuesIn(kSteps),
                         [](const auto& info) { return stepName(info.param); });

// A file its user may write, in a folder they may not: the folder is named
// as the cause and both stay as they were. Root runs the write-back as nobody.
TEST_F(WriteBack, WritableFileInAFolderThatIsNot) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(QDir(dir.path()).mkpath("locked"));
  const QString folder = dir.filePath("locked");
  const QString path = file("locked/card.png", "png");
  const std::string name = QFile::encodeName(path).toStdString();
  const QByteArray before = bytesOf(path);
  const bool root = ::geteuid() == 0;
  if (root) {
    fs::permissions(dir.path().toStdString(), fs::perms(0755));
    fs::permissions(folder.toStdString(), fs::perms(0755));
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
  } else {
    fs::permissions(folder.toStdString(), fs::perms(0555));
  }
  ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
  const QImage page = maskedPage();
  std::string reason;
  if (root) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe[0]);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      const auto error = veltrio::writeMaskedImage(name, page);
      const std::string said = error.value_or("written");
      ::_exit(::write(pipe[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 4);
    }
    ::close(pipe[1]);
    char buffer[256];
    ssize_t got;
    while ((got = ::read(pipe[0], buffer, sizeof buffer)) > 0) reason.append(buffer, got);
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  } else {
    reason = veltrio::writeMaskedImage(name, page).value_or("written");
  }
  fs::permissions(folder.toStdString(), fs::perms::owner_all);
  EXPECT_EQ(reason, "its folder cannot be written: Permission denied");
  EXPECT_EQ(bytesOf(path), before);
  EXPECT_EQ(namesIn(folder), std::set<std::string>{"card.png"});
}

}  // namespace
