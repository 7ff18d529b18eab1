// A local file read whole by its raw byte path through one descriptor opened
// without waiting: a FIFO or device is refused instead of blocking, and a
// name that is not UTF-8 still opens.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <string>

namespace veltrio {

struct LocalFile {
  enum class Outcome { read, notOpened, notRegular, tooLarge, notRead };
  Outcome outcome = Outcome::notOpened;
  int error = 0;          // errno, when not opened
  struct stat status {};  // the file's status, once opened
  QByteArray bytes;       // the content, when read
  QString readError;      // why reading failed, when it did
};

// Opens `path` (a NUL inside counts as no such file), refuses anything but a
// regular file and files over `maxBytes`, and reads the rest whole.
LocalFile readLocalFile(const std::string& path, qint64 maxBytes);

// Writes all `size` bytes of `data` to `fd`, resuming after interruptions;
// 0, or the error (EIO when nothing more is taken).
int writeWhole(int fd, const char* data, size_t size);

}  // namespace veltrio
