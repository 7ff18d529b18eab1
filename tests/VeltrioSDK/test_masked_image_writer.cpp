// Writing a masked image back: the file's own format, transparency on white,
// the exact mode bits, owner, ACL and extended attributes, atomic
// replacement, refusals that leave the file as it was (some run as another
// user, without a capability, or in a mount namespace of their own), and
// each step of the write-back driven through its seam: a folder swapped, a
// file changed before the replacement, a kill.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "VeltrioSDK/AiDocument.h"
#include "VeltrioSDK/MaskedImageWriter.h"

namespace {

// The band colour that maskedPage paints and that the tests look for in the written file, probed
// at (25, 20) inside the band.
const QColor kGray(128, 128, 128);

// Compares red, green and blue separately and ignores alpha. The default of 6 absorbs rounding
// from premultiplying and blending, so 127 against 128 passes, while a tolerance of 0 asks for
// equal channels.
bool near(QColor a, QColor b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// A file that cannot be opened reads as an empty array. The tests compare these bytes before and
// after to show that a refused write-back left the file untouched.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The masked result the screen hands over: a white page with a gray band,
// in the screen's drawing format.
QImage maskedPage() {
  // The band covers x 10 to 39 and y 10 to 29, so (25, 20) lies inside it and (60, 20) lies on
  // white; the tests probe exactly these two points.
  QImage page(80, 40, QImage::Format_ARGB32_Premultiplied);
  page.fill(Qt::white);
  // The QPainter is a temporary, so it is destroyed at the end of this statement and has finished
  // painting before `page` is returned.
  QPainter(&page).fillRect(10, 10, 30, 20, kGray);
  return page;
}

// The names in a folder.
std::set<std::string> namesIn(const QString& folder) {
  // Comparing this set before and after a write-back shows that no temporary file or extra name
  // was left in the folder. The throwing directory_iterator constructor is used, so a folder that
  // cannot be opened throws std::filesystem::filesystem_error.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString()))
    names.insert(entry.path().filename().string());
  return names;
}

// The extended attributes of the file at `path`, ACL included.
std::map<std::string, QByteArray> attributesOf(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  std::map<std::string, QByteArray> attributes;
  char names[4096];
  // llistxattr fills `names` with NUL-terminated names laid end to end, and the loop steps over
  // each name plus its terminator. On an error the size is negative, the loop does not run and the
  // map stays empty. The l- variants act on a symbolic link itself, not on its target.
  const ssize_t size = ::llistxattr(name.constData(), names, sizeof names);
  for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t got = ::lgetxattr(name.constData(), names + at, value, sizeof value);
    // A value that cannot be read, for example one longer than 4096 bytes, is stored as a marker.
    // Its name still appears in the map, so before and after maps can still be compared.
    attributes[names + at] = got < 0 ? QByteArray("unreadable") : QByteArray(value, got);
  }
  return attributes;
}

// An ACL as the kernel stores it: tag, permissions, id.
struct AclEntry {
  // The kernel's tag values are used as they are: 0x01 owner, 0x02 named user, 0x04 owning group,
  // 0x10 mask, 0x20 other.
  quint16 tag;
  // Permission bits as in a mode triple: read 4, write 2, execute 1, so 6 is rw- and 5 is r-x.
  quint16 perm;
  // Entries that name no user or group keep all bits set, which is how the kernel format marks
  // them.
  quint32 id = quint32(-1);
};

// Builds the value of a system.posix_acl_* extended attribute. It starts with a 32-bit version
// word of 2, followed by 8 bytes per entry: 16-bit tag, 16-bit permissions, 32-bit id. Each
// five-entry list below comes to 4 + 5 × 8 = 44 bytes.
QByteArray aclOf(std::initializer_list<AclEntry> entries) {
  QByteArray acl;
  // The format is little-endian whatever the host's byte order, so every field is converted before
  // its bytes are appended.
  auto put = [&](auto value) {
    const auto little = qToLittleEndian(value);
    acl.append(reinterpret_cast<const char*>(&little), sizeof little);
  };
  put(quint32(2));
  for (const AclEntry& e : entries) {
    put(e.tag);
    put(e.perm);
    put(e.id);
  }
  return acl;
}

// user::rw- user:nobody:--- group::r-- mask::r-- other::r--, as on a 0644 file.
const QByteArray kNobodyShutOut =
    aclOf({{0x01, 6}, {0x02, 0, 65534}, {0x04, 4}, {0x10, 4}, {0x20, 4}});
// A folder's default ACL that lets nobody read and write what is made in it.
const QByteArray kNobodyLetIn =
    aclOf({{0x01, 7}, {0x02, 7, 65534}, {0x04, 5}, {0x10, 7}, {0x20, 5}});

// setxattr follows symbolic links, and flags 0 either creates or replaces the attribute. The tests
// read a false result as "this file system lacks that kind of attribute" and skip.
bool setAttribute(const QString& path, const char* name, const QByteArray& value) {
  return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(),
                    size_t(value.size()), 0) == 0;
}

// Used both as a user id and as a group id in the tests below.
constexpr uid_t kNobody = 65534;
constexpr uid_t kRunner = 12345;  // a user that owns nothing here

// Preparations of a child process before it writes back.
bool becomeUser(uid_t user, gid_t group) {
  // Supplementary groups are dropped first, then the group ids, then the user ids. Once the uid is
  // no longer root the process may not change its groups, so the reverse order would fail. The
  // setres calls set the real, effective and saved ids, so nothing can be regained. After
  // setgroups(0) the process belongs to no group but `group`.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(group, group, group) == 0 &&
         ::setresuid(user, user, user) == 0;
}

bool dropCapability(int capability) {
  // Version 3 of the header uses two 32-bit data words, hence the array of two; pid 0 means the
  // calling process.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  // Capability n lives in word n / 32 at bit n % 32, so CAP_FOWNER (3) is bit 3 of word 0.
  // Clearing it from permitted as well as effective means the process cannot raise it again.
  data[capability / 32].effective &= ~(1u << (capability % 32));
  data[capability / 32].permitted &= ~(1u << (capability % 32));
  return ::syscall(SYS_capset, &header, data) == 0;
}

bool bindInOwnNamespace(const std::string& from, const std::string& onto) {
  // unshare gives the process its own mount table. Remounting / recursively private stops the bind
  // mount from spreading back to the parent's namespace, so the test process still sees a plain
  // file where the child sees a mount point.
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// The write-back's answer ("written" on success) from a child process that
// runs `prepare` first; nothing when the child could not be prepared here.
std::optional<std::string> writeBackInChild(const std::string& name, const QImage& page,
                                            const std::function<bool()>& prepare) {
  // The child writes its answer into the pipe, and the parent collects it.
  int pipe[2];
  if (::pipe(pipe) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    // Exit code 5 means preparation failed, and the parent turns it into nullopt so the caller can
    // skip. _exit skips atexit handlers and stdio flushing, so the forked copy does not run the
    // test framework's exit work a second time.
    if (!prepare()) ::_exit(5);
    // A success (nullopt) is spelled "written", so the parent always receives a non-empty string.
    const std::string said = veltrio::writeMaskedImage(name, page).value_or("written");
    ::_exit(::write(pipe[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 4);
  }
  ::close(pipe[1]);
  std::string reason;
  char buffer[256];
  ssize_t got;
  // The parent closed its own write end just above, so read returns 0 once the child exits and
  // closes its end; if that end stayed open, the loop would wait forever. The `child > 0` guard
  // skips reading when fork failed.
  while (child > 0 && (got = ::read(pipe[0], buffer, sizeof buffer)) > 0)
    reason.append(buffer, got);
  ::close(pipe[0]);
  int status = 0;
  // A failed fork or a failed wait both yield "no child".
  if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 5) return std::nullopt;
  // Any other end yields the raw wait status. Exit code 4 (the answer could not be written whole)
  // gives "child ended 1024", and a child killed by SIGKILL gives "child ended 9".
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "child ended " + std::to_string(status);
  return reason;
}

using veltrio::WriteBackStep;

// Gives the parameterised tests their names and PrintTo its text. The final return covers values
// outside the enumerators, which the switch does not handle.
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
// Defined in veltrio's namespace so that googletest finds it by argument-dependent lookup and
// shows steps by name in failure messages.
void PrintTo(WriteBackStep step, std::ostream* os) { *os << stepName(step); }
}  // namespace veltrio

namespace {

// Each of the six steps, listed once. WriteBackKilled runs once per entry.
const WriteBackStep kSteps[] = {WriteBackStep::folderOpened, WriteBackStep::fileExamined,
                                WriteBackStep::encoded,      WriteBackStep::temporaryMade,
                                WriteBackStep::dataDurable,  WriteBackStep::replaced};

class WriteBack : public testing::Test {
 protected:
  // A temporary folder that could not be made stops each test before it touches any path.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  // Installs a default seam so that hooks set by one test cannot reach the next, including when a
  // test ends early on a failed assertion.
  void TearDown() override { veltrio::setWriteBackSeam({}); }

  // A white 80 x 40 image file in `format` (a tiny hand-made GIF for "gif").
  QString file(const QString& name, const QByteArray& format) {
    const QString path = dir.filePath(name);
    // The GIF is written as raw bytes, since Qt is not relied on to save that format.
    if (format == "gif") {
      // 1 x 1 white pixel; Qt reads GIF but cannot write it here.
      static const unsigned char gif[] = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,   1, 0, 0x80, 0,
                                          0,   0xff, 0xff, 0xff, 0,   0,   0, ',', 0, 0, 0,    0,
                                          1,   0,    1,    0,    0,   2,   2, 'D', 1, 0, ';'};
      QFile f(path);
      // EXPECT rather than ASSERT, because googletest's ASSERT macros only work in functions that
      // return void.
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(reinterpret_cast<const char*>(gif), sizeof gif);
      return path;
    }
    // Format_RGB32 has no alpha channel, so the stored file starts out opaque white.
    QImage white(80, 40, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_TRUE(white.save(path, format.constData()));
    return path;
  }

  static std::optional<std::string> write(const QString& path, const QImage& image) {
    // encodeName converts the path to the file system's byte encoding, so the write-back gets the
    // name as it is stored on disk.
    return veltrio::writeMaskedImage(QFile::encodeName(path).toStdString(), image);
  }

  // Each test gets a fresh folder, which is removed with its contents when the fixture is
  // destroyed. Tests that lock a folder give its permissions back before they assert, so this
  // removal can still proceed.
  QTemporaryDir dir;
};

struct FormatCase {
  // Also the test's name, through the name generator and PrintTo.
  std::string name;
  QByteArray format;
  QString file;
  int tolerance;  // lossy formats come back close, not equal
};

// Lets googletest show the case name instead of raw bytes in failure messages.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class WriteBackFormats : public WriteBack, public testing::WithParamInterface<FormatCase> {};

TEST_P(WriteBackFormats, StayInTheirOwnFormat) {
  // A white file of each format gets the masked page written into it. The test then checks the
  // format as stored, the 80 × 40 size, the gray band and the white outside, all within the case's
  // tolerance.
  const FormatCase& c = GetParam();
  const QString path = file(c.file, c.format);
  ASSERT_EQ(write(path, maskedPage()), std::nullopt);
  // storedImageFormat judges by content, so PngNamedJpg must report "png" despite its .jpg suffix.
  EXPECT_EQ(veltrio::storedImageFormat(QFile::encodeName(path).toStdString()), c.format);
  QImage out(path);
  ASSERT_EQ(out.size(), QSize(80, 40));
  EXPECT_TRUE(near(out.pixelColor(25, 20), kGray, c.tolerance));
  EXPECT_TRUE(near(out.pixelColor(60, 20), Qt::white, c.tolerance));
}

// JPEG alone gets a tolerance of 3, since it is lossy; the other formats must round-trip exactly.
INSTANTIATE_TEST_SUITE_P(Formats, WriteBackFormats,
                         testing::Values(FormatCase{"Png", "png", "card.png", 0},
                                         FormatCase{"Bmp", "bmp", "card.bmp", 0},
                                         FormatCase{"Jpeg", "jpeg", "card.jpg", 3},
                                         // The name does not decide: the content does.
                                         FormatCase{"PngNamedJpg", "png", "misnamed.jpg", 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(WriteBack, JpegAtFullQuality) {
  // Every pixel differs from its neighbours in two channels, so JPEG size depends strongly on the
  // quality setting. The test passes only if encodeImage's output is larger than Qt's at quality
  // 95.
  QImage noisy(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) noisy.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, 90));
  std::string error;
  // `error` receives any message from the encoder; this test does not check it.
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
  // Where Qt can write GIF, no refusal is expected, so the test does not apply.
  if (QImageWriter::supportedImageFormats().contains("gif")) GTEST_SKIP() << "Qt writes GIF here";
  const QString path = file("card.gif", "gif");
  // Checks the precondition that the content is recognised as GIF before the refusal is tested.
  ASSERT_EQ(veltrio::storedImageFormat(QFile::encodeName(path).toStdString()), "gif");
  const QByteArray before = bytesOf(path);
  // A 1 × 1 page, the same size as the stored GIF.
  QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
  one.fill(kGray);
  auto error = write(path, one);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "GIF images cannot be written back");
  // The refusal leaves every byte of the file in place.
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
  // The page is drawn in several alpha cases, flattened by the write-back, and must come back with
  // no alpha channel. Background, ink and the gray band must each read as the colour expected over
  // white.
  const AlphaCase& c = GetParam();
  const QString path = file("alpha.png", "png");
  QImage page(80, 40, QImage::Format_ARGB32);
  // Filling the non-premultiplied format keeps the exact colour and alpha of each case.
  page.fill(c.background);
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) page.setPixelColor(x, y, c.ink);
  // As the screen paints it: premultiplied, the gray fill on top.
  page = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The band is opaque, so it must survive flattening unchanged.
  QPainter(&page).fillRect(40, 10, 20, 20, kGray);
  ASSERT_EQ(write(path, page), std::nullopt);
  QImage out(path);
  EXPECT_FALSE(out.hasAlphaChannel());
  // (70, 35) lies outside both the ink square (5 to 14) and the band (x 40 to 59), so it shows the
  // background.
  EXPECT_TRUE(near(out.pixelColor(70, 35), c.paper)) << out.pixelColor(70, 35).name().toStdString();
  EXPECT_TRUE(near(out.pixelColor(10, 10), c.mark)) << out.pixelColor(10, 10).name().toStdString();
  EXPECT_TRUE(near(out.pixelColor(50, 20), kGray));
}

// Half-transparent black over white gives 255 × (255 − 128) / 255 = 127 per channel, hence the
// expected 127 gray. Half-transparent white over white stays white, and a fully transparent page
// becomes plain white under its opaque black ink.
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
  // Root passes permission checks, so its expected outcomes differ below.
  const bool root = ::geteuid() == 0;
  if (c.otherOwner && !root) GTEST_SKIP() << "changing owners needs root";
  const QString path = file("mode.png", "png");
  const QByteArray name = QFile::encodeName(path);
  if (c.otherOwner) {
    // Gives the file to nobody, so keeping the owner means the new file must be given away too.
    ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
  }
  // The mode is set after the chown, so each case starts from exactly `c.mode`.
  ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
  struct stat before {};
  ASSERT_EQ(::stat(name.constData(), &before), 0);
  const QByteArray old = bytesOf(path);

  auto error = write(path, maskedPage());
  struct stat after {};
  ASSERT_EQ(::stat(name.constData(), &after), 0);
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits. The check runs before the branch, so even a refused write-back must leave the mode as it
  // was.
  EXPECT_EQ(after.st_mode & 07777, c.mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // Without root, 0444, 0400 and 0555 take this branch, because none of them has the owner's write
  // bit; 0640 does not. As root, even 0444 is replaced.
  if (!root && !(c.mode & S_IWUSR)) {
    // A file its owner may not write is not replaced behind their back.
    EXPECT_TRUE(error);
    EXPECT_EQ(bytesOf(path), old);
    return;
  }
  ASSERT_EQ(error, std::nullopt);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten in place
  // PNG is lossless, so the band must be exactly gray.
  EXPECT_TRUE(near(QImage(path).pixelColor(25, 20), kGray, 0));
}

// The OtherOwner cases skip unless the test runs as root.
INSTANTIATE_TEST_SUITE_P(Modes, WriteBackModes,
                         testing::Values(ModeCase{"ReadOnly0444", 0444, false},
                                         ModeCase{"OwnerOnly0400", 0400, false},
                                         ModeCase{"Group0640", 0640, false},
                                         ModeCase{"Executable0555", 0555, false},
                                         ModeCase{"OtherOwner0640", 0640, true},
                                         ModeCase{"OtherOwnerReadOnly0444", 0444, true}),
                         [](const auto& info) { return info.param.name; });

// A file system that cannot set modes or owners at all (a FAT drive through
// FUSE) refuses fchmod and fchown; the value counts as kept only when the
// new file already has it.
enum class Unsettable { mode, owner, group };

struct UnsettableCase {
  std::string name;
  // Which of the seam's two hooks fails: chmod for mode, chown for owner and group.
  Unsettable call;
  bool same;           // the new file already has the old one's value
  int error;           // what the file system answers the call
  std::string reason;  // empty: written
};

void PrintTo(const UnsettableCase& c, std::ostream* os) { *os << c.name; }

class WriteBackUnsettable : public WriteBack, public testing::WithParamInterface<UnsettableCase> {};

TEST_P(WriteBackUnsettable, KeepOnlyWhatTheNewFileHas) {
  const UnsettableCase& c = GetParam();
  // Only an owner or group case with a different value needs root to chown the file beforehand.
  // Mode cases and same-value cases run for anyone.
  if (c.call != Unsettable::mode && !c.same && ::geteuid() != 0) {
    GTEST_SKIP() << "changing owners needs root";
  }
  // The new file starts as 0600 under this umask.
  struct Umask {
    // The struct puts the process umask back at scope exit, including when an ASSERT returns
    // early.
    mode_t was = ::umask(022);
    ~Umask() { ::umask(was); }
  } umask;
  const QString path = file("fat.png", "png");
  const QByteArray name = QFile::encodeName(path);
  // OtherModeNotImplemented gets 0644, which differs from the new file's starting mode, so the
  // failing fchmod cannot be excused. Every other case uses 0600, which the new file already has.
  const mode_t mode = c.call == Unsettable::mode && !c.same ? 0644 : 0600;
  if (!c.same && c.call == Unsettable::owner) {
    // As nobody's file, its owner differs from that of the new file the write-back makes.
    ASSERT_EQ(::chown(name.constData(), kNobody, kNobody), 0);
  }
  if (!c.same && c.call == Unsettable::group) {
    // Only root reaches this, so owner 0 matches the running user and only the group, nobody,
    // differs.
    ASSERT_EQ(::chown(name.constData(), 0, kNobody), 0);
  }
  ASSERT_EQ(::chmod(name.constData(), mode), 0);
  struct stat before {};
  ASSERT_EQ(::stat(name.constData(), &before), 0);
  const QByteArray old = bytesOf(path);
  // Snapshot of the folder's names, compared later to show that a refusal leaves no temporary
  // behind.
  const auto names = namesIn(dir.path());

  veltrio::WriteBackSeam seam;
  const int error = c.error;
  if (c.call == Unsettable::mode) {
    // The hook fails the way a system call does: the comma expression sets errno, then returns -1.
    seam.chmod = [error](int, mode_t) { return errno = error, -1; };
  } else {
    seam.chown = [error](int, uid_t, gid_t) { return errno = error, -1; };
  }
  veltrio::setWriteBackSeam(seam);
  const std::optional<std::string> refused = write(path, maskedPage());

  struct stat after {};
  ASSERT_EQ(::stat(name.constData(), &after), 0);
  // An empty reason means the write-back must succeed with mode, owner and group equal to the old
  // file's.
  if (c.reason.empty()) {
    ASSERT_EQ(refused, std::nullopt);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_TRUE(near(QImage(path).pixelColor(25, 20), kGray, 0));
  } else {
    // value_or("written") makes an unexpected success show up as "written" in the failure message.
    // The same inode, bytes and names show that nothing was replaced or left behind.
    EXPECT_EQ(refused.value_or("written"), c.reason);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(bytesOf(path), old);
    EXPECT_EQ(namesIn(dir.path()), names);
  }
}

// Only ENOSYS and EOPNOTSUPP are excused, and only when the value already matches. EPERM refuses
// even a matching mode (SameModeNotPermitted). Each reason ends with the system's text for the
// errno.
INSTANTIATE_TEST_SUITE_P(
    Calls, WriteBackUnsettable,
    testing::Values(
        UnsettableCase{"SameModeNotImplemented", Unsettable::mode, true, ENOSYS, ""},
        UnsettableCase{"SameModeNotSupported", Unsettable::mode, true, EOPNOTSUPP, ""},
        UnsettableCase{"OtherModeNotImplemented", Unsettable::mode, false, ENOSYS,
                       "its mode cannot be kept: Function not implemented"},
        UnsettableCase{"SameModeNotPermitted", Unsettable::mode, true, EPERM,
                       "its mode cannot be kept: Operation not permitted"},
        UnsettableCase{"SameOwnerNotImplemented", Unsettable::owner, true, ENOSYS, ""},
        UnsettableCase{"OtherOwnerNotImplemented", Unsettable::owner, false, ENOSYS,
                       "its owner (user 65534) cannot be kept: Function not implemented"},
        UnsettableCase{"OtherGroupNotSupported", Unsettable::group, false, EOPNOTSUPP,
                       "its group (group 65534) cannot be kept: Operation not supported"}),
    [](const auto& info) { return info.param.name; });

struct KeptCase {
  std::string name;
  bool fileAcl;           // the file has kNobodyShutOut
  bool folderDefaultAcl;  // its folder has kNobodyLetIn as default ACL
  bool userAttribute;     // the file has user.origin
  bool otherOwner;        // the file belongs to nobody (needs root)
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class WriteBackAttributes : public WriteBack, public testing::WithParamInterface<KeptCase> {};

// The new file carries the old one's ACL and extended attributes, and none
// of its own: no ACL taken from the folder's default ACL.
TEST_P(WriteBackAttributes, AreCarriedOverExactly) {
  const KeptCase& c = GetParam();
  if (c.otherOwner && ::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  // A subfolder, so that its default ACL applies only to files later made in it.
  ASSERT_TRUE(QDir(dir.path()).mkpath("f"));
  const QString path = file("f/card.png", "png");
  const QByteArray name = QFile::encodeName(path);
  // 0644 agrees with kNobodyShutOut's owner, mask and other entries (rw-, r--, r--); the kernel
  // keeps the mode bits and an access ACL in step.
  ASSERT_EQ(::chmod(name.constData(), 0644), 0);
  if (c.otherOwner) {
    ASSERT_EQ(::chown(name.constData(), kNobody, kNobody), 0);
  }
  if (c.fileAcl && !setAttribute(path, "system.posix_acl_access", kNobodyShutOut)) {
    GTEST_SKIP() << "no ACLs here";
  }
  if (c.userAttribute && !setAttribute(path, "user.origin", "scanner")) {
    GTEST_SKIP() << "no user attributes here";
  }
  // The default ACL is set after the file exists, so only files made afterwards in f would inherit
  // it, such as the write-back's new file.
  if (c.folderDefaultAcl &&
      !setAttribute(dir.filePath("f"), "system.posix_acl_default", kNobodyLetIn)) {
    GTEST_SKIP() << "no ACLs here";
  }
  // The snapshot includes the access ACL as system.posix_acl_access, so one comparison covers both
  // ACL and user attributes.
  const auto before = attributesOf(path);
  struct stat old {};
  ASSERT_EQ(::stat(name.constData(), &old), 0);

  ASSERT_EQ(write(path, maskedPage()), std::nullopt);
  struct stat now {};
  ASSERT_EQ(::stat(name.constData(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino);
  // The whole st_mode is compared, file type included.
  EXPECT_EQ(now.st_mode, old.st_mode);
  EXPECT_EQ(now.st_uid, old.st_uid);
  EXPECT_EQ(now.st_gid, old.st_gid);
  EXPECT_EQ(attributesOf(path), before);
  // In NoAclUnderADefaultAcl this must be 0: an ACL inherited from the folder would appear here
  // and fail the test.
  EXPECT_EQ(attributesOf(path).count("system.posix_acl_access"), c.fileAcl ? 1u : 0u);
  EXPECT_TRUE(near(QImage(path).pixelColor(25, 20), kGray, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, WriteBackAttributes,
    testing::Values(KeptCase{"AclAndUserAttribute", true, false, true, false},
                    KeptCase{"NoAclUnderADefaultAcl", false, true, false, false},
                    KeptCase{"AclUnderADefaultAcl", true, true, false, false},
                    KeptCase{"OtherOwnersAclAndAttribute", true, false, true, true}),
    [](const auto& info) { return info.param.name; });

enum class Obstacle {
  otherName,
  twoOtherNames,
  appendOnly,
  immutable,
  stickyFolder,
  otherOwner,
  otherGroup,
  mountPoint,
  unsettableAttribute,
  unsettableAcl,
};

struct ObstacleCase {
  std::string name;
  Obstacle obstacle;
  // The whole reason expected, compared exactly rather than as a prefix.
  std::string reason;
};

void PrintTo(const ObstacleCase& c, std::ostream* os) { *os << c.name; }

class WriteBackObstacles : public WriteBack, public testing::WithParamInterface<ObstacleCase> {
 protected:
  // Clears the append-only or immutable flag through the descriptor kept open for this purpose.
  // While the flag stands, even root cannot delete the file, and the temporary folder could not be
  // removed.
  void TearDown() override {
    if (flagged >= 0) {
      const int none = 0;
      ::ioctl(flagged, FS_IOC_SETFLAGS, &none);
      ::close(flagged);
    }
    WriteBack::TearDown();
  }
  int flagged = -1;  // a file given an attribute, cleared at the end
};

// What refuses the replacement is named, and the file, its names and its
// attributes stay as they were.
TEST_P(WriteBackObstacles, AreNamedAndLeaveTheFile) {
  const ObstacleCase& c = GetParam();
  const bool root = ::geteuid() == 0;
  // Only the hard-link cases run without root. The rest need chown, file flags, other users or
  // their own mount namespace.
  if (!root && c.obstacle != Obstacle::otherName && c.obstacle != Obstacle::twoOtherNames) {
    GTEST_SKIP() << "needs root";
  }
  ASSERT_TRUE(QDir(dir.path()).mkpath("f"));
  const QString folder = dir.filePath("f");
  const QString path = file("f/card.png", "png");
  const std::string name = QFile::encodeName(path).toStdString();
  // 0755 lets another user reach f, and 0777 on f lets any user create and rename in it. The
  // folder's own permissions therefore never become the reason.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
  // Anyone may write the file, so its permission bits never become the reason either.
  ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
  std::function<bool()> prepare;  // how a child runs the write-back, if one does
  switch (c.obstacle) {
    case Obstacle::otherName:
    case Obstacle::twoOtherNames:
      // The extra name sits in f and so appears in `names`; twoOtherNames adds a second one in the
      // parent folder, outside that check. The expected reasons count them: 1 and 2.
      std::filesystem::create_hard_link(name, folder.toStdString() + "/copy.png");
      if (c.obstacle == Obstacle::twoOtherNames) {
        std::filesystem::create_hard_link(name, dir.filePath("elsewhere.png").toStdString());
      }
      break;
    case Obstacle::appendOnly:
    case Obstacle::immutable: {
      // Kept open so that TearDown can clear the flag. If open fails, the ioctl below fails on -1
      // and the test is skipped.
      flagged = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      const int flag = c.obstacle == Obstacle::appendOnly ? FS_APPEND_FL : FS_IMMUTABLE_FL;
      // Setting these flags needs the privilege to change them and a file system that supports
      // them; without either, the test is skipped.
      if (::ioctl(flagged, FS_IOC_SETFLAGS, &flag) != 0) GTEST_SKIP() << "no file attributes here";
      break;
    }
    case Obstacle::stickyFolder:
    case Obstacle::otherOwner:
      // Nobody owns the file, and runner 12345 runs the child. With the sticky bit on f, only the
      // file's owner, the folder's owner or a privileged process may rename over it. Without the
      // sticky bit the runner may replace the file but cannot give the new one to nobody, hence
      // EPERM.
      ASSERT_EQ(::chown(name.c_str(), kNobody, kNobody), 0);
      if (c.obstacle == Obstacle::stickyFolder) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
      }
      prepare = [] { return becomeUser(kRunner, kRunner); };
      break;
    case Obstacle::otherGroup:
      // The runner owns the file, but after setgroups(0) it belongs only to its own group, so
      // giving the new file group nobody fails with EPERM.
      ASSERT_EQ(::chown(name.c_str(), kRunner, kNobody), 0);
      prepare = [] { return becomeUser(kRunner, kRunner); };
      break;
    case Obstacle::mountPoint: {
      // A second PNG for the child to bind over card.png in its own namespace. The kernel refuses
      // to rename over a mount point, while the parent keeps seeing an ordinary file.
      const std::string other = file("f/other.png", "png").toStdString();
      prepare = [other, name] { return bindInOwnNamespace(other, name); };
      break;
    }
    case Obstacle::unsettableAttribute: {
      // With nobody as both owner and runner of the child, ownership is no obstacle, and the
      // capability attribute is left as the one thing that cannot be copied.
      ASSERT_EQ(::chown(name.c_str(), kNobody, kNobody), 0);
      // A file capability (CAP_NET_RAW permitted), which only a privileged
      // process may give.
      const quint32 capability[5] = {qToLittleEndian(quint32(VFS_CAP_REVISION_2)),
                                     qToLittleEndian(quint32(1u << CAP_NET_RAW)), 0, 0, 0};
      // The vfs_cap_data layout: a revision word, then permitted and inheritable masks for the low
      // and the high 32 capabilities. Root sets it here, before the child gives up its privileges.
      ASSERT_TRUE(
          setAttribute(path, "security.capability",
                       QByteArray(reinterpret_cast<const char*>(capability), sizeof capability)));
      prepare = [] { return becomeUser(kNobody, kNobody); };
      break;
    }
    case Obstacle::unsettableAcl:
      ASSERT_EQ(::chown(name.c_str(), kNobody, kNobody), 0);
      // 0644 agrees with the entries of kNobodyShutOut.
      ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
      if (!setAttribute(path, "system.posix_acl_access", kNobodyShutOut)) {
        GTEST_SKIP() << "no ACLs here";
      }
      // Root that may give the file away but not set the ACL of another's file.
      prepare = [] { return dropCapability(CAP_FOWNER); };
      break;
  }
  // Everything compared after the attempt is recorded only once the obstacle is in place.
  const QByteArray before = bytesOf(path);
  const auto attributes = attributesOf(path);
  const auto names = namesIn(folder);
  struct stat old {};
  ASSERT_EQ(::stat(name.c_str(), &old), 0);

  std::optional<std::string> reason;
  // The parent stays root and only the child is prepared, so the checks below see the file from an
  // unchanged process.
  if (prepare) {
    reason = writeBackInChild(name, maskedPage(), prepare);
    // A child that could not take another user's ids or enter its own namespace means the
    // environment cannot stage this obstacle, so the test is skipped rather than failed.
    if (!reason) GTEST_SKIP() << "the child cannot be prepared here";
  } else {
    reason = veltrio::writeMaskedImage(name, maskedPage()).value_or("written");
  }
  EXPECT_EQ(*reason, c.reason);
  struct stat now {};
  ASSERT_EQ(::stat(name.c_str(), &now), 0);
  // The same inode shows that nothing replaced the file, even partly.
  EXPECT_EQ(now.st_ino, old.st_ino);
  EXPECT_EQ(bytesOf(path), before);
  EXPECT_EQ(attributesOf(path), attributes);
  EXPECT_EQ(namesIn(folder), names);
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, WriteBackObstacles,
    testing::Values(
        ObstacleCase{"OtherName", Obstacle::otherName,
                     "it has 1 other name (hard link), which would keep the unmasked image"},
        ObstacleCase{"TwoOtherNames", Obstacle::twoOtherNames,
                     "it has 2 other names (hard links), which would keep the unmasked image"},
        ObstacleCase{"AppendOnly", Obstacle::appendOnly,
                     "it is marked append-only, so it cannot be replaced"},
        ObstacleCase{"Immutable", Obstacle::immutable,
                     "it is marked immutable, so it cannot be replaced"},
        ObstacleCase{
            "OtherUsersFileInAStickyFolder", Obstacle::stickyFolder,
            "it belongs to another user in a sticky folder, where only its owner may replace it"},
        ObstacleCase{"OtherUsersFile", Obstacle::otherOwner,
                     "its owner (user 65534) cannot be kept: Operation not permitted"},
        ObstacleCase{"GroupOfWhichTheUserIsNoMember", Obstacle::otherGroup,
                     "its group (group 65534) cannot be kept: Operation not permitted"},
        ObstacleCase{"MountPoint", Obstacle::mountPoint,
                     "it is a mount point, so it cannot be replaced"},
        ObstacleCase{"AttributeTheUserCannotSet", Obstacle::unsettableAttribute,
                     "its extended attribute security.capability cannot be kept: Operation not "
                     "permitted"},
        ObstacleCase{"AclTheProcessCannotSet", Obstacle::unsettableAcl,
                     "its access control list cannot be kept: Operation not permitted"}),
    [](const auto& info) { return info.param.name; });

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
  // Each case sets up its path by its name, so renaming a case below changes what it tests. A name
  // not matched here leaves subject.png absent.
  if (c.name == "SymbolicLink") {
    // The link points at target.png, which must keep its bytes, and the link must still be a link
    // afterwards.
    fs::create_symlink(target.toStdString(), path.toStdString());
  } else if (c.name == "Folder") {
    fs::create_directory(path.toStdString());
  } else if (c.name == "Missing") {
    path = dir.filePath("missing.png");
  } else if (c.name == "ReadOnlyFolder") {
    // Root passes folder permission checks, so the refusal cannot be staged for it.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any folder";
    path = target;
    // The folder becomes r-x for its owner, so no entry can be created or renamed in it, while
    // target.png itself stays writable.
    fs::permissions(dir.path().toStdString(), fs::perms::owner_read | fs::perms::owner_exec);
  } else if (c.name == "NotAnImage") {
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image\n");
  }
  auto error = write(path, maskedPage());
  // The permissions are restored before any ASSERT, so an early return cannot leave the folder
  // unremovable.
  fs::permissions(dir.path().toStdString(), fs::perms::owner_all);
  ASSERT_TRUE(error);
  // rfind(reason, 0) == 0 tests for a prefix, since the reason may go on with the system's error
  // text, such as ": Permission denied".
  EXPECT_EQ(error->rfind(c.reason, 0), 0u) << *error;
  // In every case the real image keeps its bytes.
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
  // A path that cannot be examined gives a default-constructed stamp.
  return veltrio::fileStampOf(QFile::encodeName(path).toStdString()).value_or(veltrio::FileStamp{});
}

// A folder `d` that is a link to `one`, each of `one` and `two` holding its
// own card.png; the write-back is given d/card.png as read through `one`.
class WriteBackSwappedFolder : public WriteBack,
                               public testing::WithParamInterface<std::optional<WriteBackStep>> {
 protected:
  // one/card.png is white and two/card.png is red, so the test can tell which file was written.
  // The link target "one" is relative, so it resolves inside the temporary folder.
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
    // rename replaces d in one step, so there is never a moment without d.
    std::filesystem::create_directory_symlink("two", dir.filePath("d.new").toStdString());
    std::filesystem::rename(dir.filePath("d.new").toStdString(), dir.filePath("d").toStdString());
  }
};

TEST_P(WriteBackSwappedFolder, WritesOnlyWhereTheFileWasRead) {
  // nullopt means the swap happens before the write-back starts, not at a step.
  const std::optional<WriteBackStep> at = GetParam();
  const QString one = dir.filePath("one/card.png"), two = dir.filePath("two/card.png");
  const QByteArray oneBefore = bytesOf(one), twoBefore = bytesOf(two);
  // The stamp is taken through d while it still names one, so it describes one/card.png.
  const veltrio::FileStamp read = stampOf(dir.filePath("d/card.png"));
  if (!at) swap();  // between the read and the write-back
  int swaps = 0;
  // The hook swaps only at the chosen step. For nullopt, `step != at` is always true, so the
  // before-start case never swaps a second time.
  veltrio::setWriteBackSeam({[&](WriteBackStep step) {
                               if (step != at) return;
                               swap();
                               ++swaps;
                             },
                             false});
  // With the stamp of what was read, the write-back compares the file it finds against that stamp.
  const auto error = veltrio::writeMaskedImage(
      QFile::encodeName(dir.filePath("d/card.png")).toStdString(), maskedPage(), &read);

  // Exactly one swap at a step also proves that the step was reached.
  EXPECT_EQ(swaps, at ? 1 : 0);
  // two/card.png is never touched, and neither folder keeps a temporary file.
  EXPECT_EQ(bytesOf(two), twoBefore);
  EXPECT_EQ(namesIn(dir.filePath("one")), std::set<std::string>{"card.png"});
  EXPECT_EQ(namesIn(dir.filePath("two")), std::set<std::string>{"card.png"});
  // Swapped before the start, d/card.png is the red file, whose stamp differs from the one read,
  // so the write-back refuses.
  if (!at) {
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "it changed since it was read");
    EXPECT_EQ(bytesOf(one), oneBefore);
    return;
  }
  // Once open, the folder is the one read from, whatever d names later.
  ASSERT_EQ(error, std::nullopt) << *error;
  // Even with d already naming two, the new image lands in one, where the file was read.
  EXPECT_TRUE(near(QImage(one).pixelColor(25, 20), kGray, 0));
}

// `replaced` is not among the steps here; nullopt stands for a swap before the start.
INSTANTIATE_TEST_SUITE_P(Steps, WriteBackSwappedFolder,
                         testing::Values(std::nullopt, WriteBackStep::folderOpened,
                                         WriteBackStep::fileExamined, WriteBackStep::encoded,
                                         WriteBackStep::temporaryMade, WriteBackStep::dataDurable),
                         [](const auto& info) {
                           // The nullopt case is named BeforeStart.
                           return info.param ? stepName(*info.param) : std::string("BeforeStart");
                         });

enum class Change {
  rewritten,
  rewrittenSameSize,
  rewrittenKeepingItsTime,
  replaced,
  linked,
  removed
};

struct ChangeCase {
  std::string name;
  Change change;
  // Passed to the seam as its second field.
  bool namedTemporary;
  bool beforeStart = false;  // between the document's read and the write-back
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
  // As a document keeps it: the status and the digest of what it read.
  veltrio::FileStamp read = stampOf(path);
  // A digest of the bytes read is stored with the stamp. It is the only field that can tell
  // RewrittenKeepingItsTime apart from an unchanged file.
  read.digest = veltrio::contentDigest(bytesOf(path));
  QImage red(80, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  // Filled only by RewrittenKeepingItsTime, as the bytes expected after the refusal.
  QByteArray theirs;
  auto change = [&] {
    switch (c.change) {
      case Change::rewritten: {
        QFile f(path);
        // Truncating and writing "theirs" changes the size and content but keeps the inode.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("theirs");
        break;
      }
      case Change::rewrittenSameSize: {
        // Same inode and size, another time (set apart from any clock tick).
        QByteArray same = bytesOf(path);
        // Flipping the lowest bit of the last byte changes the content and keeps the size.
        same[same.size() - 1] = same[same.size() - 1] ^ 1;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(same);
        f.close();
        // UTIME_OMIT leaves the access time as it is. The modification time becomes the read's
        // whole seconds plus 5, with zero nanoseconds: 12,345,678,901 ns gives {17, 0}, a time
        // distinct even on a file system with coarse timestamps.
        const timespec times[2] = {{0, UTIME_OMIT}, {read.modifiedNs / 1000000000 + 5, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
        break;
      }
      case Change::rewrittenKeepingItsTime: {
        // Same inode, size and modification time: only the content tells.
        theirs = bytesOf(path);
        theirs[theirs.size() - 1] = theirs[theirs.size() - 1] ^ 1;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // pwrite at offset 0 with the same length neither truncates nor moves the file, so inode
        // and size stay as read.
        EXPECT_EQ(::pwrite(fd, theirs.constData(), size_t(theirs.size()), 0), theirs.size());
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {read.modifiedNs / 1000000000, read.modifiedNs % 1000000000}};
        // Restores the exact recorded time, split into seconds and nanoseconds: 12,345,678,901 ns
        // becomes {12, 345678901}.
        EXPECT_EQ(::futimens(fd, times), 0);
        ::close(fd);
        // The stamp alone now matches, so only the digest can reveal the change.
        ASSERT_EQ(stampOf(path), read);
        break;
      }
      case Change::replaced:
        ASSERT_TRUE(red.save(dir.filePath("theirs.png"), "png"));
        // rename puts a red image with a new inode under the same name.
        std::filesystem::rename(dir.filePath("theirs.png").toStdString(), name);
        break;
      case Change::linked:
        file("elsewhere.png", "png");
        // The name becomes a symbolic link to another white PNG.
        std::filesystem::remove(name);
        std::filesystem::create_symlink("elsewhere.png", name);
        break;
      case Change::removed:
        std::filesystem::remove(name);
        break;
    }
  };
  // The BeforeStart case changes the file before the write-back runs; every other case changes it
  // once the new data is durable.
  if (c.beforeStart) change();
  veltrio::setWriteBackSeam({[&](WriteBackStep step) {
                               if (step == WriteBackStep::dataDurable && !c.beforeStart) change();
                             },
                             c.namedTemporary});
  // The stamp, digest included, is passed, so the write-back can compare against what was read.
  const auto error = veltrio::writeMaskedImage(name, maskedPage(), &read);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "it changed since it was read");
  if (c.change == Change::linked) {
    EXPECT_TRUE(std::filesystem::is_symlink(name));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"card.png", "elsewhere.png"}));
  } else if (c.change == Change::removed) {
    // The write-back neither recreates card.png nor leaves its temporary file.
    EXPECT_TRUE(namesIn(dir.path()).empty());
  } else {
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"card.png"});
    if (c.change == Change::rewritten) {
      EXPECT_EQ(bytesOf(path), "theirs");
    } else if (c.change == Change::replaced) {
      EXPECT_TRUE(near(QImage(path).pixelColor(25, 20), Qt::red, 0));
    } else if (c.change == Change::rewrittenKeepingItsTime) {
      EXPECT_EQ(bytesOf(path), theirs);
    } else {
      // This branch is RewrittenSameSize: the same inode with a different time shows the file was
      // changed, and not replaced by the write-back.
      EXPECT_EQ(stampOf(path).inode, read.inode);
      EXPECT_NE(stampOf(path).modifiedNs, read.modifiedNs);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WriteBackChangedBeforeReplacing,
    testing::Values(ChangeCase{"Rewritten", Change::rewritten, false},
                    ChangeCase{"RewrittenSameSize", Change::rewrittenSameSize, false},
                    ChangeCase{"RewrittenKeepingItsTime", Change::rewrittenKeepingItsTime, false},
                    ChangeCase{"RewrittenKeepingItsTimeBeforeStart",
                               Change::rewrittenKeepingItsTime, false, true},
                    ChangeCase{"RewrittenKeepingItsTimeNamedTemporary",
                               Change::rewrittenKeepingItsTime, true},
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
  // SIGKILL cannot be caught, so none of the write-back's own cleanup runs after the kill.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The seam is set only in the child; the parent's seam stays default.
    veltrio::setWriteBackSeam({[at](WriteBackStep step) {
                                 if (step == at) ::raise(SIGKILL);
                               },
                               false});
    (void)veltrio::writeMaskedImage(name, page);
    ::_exit(3);  // the step was never reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Exit code 3, or any end but SIGKILL, fails here, which also proves that each step is reached.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  // Only card.png remains, so no temporary survives a kill at any step.
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"card.png"});
  // Killed at `replaced`, the new image must already be in place; killed at any earlier step, the
  // old bytes must still be there.
  if (at == WriteBackStep::replaced) {
    EXPECT_TRUE(near(QImage(path).pixelColor(25, 20), kGray, 0));
  } else {
    EXPECT_EQ(bytesOf(path), before);
  }
}

// One run per step, named by stepName.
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
  // As root, nobody owns the 0644 file and may write it, but f and its parent are 0755 and owned
  // by root, so nobody cannot create anything beside the file.
  if (root) {
    fs::permissions(dir.path().toStdString(), fs::perms(0755));
    fs::permissions(folder.toStdString(), fs::perms(0755));
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
  } else {
    // Without root, the folder becomes r-x for everyone while the file stays writable by its
    // owner.
    fs::permissions(folder.toStdString(), fs::perms(0555));
  }
  ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
  const QImage page = maskedPage();
  std::string reason;
  if (root) {
    // The child runs as nobody, because root would pass the folder's permission check.
    const auto said = writeBackInChild(name, page, [] { return becomeUser(kNobody, kNobody); });
    // A child that could not become nobody fails this test instead of skipping it.
    ASSERT_TRUE(said);
    reason = *said;
  } else {
    reason = veltrio::writeMaskedImage(name, page).value_or("written");
  }
  // The folder gets its permissions back before the checks, so it can be removed whatever they
  // find.
  fs::permissions(folder.toStdString(), fs::perms::owner_all);
  // The whole text is compared, including the system's message for the refused access.
  EXPECT_EQ(reason, "its folder cannot be written: Permission denied");
  EXPECT_EQ(bytesOf(path), before);
  EXPECT_EQ(namesIn(folder), std::set<std::string>{"card.png"});
}

}  // namespace
