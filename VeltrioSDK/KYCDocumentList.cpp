/*
 * Reads the document-kind list from the plain resource or the encrypted asset, turns the bytes
 * into UTF-8 text and leaves parsing to namesOf. Each failure is printed once through readError
 * and becomes an empty optional; fromAsset catches every std::exception the asset reader throws,
 * so none reaches the caller.
 */
#include "VeltrioSDK/KYCDocumentList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringConverter>
#include <QStringDecoder>
#include <exception>
#include <iostream>

#include "VeltrioSDK/AssetsHandler.h"
#include "VeltrioSDK/Resources.h"

namespace veltrio {
namespace {

// Returning std::nullopt_t lets each caller write return readError(...) whatever optional type it
// gives back.
std::nullopt_t readError(const QString& description) {
  std::cout << "Error reading or parsing JSON: " << description.toStdString() << std::endl;
  return std::nullopt;
}

// The text of `bytes` in `encoding`, as UTF-8; nothing for bytes that are not
// valid in it.
std::optional<QByteArray> asUtf8(const QByteArray& bytes, QStringConverter::Encoding encoding) {
  // A stateless decoder flags any invalid sequence through hasError, so replacement characters
  // never pass as good text.
  QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text.toUtf8();
}

}  // namespace

std::optional<std::vector<std::string>> KYCDocumentList::fromResource() {
  const std::optional<QString> path = Resources::path(QStringLiteral("DocConfig.json"));
  if (!path) return readError(QStringLiteral("DocConfig.json: no such resource"));
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) return readError(file.errorString());
  const QByteArray bytes = file.readAll();
  // readAll reports no failure of its own, so the device error is checked afterwards.
  if (file.error() != QFileDevice::NoError) return readError(file.errorString());
  const std::optional<QByteArray> text = asUtf8(bytes, QStringConverter::Utf8);
  if (!text) return readError(QStringLiteral("DocConfig.json is not valid UTF-8"));
  return namesOf(*text);
}

std::optional<std::vector<std::string>> KYCDocumentList::fromAsset() {
  QByteArray bytes;
  try {
    bytes = AssetsHandler::decryptAndDecompress(QStringLiteral("DocConfig.quendal"));
  } catch (const std::exception& e) {
    return readError(QString::fromUtf8(e.what()));
  }
  // The encoding is guessed from the first bytes, for instance a byte-order mark; when nothing is
  // detected the bytes are read as UTF-8.
  const auto encoding = QStringConverter::encodingForData(bytes);
  const std::optional<QByteArray> text = asUtf8(bytes, encoding.value_or(QStringConverter::Utf8));
  if (!text) return readError(QStringLiteral("DocConfig.quendal does not hold text"));
  return namesOf(*text);
}

std::optional<std::vector<std::string>> KYCDocumentList::namesOf(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) return readError(error.errorString());
  if (!document.isObject()) return std::nullopt;
  const QJsonValue kinds = document.object().value(QStringLiteral("DocConfigurations"));
  if (!kinds.isArray()) return std::nullopt;
  const QJsonArray array = kinds.toArray();
  // Every element is checked before any name is taken, so a single non-object rejects the whole
  // list instead of giving a partial one.
  for (const QJsonValue& kind : array) {
    if (!kind.isObject()) return std::nullopt;
  }
  std::vector<std::string> names;
  for (const QJsonValue& kind : array) {
    const QJsonValue name = kind.toObject().value(QStringLiteral("DocName"));
    if (name.isString()) names.push_back(name.toString().toStdString());
  }
  return names;
}

}  // namespace veltrio
