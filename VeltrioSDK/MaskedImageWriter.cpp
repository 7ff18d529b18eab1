#include "VeltrioSDK/MaskedImageWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "VeltrioSDK/AiDocument.h"
#include "platform/Image.h"
#include "platform/LocalFile.h"

namespace veltrio {

namespace {

// The format of the open file `fd` by its content; takes `fd` over.
QByteArray formatOf(int fd) {
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {};
  }
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  return reader.format().toLower();
}

}  // namespace

QByteArray storedImageFormat(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return fd < 0 ? QByteArray() : formatOf(fd);
}

QByteArray encodeImage(const QImage& image, const QByteArray& format, std::string* error) {
  auto refuse = [&](const std::string& reason) {
    if (error) *error = reason;
    return QByteArray();
  };
  const QByteArray name = format.toLower();
  if (name.isEmpty() || !QImageWriter::supportedImageFormats().contains(name)) {
    return refuse((name.isEmpty() ? std::string("this") : name.toUpper().toStdString()) +
                  " images cannot be written back");
  }
  if (image.isNull()) return refuse("there is no image to write");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, name);
  // JPEG at its best quality; WebP at 100 is lossless.
  if (name == "jpeg" || name == "jpg" || name == "webp") writer.setQuality(100);
  if (!writer.write(image) || bytes.isEmpty()) {
    return refuse("the image cannot be encoded as " + name.toUpper().toStdString() + ": " +
                  writer.errorString().toStdString());
  }
  return bytes;
}

namespace {

WriteBackSeam& seam() {
  static WriteBackSeam installed;
  return installed;
}

void reached(WriteBackStep step) {
  if (seam().after) seam().after(step);
}

// A descriptor closed when it goes.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

std::string because(const std::string& what, int error) { return what + std::strerror(error); }

// A name no one is likely to hold: ".masked-" and six letters or digits.
std::string freshName() {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".masked-";
  for (int i = 0; i < 6; ++i) name += letters[QRandomGenerator::system()->bounded(62)];
  return name;
}

// A new named file in `folder`, created by this call; its name in `name`.
int createNamed(int folder, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = freshName();
    const int fd =
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the unnamed file `fd` a fresh name in `folder`; false with errno set.
bool linkUnnamed(int fd, int folder, std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = freshName();
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) continue;
    // Without /proc: by the descriptor itself, where the process may.
    if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Removes `name` from `folder` while it still is the file open as `fd`.
void unlinkOwn(int folder, const std::string& name, int fd) {
  struct stat named {
  }, own{};
  if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &own) == 0 &&
      named.st_dev == own.st_dev && named.st_ino == own.st_ino) {
    ::unlinkat(folder, name.c_str(), 0);
  }
}

}  // namespace

void setWriteBackSeam(WriteBackSeam installed) { seam() = std::move(installed); }

std::optional<std::string> writeMaskedImage(const std::string& path, const QImage& image,
                                            const FileStamp* expected, FileStamp* written) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    return because("it cannot be examined: ", ENOENT);
  }
  // The folder is resolved once; every later step works inside it. The name
  // is handled as raw bytes throughout.
  const std::size_t slash = path.find_last_of('/');
  const std::string folderPath = slash == std::string::npos ? std::string(".")
                                 : slash == 0               ? std::string("/")
                                                            : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) name = ".";  // "d/" names the folder itself
  const Descriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return because("it cannot be examined: ", errno);
  reached(WriteBackStep::folderOpened);

  struct stat old {};
  if (::fstatat(folder.fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
    return because("it cannot be examined: ", errno);
  }
  if (S_ISLNK(old.st_mode)) return std::string("it is a symbolic link, not a regular file");
  if (!S_ISREG(old.st_mode)) return std::string("it is not a regular file");
  // A file its owner made read-only is not replaced behind their back.
  if (::faccessat(folder.fd, name.c_str(), W_OK, AT_EACCESS) != 0) {
    return because("it cannot be written: ", errno);
  }
  const FileStamp read = expected ? *expected : fileStampOf(old);
  const std::string changed = "it changed since it was read";
  if (fileStampOf(old) != read) return changed;
  const int probe =
      ::openat(folder.fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  struct stat probed {};
  if (probe >= 0 && (::fstat(probe, &probed) != 0 || probed.st_dev != old.st_dev ||
                     probed.st_ino != old.st_ino)) {
    ::close(probe);
    return changed;
  }
  const QByteArray format = probe < 0 ? QByteArray() : formatOf(probe);
  if (format.isEmpty()) return std::string("its image format cannot be told");
  reached(WriteBackStep::fileExamined);

  std::string error;
  const QByteArray bytes = encodeImage(onWhite(image), format, &error);
  if (bytes.isEmpty()) return error;
  reached(WriteBackStep::encoded);

  // Unnamed until it replaces the old file, so a process killed before that
  // leaves nothing behind; a named one only where the file system has none.
  std::string temporaryName;  // empty while the new file has no name
  int created = -1;
  if (!seam().namedTemporary) {
    created = ::openat(folder.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  }
  if (seam().namedTemporary || (created < 0 && (errno == EOPNOTSUPP || errno == EISDIR))) {
    created = createNamed(folder.fd, temporaryName);
  }
  if (created < 0) return because("its folder cannot be written: ", errno);
  const Descriptor temporary(created);
  auto fail = [&](const std::string& what) -> std::optional<std::string> {
    const int reason = errno;
    if (!temporaryName.empty()) unlinkOwn(folder.fd, temporaryName, temporary.fd);
    return because(what, reason);
  };
  reached(WriteBackStep::temporaryMade);

  // Owner first: changing it may clear the set-id bits that the mode restores.
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    if (::fchown(temporary.fd, old.st_uid, old.st_gid) != 0) {
      if (::geteuid() == 0) return fail("its owner cannot be kept: ");
      (void)::fchown(temporary.fd, static_cast<uid_t>(-1), old.st_gid);  // the group, if allowed
    }
  }
  if (::fchmod(temporary.fd, old.st_mode & 07777) != 0) return fail("its mode cannot be kept: ");
  if (const int error = writeWhole(temporary.fd, bytes.constData(), size_t(bytes.size()))) {
    errno = error;
    return fail("it cannot be written: ");
  }
  if (::fsync(temporary.fd) != 0) {
    return fail("it cannot be written: ");
  }
  reached(WriteBackStep::dataDurable);

  // The last check, right before the replacement: the name still holds the
  // file that was read, unchanged. Another writer's change is kept.
  struct stat now {};
  if (::fstatat(folder.fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode) ||
      fileStampOf(now) != read) {
    errno = 0;
    if (!temporaryName.empty()) unlinkOwn(folder.fd, temporaryName, temporary.fd);
    return changed;
  }
  if (temporaryName.empty() && !linkUnnamed(temporary.fd, folder.fd, temporaryName)) {
    temporaryName.clear();
    return fail("its folder cannot be written: ");
  }
  if (::renameat(folder.fd, temporaryName.c_str(), folder.fd, name.c_str()) != 0) {
    return fail("its folder cannot be written: ");
  }
  struct stat replaced {};
  if (written && ::fstat(temporary.fd, &replaced) == 0) *written = fileStampOf(replaced);
  reached(WriteBackStep::replaced);
  return std::nullopt;
}

}  // namespace veltrio
