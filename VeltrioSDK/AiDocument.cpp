#include "VeltrioSDK/AiDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <iostream>

namespace veltrio {

namespace {

const std::string TAG = "veltrio_AiDocument";

[[noreturn]] void raise(std::int64_t code, const std::string& what, const std::string& path) {
  VeltrioError::code = code;
  VeltrioError::Description = TAG + what + "|" + path;
  throw VeltrioError();
}

// The file name without its last extension; a leading dot is no extension.
std::string idOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string VeltrioError::GetDesription() const {
  return "Veltrio - " + std::to_string(code) + " - " + Description;
}

std::vector<std::shared_ptr<AiDocument>>& _Data::documents() {
  static std::vector<std::shared_ptr<AiDocument>> documents;
  return documents;
}

std::shared_ptr<AiDocument> AiDocument::create(void* /*mainBundle*/, const std::string& imagePath) {
  std::shared_ptr<AiDocument> document(new AiDocument());
  QString path = QFile::decodeName(QByteArray::fromStdString(imagePath));
  if (imagePath.empty() || !QFileInfo::exists(path)) {
    raise(VeltrioError::INVALID_IMAGE_PATH, "| Invalid Image Path", imagePath);
  }
  document->FILE_PATH = imagePath;
  document->ID = idOf(imagePath);
  if (QImageReader(path).read().isNull()) {
    raise(VeltrioError::INVALID_IMAGE_FILE, "| Unable to read file", imagePath);
  }
  _Data::documents().push_back(document);
  return document;
}

void AiDocument::KYCExtract(std::shared_ptr<ResponseCallback> callback) {
  if (callback) callback->accept("");
}

void AiDocument::KYCDetect(std::shared_ptr<ResponseCallback> callback) {
  if (callback) callback->accept("");
}

void AiDocument::KYCVerify(const std::string& /*type*/, std::shared_ptr<ResponseCallback> callback) {
  if (callback) callback->accept("");
}

void AiDocument::internal_Extract(std::shared_ptr<i_ResponseCallback> callback) {
  if (callback) callback->accept(nullptr);
}

std::optional<std::vector<std::string>> AiDocument::GetKYCDocList() { return std::nullopt; }

std::optional<std::vector<std::string>> AiDocument::GetKYCDocumentList() { return std::nullopt; }

void AiDocument::InitClassification(void* configSet) {
  std::cout << "Initializing Document Classifier" << std::endl;
  if (configSet && configSet == configurationHandle) Handle.InitClassification(configSet);
}

void AiDocument::setAssetReader(AssetReader) {}

}  // namespace veltrio
