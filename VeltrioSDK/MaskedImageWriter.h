// Writing a masked image back over its file: in the file's own format,
// composited on white, replaced atomically with the old file's exact mode
// bits, owner, group, ACL and extended attributes, or not replaced at all.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QImage>
#include <functional>
#include <optional>
#include <string>

namespace veltrio {

struct FileStamp;

// The image format of the file at `path` (a local byte path) judged by its
// content ("png", "jpeg", ...); empty when it is no image Qt knows.
QByteArray storedImageFormat(const std::string& path);

// `image` encoded in `format`, JPEG at quality 100. Empty, with a one-line
// reason in `error`, for a format Qt cannot write or a failed encoding.
QByteArray encodeImage(const QImage& image, const QByteArray& format, std::string* error);

// Replaces the regular file at `path` (a local byte path) with `image` on
// white, in the file's own format, working in the file's folder as it was
// opened at the start. The new file is unnamed until it replaces the old
// (named only where the file system has no unnamed files). Just before the
// replacement the name must still hold the file as `expected` (when given;
// else as first examined): same device, inode, size and modification time,
// and the same content (`expected`'s digest when it has one; else as first
// examined), status and single name. Nothing on success, with the new
// file's stamp and digest in `written` when given; otherwise the reason in
// one line, the file and its folder left as they were: not a regular file,
// changed since it was read, other names (hard links), a mount point, an
// append-only or immutable file, another user's file in a sticky folder, a
// format that cannot be written back, an encoding failure, a file or folder
// that cannot be written, an owner, group, ACL or extended attribute that
// cannot be kept. A mode, owner or group that the file system cannot set
// (ENOSYS, EOPNOTSUPP) counts as kept when the new file already has it.
std::optional<std::string> writeMaskedImage(const std::string& path, const QImage& image,
                                            const FileStamp* expected = nullptr,
                                            FileStamp* written = nullptr);

// The steps of a write-back, in order.
enum class WriteBackStep {
  folderOpened,   // the folder is open; the file not yet examined
  fileExamined,   // the file checked and its format told
  encoded,        // the new content is in memory
  temporaryMade,  // the new file exists beside the old
  dataDurable,    // the new content is written and synced; the last check follows
  replaced,       // the new file holds the name
};

// For tests: `after` runs after each step of every write-back; with
// `namedTemporary` the temporary file is the named one of file systems
// without unnamed files; `chown` and `chmod` stand in for fchown and fchmod
// on the new file (a file system that refuses them). The default seam does
// none of these.
struct WriteBackSeam {
  std::function<void(WriteBackStep)> after;
  bool namedTemporary = false;
  std::function<int(int fd, uid_t owner, gid_t group)> chown = nullptr;
  std::function<int(int fd, mode_t mode)> chmod = nullptr;
};
void setWriteBackSeam(WriteBackSeam seam);

}  // namespace veltrio
