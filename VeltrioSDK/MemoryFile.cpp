/*
 * Builds the sealed memory file in a fixed order: create it, write every byte, seal it so its size
 * and content can no longer change, then check that its /proc/self/fd path opens this same file
 * before the path is kept. Failures that mean the facility is missing or turned off throw
 * Unavailable, so callers can fall back. Running out of descriptors or memory, or a failed write,
 * throws a plain std::system_error instead.
 */
#include "VeltrioSDK/MemoryFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace veltrio {
namespace {

[[noreturn]] void unavailable(int error, const std::string& what) {
  throw MemoryFile::Unavailable(error, std::generic_category(), what);
}

}  // namespace

MemoryFile::MemoryFile(const char* name, const QByteArray& bytes) {
  if (!Enabled) unavailable(ENOSYS, "memory files are turned off");
  fd_ = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd_ < 0) {
    const int error = errno;
    // Out of descriptors or memory is no reason to write the bytes to disk.
    if (error == EMFILE || error == ENFILE || error == ENOMEM) {
      throw std::system_error(error, std::generic_category(), "cannot make a memory file");
    }
    unavailable(error, "no memory files");
  }
  try {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // A short write moves the cursor on by n and loops for the rest; a zero return is treated as a
    // failure, so the loop cannot spin forever.
    while (left > 0) {
      const ssize_t n = ::write(fd_, data, static_cast<size_t>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        throw std::system_error(errno, std::generic_category(), "cannot fill a memory file");
      data += n;
      left -= n;
    }
    if (::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
      unavailable(errno, "memory files cannot be sealed");
    }
    // The path must lead to this very file.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    const int reader = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) unavailable(errno, "memory files cannot be opened by path");
    struct stat mine {};
    struct stat theirs {};
    const bool same = ::fstat(fd_, &mine) == 0 && ::fstat(reader, &theirs) == 0 &&
                      mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
    ::close(reader);
    if (!same) unavailable(ENOENT, "memory files cannot be opened by path");
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace veltrio
