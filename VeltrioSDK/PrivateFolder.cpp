#include "VeltrioSDK/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <system_error>

namespace veltrio {

namespace {

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

PrivateFolder::PrivateFolder(const QString& parent) {
  if (!QDir().mkpath(parent)) fail(EACCES, "cannot make " + parent.toStdString());
  QByteArray name = QFile::encodeName(QDir(parent).filePath("veltrio-XXXXXX"));
  if (!::mkdtemp(name.data()))
    fail(errno, "cannot make a private folder in " + parent.toStdString());
  path_ = QFile::decodeName(name);
  folder_ = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_ < 0) {
    int error = errno;
    ::rmdir(name.constData());
    fail(error, "cannot open " + path_.toStdString());
  }
}

PrivateFolder::~PrivateFolder() {
  for (const std::string& file : files_) ::unlinkat(folder_, file.c_str(), 0);
  if (folder_ >= 0) ::close(folder_);
  ::rmdir(QFile::encodeName(path_).constData());
}

QString PrivateFolder::write(const QString& name, const QByteArray& bytes) {
  QByteArray file = QFile::encodeName(name);
  if (file.isEmpty() || file.contains('/') || file == "." || file == "..") {
    fail(EINVAL, "bad file name " + name.toStdString());
  }
  int fd = ::openat(folder_, file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
  if (fd < 0) fail(errno, "cannot create " + name.toStdString());
  files_.push_back(file.toStdString());
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  int error = 0;
  while (left > 0 && !error) {
    ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) {
      data += n;
      left -= n;
    }
  }
  if (::close(fd) != 0 && !error) error = errno;
  if (error) {
    ::unlinkat(folder_, file.constData(), 0);
    files_.pop_back();
    fail(error, "cannot write " + name.toStdString());
  }
  return QDir(path_).filePath(name);
}

}  // namespace veltrio
