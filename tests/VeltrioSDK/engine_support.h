// Test support: the front end's engine started again, from the example
// configuration read in the clear as an asset reader gives it.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "VeltrioSDK/AiDocument.h"
#include "VeltrioSDK/IDocumentClassifier.h"
#include "engine/DocConfiguration.h"

namespace veltrio::testing_support {

// The example configuration file behind an asset name
// ("DocConfig.quendal" -> examples/config/DocConfig.json), in the clear.
inline QByteArray sampleAsset(const QString& asset) {
  const QString name = asset.chopped(QStringLiteral(".quendal").size()) + ".json";
  QFile file(QStringLiteral(VELTRIO_SOURCE_DIR "/examples/config/") + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

// Makes the next document construction start the engine again.
inline void restartEngine() {
  if (objDocumentClassifier) IDocumentClassifier().UninitClassification(objDocumentClassifier);
  AiDocument::bInitialized = false;
  AiDocument::configurationHandle = nullptr;
  AiDocument::classifierHandle = nullptr;
}

}  // namespace veltrio::testing_support
