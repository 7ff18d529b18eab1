// A fresh folder that only this user can enter (mode 0700) for plain copies
// of protected files. Before anything else goes in, a marker is written that
// holds a fixed line and the random token of the folder's name: that proves
// the folder ours. It is opened once and reached through that descriptor
// only, in a folder of this user or root. It is locked while its object
// lives, and everything goes when the object does; a sweep removes marked
// folders that no one holds.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace veltrio {

class PrivateFolder {
 public:
  // Whether the constructor may make `parent` itself.
  enum class Parent { mustExist, mayBeMade };

  // Test seam: called after each step that changes the disk, with its name
  // ("folder", "marker", "file", "unlink file", "unlink marker", "rmdir").
  static inline std::function<void(const char* step)> afterStep;

  // Makes a new folder "veltrio-<32 hex digits>" under `parent` and writes
  // its marker; folder, marker and files get their modes whatever the umask.
  // With mayBeMade a missing `parent` is made (mode 0700), only when the
  // folder holding it exists; nothing above it is ever made, and `parent` is
  // not followed through a link. Refuses (EPERM) a `parent`, or with
  // mayBeMade the folder holding it, of another user than this one or root.
  // Throws std::system_error, leaving nothing behind.
  explicit PrivateFolder(const QString& parent, Parent how = Parent::mustExist);
  // Removes the files written through write(), the marker (last) and the
  // folder itself.
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // The folder's path by name, for messages; readers get write()'s answer.
  const QString& path() const { return path_; }

  // Writes `bytes` to a new file `name` of the folder and answers a path
  // that leads to it through the folder's descriptor ("/proc/self/fd/N/name";
  // by name only where /proc is missing).
  // Refuses names with a slash, "." and ".." (EINVAL), the marker's name and
  // a name already written (EEXIST); throws std::system_error and leaves no
  // partial file.
  QString write(const QString& name, const QByteArray& bytes);

  // Removes, under `parent`, the folders of this user that carry a valid
  // marker, that no living object holds and that hold nothing but the marker
  // and regular files named in `names`; in them it removes only those. A
  // folder without a valid marker is never touched, whatever its name, and a
  // missing `parent` is not made; `parent` is held to the owner rule of the
  // constructor, as `how` says. Answers how many folders went. Never throws.
  static int sweep(const QString& parent, const QStringList& names, Parent how = Parent::mustExist);

 private:
  QString path_;
  QString reach_;  // the folder, through its descriptor where /proc allows
  std::string name_;
  int parent_ = -1;
  int folder_ = -1;
  std::vector<std::string> files_;
};

}  // namespace veltrio
