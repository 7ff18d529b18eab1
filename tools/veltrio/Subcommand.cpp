#include "Subcommand.h"

#include <QFile>
#include <QFileInfo>
#include <exception>
#include <iostream>

#include "VeltrioSDK/AiDocument.h"

namespace veltrio::cli {

std::vector<Subcommand>& subcommands() {
  static std::vector<Subcommand> all;
  return all;
}

Subcommand::Registration::Registration(const Subcommand& subcommand) {
  subcommands().push_back(subcommand);
}

int fail(const QString& message) {
  std::cerr << "veltrio: " << message.toStdString() << std::endl;
  return kFailure;
}

int usage(const Subcommand& subcommand) {
  std::cerr << "usage: veltrio " << subcommand.name << ' ' << subcommand.usage << std::endl;
  return kUsage;
}

std::shared_ptr<AiDocument> openDocument(const QString& path) {
  QFileInfo file(path);
  try {
    return AiDocument::create(nullptr, QFile::encodeName(path).toStdString());
  } catch (const VeltrioError&) {
    if (VeltrioError::code == VeltrioError::INVALID_IMAGE_PATH) {
      fail(path + ": no such file");
    } else if (file.isDir()) {
      fail(path + ": is a folder, not an image");
    } else if (!file.isReadable()) {
      fail(path + ": cannot be read (permission denied)");
    } else {
      fail(path + ": not an image that can be read");
    }
  } catch (const std::exception& error) {
    fail("cannot start the engine for " + path + ": " + QString::fromLocal8Bit(error.what()));
  } catch (...) {
    fail("cannot start the engine for " + path + ": the configuration assets cannot be read");
  }
  return nullptr;
}

}  // namespace veltrio::cli
