// An anonymous file in memory for a reader that wants a path: its bytes are
// sealed against every change once written, it is reached through
// /proc/self/fd while the object lives, and it goes with the process however
// the process ends. Nothing of it reaches a file system.
#pragma once

#include <QByteArray>
#include <string>
#include <system_error>

namespace veltrio {

class MemoryFile {
 public:
  // Setting: false makes every construction fail as unavailable, so that
  // callers take their fallback.
  static inline bool Enabled = true;

  // Thrown when this system offers no sealed memory files reachable by path
  // (no memfd_create or sealing, no /proc, or Enabled false); callers may
  // fall back. Other failures throw std::system_error.
  class Unavailable : public std::system_error {
   public:
    using std::system_error::system_error;
  };

  // A sealed file holding `bytes`; `name` only labels it. Throws
  // Unavailable or std::system_error, leaving nothing behind.
  MemoryFile(const char* name, const QByteArray& bytes);
  // Closes the file; readers that opened it keep their own descriptions.
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // "/proc/self/fd/N": opens the file read-only in this process only.
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace veltrio
