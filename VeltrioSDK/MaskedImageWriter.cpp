#include "VeltrioSDK/MaskedImageWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cerrno>
#include <cstring>

#include "platform/Image.h"

namespace veltrio {

QByteArray storedImageFormat(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {};
  }
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  return reader.format().toLower();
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
  if (name == "jpeg" || name == "jpg") writer.setQuality(100);
  if (!writer.write(image) || bytes.isEmpty()) {
    return refuse("the image cannot be encoded as " + name.toUpper().toStdString() + ": " +
                  writer.errorString().toStdString());
  }
  return bytes;
}

namespace {

// Writes all of `bytes` to `fd`, resuming after interruptions; false with
// errno set otherwise.
bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

}  // namespace

std::optional<std::string> writeMaskedImage(const std::string& path, const QImage& image) {
  struct stat old {};
  const bool named = !path.empty() && path.find('\0') == std::string::npos;
  if (!named || ::lstat(path.c_str(), &old) != 0) {
    return "it cannot be examined: " + std::string(std::strerror(named ? errno : ENOENT));
  }
  if (S_ISLNK(old.st_mode)) return std::string("it is a symbolic link, not a regular file");
  if (!S_ISREG(old.st_mode)) return std::string("it is not a regular file");

  const QByteArray format = storedImageFormat(path);
  if (format.isEmpty()) return std::string("its image format cannot be told");
  std::string error;
  const QByteArray bytes = encodeImage(onWhite(image), format, &error);
  if (bytes.isEmpty()) return error;

  // A temporary file beside the old one, renamed over it once complete; the
  // name is handled as raw bytes throughout.
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : path.substr(0, slash);
  std::string temporary = folder + (folder == "/" ? "" : "/") + ".masked-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return "it cannot be written: " + std::string(std::strerror(errno));
  auto fail = [&](const std::string& what) -> std::optional<std::string> {
    const int reason = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return what + std::string(std::strerror(reason));
  };
  // Owner first: changing it may clear the set-id bits that the mode restores.
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      if (::geteuid() == 0) return fail("its owner cannot be kept: ");
      (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);  // the group, when allowed
    }
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) return fail("its mode cannot be kept: ");
  if (!writeAll(fd, bytes) || ::fsync(fd) != 0) return fail("it cannot be written: ");
  if (::close(fd) != 0) {
    const int reason = errno;
    ::unlink(temporary.c_str());
    return "it cannot be written: " + std::string(std::strerror(reason));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int reason = errno;
    ::unlink(temporary.c_str());
    return "it cannot be written: " + std::string(std::strerror(reason));
  }
  return std::nullopt;
}

}  // namespace veltrio
