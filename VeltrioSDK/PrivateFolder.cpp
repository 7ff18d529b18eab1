#include "VeltrioSDK/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
  // A sweeper may take a new folder's lock before its maker and remove it
  // while it is empty; the maker then tries again.
  for (int attempt = 0;; ++attempt) {
    QByteArray name = QFile::encodeName(QDir(parent).filePath("veltrio-XXXXXX"));
    if (!::mkdtemp(name.data()))
      fail(errno, "cannot make a private folder in " + parent.toStdString());
    const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
      const int error = errno;
      ::rmdir(name.constData());
      if (error == ENOENT && attempt < 3) continue;
      fail(error, "cannot open " + name.toStdString());
    }
    int locked = 0;
    do {
      locked = ::flock(folder, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat st {};
    if (locked == 0 && ::fstat(folder, &st) == 0 && st.st_nlink > 0) {
      folder_ = folder;
      path_ = QFile::decodeName(name);
      return;
    }
    const int error = locked != 0 ? errno : ENOENT;
    ::close(folder);
    ::rmdir(name.constData());
    if (attempt >= 3) fail(error, "cannot hold " + name.toStdString());
  }
}

PrivateFolder::~PrivateFolder() {
  for (const std::string& file : files_) ::unlinkat(folder_, file.c_str(), 0);
  ::rmdir(QFile::encodeName(path_).constData());
  // The lock goes last, with the folder already gone.
  if (folder_ >= 0) ::close(folder_);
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

namespace {

// Names of the entries of an open folder, "." and ".." left out; false when
// it cannot be listed.
bool entriesOf(int folder, std::vector<std::string>& names) {
  const int copy = ::dup(folder);
  if (copy < 0) return false;
  DIR* list = ::fdopendir(copy);
  if (list == nullptr) {
    ::close(copy);
    return false;
  }
  ::rewinddir(list);
  while (const dirent* entry = ::readdir(list)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(list);
  return true;
}

bool isFolderName(const std::string& name) {
  if (name.size() != 14 || name.compare(0, 8, "veltrio-") != 0) return false;
  for (size_t i = 8; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Removes one left-over folder when no one holds it and it holds only
// regular files of the given names.
bool sweepOne(int parent, const std::string& name, const QStringList& names) {
  struct stat st {};
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
    return false;
  }
  const int folder =
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  bool removed = false;
  struct stat opened {};
  std::vector<std::string> files;
  if (::fstat(folder, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev &&
      ::flock(folder, LOCK_EX | LOCK_NB) == 0 && entriesOf(folder, files)) {
    bool ours = true;
    for (const std::string& file : files) {
      struct stat f {};
      ours = ours && names.contains(QFile::decodeName(QByteArray::fromStdString(file))) &&
             ::fstatat(folder, file.c_str(), &f, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(f.st_mode);
    }
    if (ours) {
      for (const std::string& file : files) ::unlinkat(folder, file.c_str(), 0);
      removed = ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
    }
  }
  ::close(folder);
  return removed;
}

}  // namespace

int PrivateFolder::sweep(const QString& parent, const QStringList& names) {
  const int folder =
      ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 0;
  std::vector<std::string> entries;
  int swept = 0;
  if (entriesOf(folder, entries)) {
    for (const std::string& entry : entries) {
      if (isFolderName(entry) && sweepOne(folder, entry, names)) ++swept;
    }
  }
  ::close(folder);
  return swept;
}

}  // namespace veltrio
