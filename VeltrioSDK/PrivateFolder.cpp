#include "VeltrioSDK/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <system_error>

#include "platform/LocalFile.h"

namespace veltrio {

namespace {

constexpr char kPrefix[] = "veltrio-";
constexpr size_t kTokenSize = 32;
constexpr char kMarker[] = ".veltrio-folder";
constexpr char kMarkerLine[] = "veltrio private folder for plain configuration copies\n";

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

void step(const char* name) {
  if (PrivateFolder::afterStep) PrivateFolder::afterStep(name);
}

// 32 lowercase hex digits from the system's random source.
std::string newToken() {
  quint32 words[kTokenSize / 8];
  QRandomGenerator::system()->fillRange(words);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (quint32 word : words) {
    for (int shift = 28; shift >= 0; shift -= 4) token += kDigits[(word >> shift) & 0xf];
  }
  return token;
}

std::string markerText(const std::string& token) { return std::string(kMarkerLine) + token + "\n"; }

// Writes a new file `name` in `folder` (exclusively, never through a link,
// mode 0600); answers 0 or the error, with no file left on error.
int writeNew(int folder, const char* name, const char* data, size_t size) {
  const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
  if (fd < 0) return errno;
  // The mode is set, not left to the umask.
  int error = ::fchmod(fd, S_IRUSR | S_IWUSR) != 0 ? errno : 0;
  if (!error) error = writeWhole(fd, data, size);
  if (::close(fd) != 0 && !error) error = errno;
  if (error) ::unlinkat(folder, name, 0);
  return error;
}

// Like writeNew, but the file takes its name only once it is whole (an
// unnamed file, linked when written), so that no kill leaves it part-written.
// Where the file system has no unnamed files, or /proc is missing, writeNew.
int writeNewWhole(int folder, const char* name, const char* data, size_t size) {
  const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return writeNew(folder, name, data, size);
  int error = ::fchmod(fd, S_IRUSR | S_IWUSR) != 0 ? errno : 0;
  if (!error) error = writeWhole(fd, data, size);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (!error && ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) != 0) {
    error = errno;
  }
  ::close(fd);
  // No /proc to link through: the named route.
  if (error == ENOENT) return writeNew(folder, name, data, size);
  return error;
}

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

// Removes the folder `name` of `parent` when it is still the open `folder`
// (and empty).
void removeIfSame(int parent, const char* name, int folder) {
  struct stat atName {};
  struct stat opened {};
  if (::fstatat(parent, name, &atName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(folder, &opened) == 0 &&
      atName.st_dev == opened.st_dev && atName.st_ino == opened.st_ino) {
    ::unlinkat(parent, name, AT_REMOVEDIR);
  }
}

// Whether an open folder may hold a private folder: one of this user's or
// root's. Another user could swap what lies in theirs.
bool isTrusted(int folder) {
  struct stat st {};
  return ::fstat(folder, &st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_uid == 0 || st.st_uid == ::geteuid());
}

// Opens the folder `name` of `parent` that this process has just made, never
// through a link, and gives it mode 0700 whatever the umask left it. Answers
// the descriptor, or -1 with errno set (EPERM: not a folder of this user).
int openMadeFolder(int parent, const char* name) {
  // Reached first by a path descriptor: the umask may have left it unreadable.
  const int path = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (path < 0) return -1;
  struct stat st {};
  int error = ::fstat(path, &st) != 0 ? errno : 0;
  if (!error && (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())) error = EPERM;
  if (!error && (st.st_mode & 07777) != S_IRWXU) {
    const std::string self = "/proc/self/fd/" + std::to_string(path);
    ::chmod(self.c_str(), S_IRWXU);  // without /proc, fchmod below serves where it can
  }
  const int folder = error ? -1 : ::openat(path, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!error && folder < 0) error = errno;
  ::close(path);
  if (!error && ::fchmod(folder, S_IRWXU) != 0) error = errno;
  if (error) {
    if (folder >= 0) ::close(folder);
    errno = error;
    return -1;
  }
  return folder;
}

// Opens the folder at `path` where private folders go (the place), held to
// isTrusted(). With mayBeMade the folder holding it is held to it too and
// the place itself is not followed through a link; `make` makes it when
// missing (mode 0700). Answers the descriptor or -1 with errno set.
int openPlace(const QByteArray& path, PrivateFolder::Parent how, bool make) {
  const auto trusted = [](int fd) {
    if (fd < 0 || isTrusted(fd)) return fd;
    ::close(fd);
    errno = EPERM;
    return -1;
  };
  if (how == PrivateFolder::Parent::mustExist) {
    return trusted(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  const QFileInfo place(QFile::decodeName(path));
  const QByteArray above = QFile::encodeName(place.path());
  const QByteArray name = QFile::encodeName(place.fileName());
  const int holder = trusted(::open(above.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (holder < 0) return -1;
  int fd = -1;
  if (make && ::mkdirat(holder, name.constData(), S_IRWXU) == 0) {
    fd = openMadeFolder(holder, name.constData());
  } else if (!make || errno == EEXIST) {
    fd = trusted(
        ::openat(holder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  const int error = errno;
  ::close(holder);
  errno = error;
  return fd;
}

}  // namespace

PrivateFolder::PrivateFolder(const QString& parent, Parent how) {
  const QByteArray parentPath = QFile::encodeName(parent);
  if (parentPath.isEmpty()) fail(ENOENT, "no folder for a private folder");
  parent_ = openPlace(parentPath, how, how == Parent::mayBeMade);
  if (parent_ < 0) {
    const int error = errno;
    fail(error,
         (error == EPERM ? "another user's folder: " : "cannot open ") + parentPath.toStdString());
  }
  std::string token;
  for (int attempt = 0;; ++attempt) {
    token = newToken();
    name_ = kPrefix + token;
    if (::mkdirat(parent_, name_.c_str(), S_IRWXU) == 0) break;
    const int error = errno;
    if (error != EEXIST || attempt >= 3) {
      ::close(parent_);
      fail(error, "cannot make a private folder in " + parentPath.toStdString());
    }
  }
  step("folder");
  // Opened once and checked: all that follows, the engine's reads included,
  // goes through this descriptor, whatever is put at the name later. Locked
  // before the marker goes in: a marked folder whose lock is free was left by
  // a process that is gone.
  folder_ = openMadeFolder(parent_, name_.c_str());
  int error = folder_ < 0 ? errno : 0;
  std::vector<std::string> entries;
  if (!error && (!entriesOf(folder_, entries) || !entries.empty())) error = EEXIST;
  const bool made = !error;  // the empty folder of this user made above
  while (!error && ::flock(folder_, LOCK_EX) != 0) {
    if (errno != EINTR) error = errno;
  }
  const std::string marker = markerText(token);
  if (!error) error = writeNewWhole(folder_, kMarker, marker.data(), marker.size());
  if (error) {
    if (made) removeIfSame(parent_, name_.c_str(), folder_);
    if (folder_ >= 0) ::close(folder_);
    ::close(parent_);
    fail(error, "cannot make a private folder in " + parentPath.toStdString());
  }
  step("marker");
  path_ = QDir(parent).filePath(QString::fromLatin1(name_));
  // Where /proc is missing, only the name is left to hand on.
  const std::string self = "/proc/self/fd/" + std::to_string(folder_);
  struct stat byName {};
  struct stat opened {};
  reach_ = ::stat(self.c_str(), &byName) == 0 && ::fstat(folder_, &opened) == 0 &&
                   byName.st_dev == opened.st_dev && byName.st_ino == opened.st_ino
               ? QString::fromLatin1(self)
               : path_;
}

PrivateFolder::~PrivateFolder() {
  for (const std::string& file : files_) {
    ::unlinkat(folder_, file.c_str(), 0);
    step("unlink file");
  }
  // The marker goes last, so that a folder left half-emptied stays provably ours.
  ::unlinkat(folder_, kMarker, 0);
  step("unlink marker");
  removeIfSame(parent_, name_.c_str(), folder_);
  step("rmdir");
  ::close(parent_);
  // The lock goes last, with the folder already gone.
  ::close(folder_);
}

QString PrivateFolder::write(const QString& name, const QByteArray& bytes) {
  QByteArray file = QFile::encodeName(name);
  if (file.isEmpty() || file.contains('/') || file == "." || file == "..") {
    fail(EINVAL, "bad file name " + name.toStdString());
  }
  if (file == kMarker) fail(EEXIST, "cannot create " + name.toStdString());
  const int error =
      writeNew(folder_, file.constData(), bytes.constData(), static_cast<size_t>(bytes.size()));
  if (error)
    fail(error, (error == EEXIST ? "cannot create " : "cannot write ") + name.toStdString());
  files_.push_back(file.toStdString());
  step("file");
  return reach_ + '/' + name;
}

namespace {

// The token of a name "veltrio-<32 lowercase hex digits>", or nothing.
std::string tokenOf(const std::string& name) {
  const size_t prefix = sizeof(kPrefix) - 1;
  if (name.size() != prefix + kTokenSize || name.compare(0, prefix, kPrefix) != 0) return {};
  for (size_t i = prefix; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
  }
  return name.substr(prefix);
}

// A regular file of this user, not followed through a link.
bool isOwnFile(int folder, const char* name) {
  struct stat st {};
  return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == ::geteuid();
}

// Whether `folder` holds the marker of `token`, byte for byte.
bool hasMarker(int folder, const std::string& token) {
  if (!isOwnFile(folder, kMarker)) return false;
  const int fd = ::openat(folder, kMarker, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string wanted = markerText(token);
  struct stat st {};
  std::string text(wanted.size() + 1, '\0');
  size_t got = 0;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size == static_cast<off_t>(wanted.size());
  while (ok && got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok && got == wanted.size() && text.compare(0, got, wanted) == 0;
}

// Removes one left-over folder when it is marked ours, no one holds it, and
// it holds nothing but the marker and regular files of the given names.
bool sweepOne(int parent, const std::string& name, const QStringList& names) {
  const std::string token = tokenOf(name);
  struct stat st {};
  if (token.empty() || ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
    return false;
  }
  const int folder =
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  bool removed = false;
  struct stat opened {};
  std::vector<std::string> files;
  if (::fstat(folder, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev &&
      ::flock(folder, LOCK_EX | LOCK_NB) == 0 && hasMarker(folder, token) &&
      entriesOf(folder, files)) {
    bool ours = true;
    for (const std::string& file : files) {
      ours = ours && (file == kMarker || names.contains(QFile::decodeName(file.c_str()))) &&
             isOwnFile(folder, file.c_str());
    }
    if (ours) {
      for (const std::string& file : files) {
        if (file == kMarker) continue;
        ::unlinkat(folder, file.c_str(), 0);
        step("unlink file");
      }
      ::unlinkat(folder, kMarker, 0);
      step("unlink marker");
      removed = ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
      step("rmdir");
    }
  }
  ::close(folder);
  return removed;
}

}  // namespace

int PrivateFolder::sweep(const QString& parent, const QStringList& names, Parent how) {
  const int folder = openPlace(QFile::encodeName(parent), how, false);
  if (folder < 0) return 0;
  std::vector<std::string> entries;
  int swept = 0;
  if (entriesOf(folder, entries)) {
    for (const std::string& entry : entries) {
      if (sweepOne(folder, entry, names)) ++swept;
    }
  }
  ::close(folder);
  return swept;
}

}  // namespace veltrio
