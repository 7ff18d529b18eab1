#include "VeltrioSDK/MaskedImageWriter.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <map>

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

int changeOwner(int fd, uid_t owner, gid_t group) {
  return seam().chown ? seam().chown(fd, owner, group) : ::fchown(fd, owner, group);
}

int changeMode(int fd, mode_t mode) {
  return seam().chmod ? seam().chmod(fd, mode) : ::fchmod(fd, mode);
}

// Sets the mode of `fd`. A file system that cannot set modes at all (a FUSE
// FAT drive) refuses the call; the mode is kept all the same when `fd`
// already has it. False, errno the call's, otherwise.
bool keepMode(int fd, mode_t mode) {
  if (changeMode(fd, mode) == 0) return true;
  const int error = errno;
  struct stat now {};
  const bool kept = (error == ENOSYS || error == EOPNOTSUPP) && ::fstat(fd, &now) == 0 &&
                    (now.st_mode & 07777) == mode;
  errno = error;
  return kept;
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

// The SHA-256 of the whole content of the open file `fd`, read from its
// start; empty with errno set when it cannot be read.
QByteArray digestOf(int fd) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) return hash.result();
    hash.addData(QByteArrayView(buffer, n));
    at += n;
  }
}

using Attributes = std::map<std::string, QByteArray>;

// The extended attributes of the open file `fd` that the process can read,
// ACL included (none where the file system has none); nothing with errno
// set when they cannot be read.
std::optional<Attributes> attributesOf(int fd) {
  Attributes attributes;
  std::string names;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return attributes;
    if (size < 0) return std::nullopt;
    names.resize(size_t(size));
    const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
    if (got < 0 && errno == ERANGE) continue;  // grew in between
    if (got < 0) return std::nullopt;
    names.resize(size_t(got));
    break;
  }
  for (size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.empty()) continue;
    QByteArray value;
    for (;;) {
      const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
      if (size < 0 && errno == ENODATA) break;  // removed in between
      if (size < 0) return std::nullopt;
      value.resize(size);
      const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), size_t(size));
      if (got < 0 && errno == ERANGE) continue;
      if (got < 0 && errno == ENODATA) break;
      if (got < 0) return std::nullopt;
      value.resize(got);
      attributes[name] = value;
      break;
    }
  }
  return attributes;
}

// How a refusal to carry the attribute `name` over reads.
std::string attributeNotKept(const std::string& name, int error) {
  return because((name == "system.posix_acl_access" ? std::string("its access control list")
                                                    : "its extended attribute " + name) +
                     " cannot be kept: ",
                 error);
}

// Gives the open file `fd` exactly the attributes `wanted`: those it got on
// its own (an ACL inherited from the folder's default ACL, say) and the
// original lacks are removed. The reason when one cannot be carried over.
std::optional<std::string> carryAttributes(int fd, const Attributes& wanted) {
  const std::optional<Attributes> own = attributesOf(fd);
  if (!own) return because("its extended attributes cannot be kept: ", errno);
  for (const auto& [name, value] : *own) {
    if (!wanted.count(name) && ::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) {
      return attributeNotKept(name, errno);
    }
  }
  for (const auto& [name, value] : wanted) {
    const auto there = own->find(name);
    if (there != own->end() && there->second == value) continue;
    if (::fsetxattr(fd, name.c_str(), value.constData(), size_t(value.size()), 0) != 0) {
      return attributeNotKept(name, errno);
    }
  }
  return std::nullopt;
}

std::string otherNames(nlink_t links) {
  const nlink_t others = links - 1;
  return "it has " + std::to_string(others) +
         (others == 1 ? " other name (hard link)" : " other names (hard links)") +
         ", which would keep the unmasked image";
}

// Why the file `name` in `folder`, of status `file` and open as `fd`, cannot
// be replaced by this process, when its own attributes, its folder or a
// mount over it refuse (or its other names would keep the old content).
std::optional<std::string> unreplaceable(int folder, const std::string& name,
                                         const struct stat& file, int fd) {
  struct statx x {};
  if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_INO, &x) == 0 &&
      (x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
      (x.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
    return std::string("it is a mount point, so it cannot be replaced");
  }
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    if (flags & FS_IMMUTABLE_FL)
      return std::string("it is marked immutable, so it cannot be replaced");
    if (flags & FS_APPEND_FL)
      return std::string("it is marked append-only, so it cannot be replaced");
  }
  struct stat place {};
  if (::fstat(folder, &place) != 0) return because("its folder cannot be examined: ", errno);
  const uid_t self = ::geteuid();
  if ((place.st_mode & S_ISVTX) && self != 0 && file.st_uid != self && place.st_uid != self) {
    return std::string(
        "it belongs to another user in a sticky folder, where only its owner may replace it");
  }
  if (file.st_nlink > 1) return otherNames(file.st_nlink);
  return std::nullopt;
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
  const FileStamp read = expected ? *expected : fileStampOf(old);
  const std::string changed = "it changed since it was read";
  if (fileStampOf(old) != read) return changed;
  // The file is opened once: what it holds, its attributes and the last
  // check are all read through this descriptor.
  const Descriptor original(
      ::openat(folder.fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  struct stat probed {};
  if (original.fd >= 0 && (::fstat(original.fd, &probed) != 0 || probed.st_dev != old.st_dev ||
                           probed.st_ino != old.st_ino)) {
    return changed;
  }
  if (original.fd >= 0) {
    if (auto refused = unreplaceable(folder.fd, name, probed, original.fd)) return refused;
  }
  // A file its owner made read-only is not replaced behind their back.
  if (::faccessat(folder.fd, name.c_str(), W_OK, AT_EACCESS) != 0) {
    return because("it cannot be written: ", errno);
  }
  const QByteArray format = original.fd < 0 ? QByteArray() : formatOf(::dup(original.fd));
  if (format.isEmpty()) return std::string("its image format cannot be told");
  const QByteArray content = digestOf(original.fd);
  if (content.isEmpty()) return because("it cannot be read: ", errno);
  if (!read.digest.isEmpty() && content != read.digest) return changed;
  const std::optional<Attributes> attributes = attributesOf(original.fd);
  if (!attributes) return because("its extended attributes cannot be read: ", errno);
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
  auto discard = [&](const std::string& reason) -> std::optional<std::string> {
    if (!temporaryName.empty()) unlinkOwn(folder.fd, temporaryName, temporary.fd);
    return reason;
  };
  auto fail = [&](const std::string& what) { return discard(because(what, errno)); };
  reached(WriteBackStep::temporaryMade);

  // Owner and group first, or no replacement: a file given to whoever runs
  // this would change who may read it. They are set only where they differ,
  // so a file system that cannot set them passes when they are right already.
  struct stat fresh {};
  if (::fstat(temporary.fd, &fresh) != 0) return fail("it cannot be written: ");
  if ((fresh.st_uid != probed.st_uid || fresh.st_gid != probed.st_gid) &&
      changeOwner(temporary.fd, probed.st_uid, probed.st_gid) != 0) {
    return fresh.st_uid != probed.st_uid
               ? fail("its owner (user " + std::to_string(probed.st_uid) + ") cannot be kept: ")
               : fail("its group (group " + std::to_string(probed.st_gid) + ") cannot be kept: ");
  }
  if (const int error = writeWhole(temporary.fd, bytes.constData(), size_t(bytes.size()))) {
    errno = error;
    return fail("it cannot be written: ");
  }
  // Attributes after the content (writing drops a file capability), the
  // mode last: it restores set-id bits that the owner change cleared.
  if (auto refused = carryAttributes(temporary.fd, *attributes)) return discard(*refused);
  if (!keepMode(temporary.fd, probed.st_mode & 07777)) return fail("its mode cannot be kept: ");
  if (::fsync(temporary.fd) != 0) {
    return fail("it cannot be written: ");
  }
  reached(WriteBackStep::dataDurable);

  // The last check, right before the replacement: the name still holds the
  // file that was read, with the same status, names and content. Another
  // writer's change is kept.
  struct stat now {};
  struct stat held {};
  if (::fstatat(folder.fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode) ||
      fileStampOf(now) != read || ::fstat(original.fd, &held) != 0 || held.st_dev != now.st_dev ||
      held.st_ino != now.st_ino) {
    return discard(changed);
  }
  if (held.st_nlink > 1) return discard(otherNames(held.st_nlink));
  if (held.st_ctim.tv_sec != probed.st_ctim.tv_sec ||
      held.st_ctim.tv_nsec != probed.st_ctim.tv_nsec || digestOf(original.fd) != content) {
    return discard(changed);
  }
  if (temporaryName.empty() && !linkUnnamed(temporary.fd, folder.fd, temporaryName)) {
    temporaryName.clear();
    return fail("its folder cannot be written: ");
  }
  if (::renameat(folder.fd, temporaryName.c_str(), folder.fd, name.c_str()) != 0) {
    // Told by what refused: a mount over the name, the file, or the folder.
    const int reason = errno;
    if (reason == EBUSY || reason == EXDEV) {
      return discard("it is a mount point, so it cannot be replaced");
    }
    if (reason == EPERM || reason == EACCES) {
      if (auto refused = unreplaceable(folder.fd, name, held, original.fd))
        return discard(*refused);
    }
    errno = reason;
    return fail("its folder cannot be written: ");
  }
  struct stat replaced {};
  if (written && ::fstat(temporary.fd, &replaced) == 0) {
    *written = fileStampOf(replaced);
    written->digest = contentDigest(bytes);
  }
  reached(WriteBackStep::replaced);
  return std::nullopt;
}

}  // namespace veltrio
