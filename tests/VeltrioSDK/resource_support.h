// Test support: point the resource folder somewhere for one test and put
// it back afterwards, settings and environment included.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <string>

#include "VeltrioSDK/AssetsHandler.h"
#include "VeltrioSDK/Resources.h"

namespace veltrio::testing_support {

class ResourceScope {
 public:
  ResourceScope()
      : folder_(Resources::Folder),
        env_(qgetenv("VELTRIO_RESOURCES")),
        hadEnv_(qEnvironmentVariableIsSet("VELTRIO_RESOURCES")),
        key_(AssetsHandler::Key) {}
  ~ResourceScope() {
    Resources::Folder = folder_;
    if (hadEnv_) {
      qputenv("VELTRIO_RESOURCES", env_);
    } else {
      qunsetenv("VELTRIO_RESOURCES");
    }
    AssetsHandler::Key = key_;
  }
  ResourceScope(const ResourceScope&) = delete;
  ResourceScope& operator=(const ResourceScope&) = delete;

  // A fresh folder inside a fresh temporary one, made the resource folder.
  QString useTemporaryFolder() {
    QDir(dir_.path()).mkdir("resources");
    Resources::Folder = dir_.filePath("resources");
    return Resources::Folder;
  }

  // Writes `bytes` as `name` (a path relative to the resource folder).
  void write(const QString& name, const QByteArray& bytes) {
    QFile f(dir_.filePath("resources/" + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }

 private:
  QString folder_;
  QByteArray env_;
  bool hadEnv_;
  std::string key_;
  QTemporaryDir dir_;
};

}  // namespace veltrio::testing_support
