/*
 * Reads a whole local file through one descriptor: it opens without blocking, checks that same
 * descriptor with fstat, refuses anything that is not a regular file or is over the limit, then
 * hands the descriptor to QFile to read everything. `outcome` names the step that stopped it, with
 * errno or Qt's message. writeWhole calls write() until every byte is taken.
 */
#include "platform/LocalFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace veltrio {

LocalFile readLocalFile(const std::string& path, qint64 maxBytes) {
  LocalFile file;
  // c_str() would cut a name at an embedded NUL and open another file, so such names fail as
  // ENOENT without calling open().
  const int fd = path.empty() || path.find('\0') != std::string::npos
                     ? (errno = ENOENT, -1)
                     : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 || ::fstat(fd, &file.status) != 0) {
    file.error = errno;
    if (fd >= 0) ::close(fd);
    return file;
  }
  if (!S_ISREG(file.status.st_mode) || file.status.st_size > maxBytes) {
    ::close(fd);
    file.outcome = S_ISREG(file.status.st_mode) ? LocalFile::Outcome::tooLarge
                                                : LocalFile::Outcome::notRegular;
    return file;
  }
  QFile reader;
  // On success QFile owns the descriptor and closes it, so only the failure path closes it here.
  if (!reader.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    file.outcome = LocalFile::Outcome::notRead;
    file.readError = reader.errorString();
    return file;
  }
  file.bytes = reader.readAll();
  if (reader.error() != QFileDevice::NoError) {
    file.outcome = LocalFile::Outcome::notRead;
    file.readError = reader.errorString();
    // Bytes from a partial read are dropped, so a caller never gets them along with notRead.
    file.bytes.clear();
    return file;
  }
  file.outcome = LocalFile::Outcome::read;
  return file;
}

int writeWhole(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as EIO, so the loop cannot spin forever.
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace veltrio
