// A fresh folder that only this user can enter (mode 0700) for plain copies
// of protected files. Files are created exclusively with mode 0600, never
// through a symbolic link, and everything goes when the folder object does.
// The folder is locked while its object lives, so a folder left by a process
// that died can be told from one in use and swept away.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace veltrio {

class PrivateFolder {
 public:
  // Makes a new folder with a unique name under `parent` (created when
  // missing). Throws std::system_error when it cannot be made.
  explicit PrivateFolder(const QString& parent);
  // Removes the files written through write() and the folder itself.
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const QString& path() const { return path_; }

  // Writes `bytes` to a new file `name` of the folder and answers its path.
  // Refuses names with a slash, "." and ".." (EINVAL) and a name already
  // written (EEXIST); throws std::system_error and leaves no partial file.
  QString write(const QString& name, const QByteArray& bytes);

  // Removes the private folders under `parent` that no living object holds
  // and that hold nothing but regular files named in `names`; other folders
  // and entries are left alone, and a `parent` that is missing is not made.
  // Answers how many folders went. Never throws.
  static int sweep(const QString& parent, const QStringList& names);

 private:
  QString path_;
  int folder_ = -1;
  std::vector<std::string> files_;
};

}  // namespace veltrio
