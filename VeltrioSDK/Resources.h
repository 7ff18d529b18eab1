// The resource folder: where the configuration assets, the plain kind list
// and the screen forms are found. Chosen at each call: the Folder setting,
// then $VELTRIO_RESOURCES, then the build tree's folder when running from
// the build tree (or when nothing is installed), else the installed folder.
#pragma once

#include <QString>
#include <optional>

namespace veltrio {

class Resources {
 public:
  // Setting: the folder to use; empty (the default) leaves the choice to
  // the environment and the build.
  static inline QString Folder;

  // The folder in force; it need not exist.
  static QString folder();

  // The path of the file `name` in the folder; nothing for an empty name, a
  // name holding "/" or "..", or a file that is not there.
  static std::optional<QString> path(const QString& name);
};

}  // namespace veltrio
