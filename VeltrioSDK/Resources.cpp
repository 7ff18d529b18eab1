/*
 * Finds the resource folder anew on each call and maps a bare file name to an existing file inside
 * it. folder() tries the Folder setting, then the environment variable, and then picks between the
 * build and installed folders. path() rejects any name that could reach outside the folder before
 * joining it.
 */
#include "VeltrioSDK/Resources.h"

#include <QDir>
#include <QFileInfo>

namespace veltrio {
namespace {

// True when this process's executable lies inside the build tree.
bool runningFromBuildTree() {
  const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  const QString tree = QDir(QStringLiteral(VELTRIO_BINARY_DIR)).canonicalPath();
  return !exe.isEmpty() && !tree.isEmpty() && exe.startsWith(tree + QLatin1Char('/'));
}

}  // namespace

QString Resources::folder() {
  if (!Folder.isEmpty()) return Folder;
  const QString fromEnv = qEnvironmentVariable("VELTRIO_RESOURCES");
  if (!fromEnv.isEmpty()) return fromEnv;
  const QString built = QStringLiteral(VELTRIO_BUILD_RESOURCES_DIR);
  const QString installed = QStringLiteral(VELTRIO_INSTALLED_RESOURCES_DIR);
  // The build folder also wins when no installed folder exists but the build one does; if neither
  // exists, the installed path is answered anyway.
  if (runningFromBuildTree() || (!QFileInfo(installed).isDir() && QFileInfo(built).isDir())) {
    return built;
  }
  return installed;
}

std::optional<QString> Resources::path(const QString& name) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QStringLiteral("..")) ||
      name.contains(QChar(0))) {
    return std::nullopt;
  }
  const QString file = QDir(folder()).filePath(name);
  if (!QFileInfo(file).isFile()) return std::nullopt;
  return file;
}

}  // namespace veltrio
