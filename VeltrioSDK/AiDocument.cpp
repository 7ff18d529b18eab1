#include "VeltrioSDK/AiDocument.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "VeltrioSDK/AssetsHandler.h"
#include "VeltrioSDK/DocumentAnswers.h"
#include "VeltrioSDK/KYCDocumentList.h"
#include "VeltrioSDK/MemoryFile.h"
#include "VeltrioSDK/PrivateFolder.h"
#include "platform/LocalFile.h"
#include "platform/TesseractRecognizer.h"

namespace veltrio {

namespace {

const std::string TAG = "veltrio_AiDocument";

// Configuration assets and the plain files the engine reads, in start-up order.
constexpr const char* kAssets[3][2] = {{"DocConfig.quendal", "DocConfig.json"},
                                       {"Conf_Entity.quendal", "Conf_Entity.json"},
                                       {"ExtractionConfig.quendal", "ExtractionConfig.json"}};

// Page sizes the engine takes: whole points below 2^31.
constexpr double kPageLimit = 2147483648.0;

AiDocument::AssetReader& assetReader() {
  static AiDocument::AssetReader reader;
  return reader;
}

// Encoded files above this size are refused: twice the largest uncompressed
// image the recognizer accepts (2^26 pixels of 8 bytes).
constexpr qint64 kMaxFileBytes = qint64(1) << 30;

[[noreturn]] void raise(std::int64_t code, const std::string& what, const std::string& path,
                        const std::string& reason) {
  VeltrioError::code = code;
  VeltrioError::Description = TAG + what + "|" + path;
  VeltrioError::Reason = reason;
  throw VeltrioError();
}

// The system's reason for `error`, in English whatever the locale.
std::string reasonOf(int error) {
  if (error == ENOENT) return "no such file";
  if (error == ENXIO) return "not a regular file";
  const char* text = ::strerrordesc_np(error);
  std::string reason = text ? text : "error " + std::to_string(error);
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

// What one read of an image file gave: its bytes and stamp, or the error
// code and its reason.
struct FileRead {
  QByteArray bytes;
  FileStamp stamp;
  std::int64_t code = 0;
  std::string reason;
};

// Reads `path` once (a pipe or device is refused, never waited on) and tells
// a missing file (-100) from one that cannot be read (-101).
FileRead readImageFile(const std::string& path) {
  FileRead read;
  const LocalFile file = readLocalFile(path, kMaxFileBytes);
  switch (file.outcome) {
    case LocalFile::Outcome::read:
      read.bytes = file.bytes;
      read.stamp = fileStampOf(file.status);
      read.stamp.digest = contentDigest(file.bytes);
      return read;
    case LocalFile::Outcome::notOpened: {
      const int e = file.error;
      const bool noFile = e == ENOENT || e == ENOTDIR || e == ENAMETOOLONG || e == ELOOP;
      read.code = noFile ? VeltrioError::INVALID_IMAGE_PATH : VeltrioError::INVALID_IMAGE_FILE;
      read.reason = reasonOf(e);
      return read;
    }
    case LocalFile::Outcome::notRegular:
      read.reason =
          S_ISDIR(file.status.st_mode) ? "not a regular file (a folder)" : "not a regular file";
      break;
    case LocalFile::Outcome::tooLarge:
      read.reason = "too large for an image that can be read";
      break;
    case LocalFile::Outcome::notRead:
      read.reason = file.readError.toStdString();
      break;
  }
  read.code = VeltrioError::INVALID_IMAGE_FILE;
  return read;
}

// The file name without its last extension; a leading dot is no extension.
std::string idOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A folder where a private folder may go, and whether it may be made.
struct Place {
  QString folder;
  PrivateFolder::Parent how;
};

// Where a private folder for the plain configuration may go, in order: the
// program's caches folder, only while the users' caches folder that holds it
// exists (nothing above it is made), then the temporary folder, then /tmp.
// A place of another user is refused when the folder is made.
std::vector<Place> privateFolderPlaces() {
  std::vector<Place> places;
  const QString generic =
      QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
  const QString caches =
      QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
  if (QDir::isAbsolutePath(generic) && QFileInfo(generic).isDir() &&
      (caches == generic || QFileInfo(caches).path() == generic)) {
    places.push_back({caches, caches == generic ? PrivateFolder::Parent::mustExist
                                                : PrivateFolder::Parent::mayBeMade});
  }
  for (const QString& temp : {QDir::tempPath(), QStringLiteral("/tmp")}) {
    if (std::none_of(places.begin(), places.end(),
                     [&](const Place& place) { return place.folder == temp; })) {
      places.push_back({temp, PrivateFolder::Parent::mustExist});
    }
  }
  return places;
}

}  // namespace

struct AiDocument::Pending {
  Request kind;
  std::string type;
  std::shared_ptr<ResponseCallback> callback;
  std::shared_ptr<i_ResponseCallback> internalCallback;
};

std::string VeltrioError::GetDesription() const {
  return "Veltrio - " + std::to_string(code) + " - " + Description;
}

std::vector<std::shared_ptr<AiDocument>>& _Data::documents() {
  static std::vector<std::shared_ptr<AiDocument>> documents;
  return documents;
}

FileStamp fileStampOf(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   QByteArray()};
}

bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modifiedNs == other.modifiedNs;
}

QByteArray contentDigest(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<FileStamp> fileStampOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return fileStampOf(st);
}

std::shared_ptr<AiDocument> AiDocument::create(void* /*mainBundle*/, const std::string& imagePath) {
  std::shared_ptr<AiDocument> document(new AiDocument());
  FileRead file = readImageFile(imagePath);
  if (file.code == VeltrioError::INVALID_IMAGE_PATH) {
    raise(file.code, "| Invalid Image Path", imagePath, file.reason);
  }
  if (file.code != 0) raise(file.code, "| Unable to read file", imagePath, file.reason);
  QString decodeError;
  // Checked and measured as it will be read: a large photo decodes smaller.
  std::optional<Image> image = Image::fromDataForReading(file.bytes, kReadPixels, &decodeError);
  if (!image) {
    raise(VeltrioError::INVALID_IMAGE_FILE, "| Unable to read file", imagePath,
          decodeError.toStdString());
  }
  document->FILE_PATH = imagePath;
  document->ID = idOf(imagePath);
  document->FILE_STAMP = file.stamp;
  // Registered documents live as long as the process: between recognitions
  // they keep the image's measurements, not its pixels; the encoded bytes
  // only until the first recognition.
  document->CurrentImage = image->withoutPixels();
  document->fileBytes_ = std::move(file.bytes);
  _Data::documents().push_back(document);
  if (!bInitialized) startEngine(document->Handle);
  document->OCR_DONE = false;
  return document;
}

void AiDocument::setAssetReader(AssetReader reader) { assetReader() = std::move(reader); }

void AiDocument::startEngine(IDocumentClassifier& facade) {
  // The plain configuration goes to the engine in sealed memory files that
  // vanish with the process. Only where there are none does it lie in a
  // private folder, which goes on every way out of here; the marked private
  // folders left by processes that died are swept first.
  QStringList names;
  for (const auto& asset : kAssets) names << QString::fromLatin1(asset[1]);
  const std::vector<Place> places = privateFolderPlaces();
  for (const Place& place : places) PrivateFolder::sweep(place.folder, names, place.how);

  std::vector<std::unique_ptr<MemoryFile>> memory;
  std::optional<PrivateFolder> folder;
  std::string paths[3];
  for (int i = 0; i < 3; ++i) {
    QString asset = QString::fromLatin1(kAssets[i][0]);
    QByteArray plain =
        assetReader() ? assetReader()(asset) : AssetsHandler::decryptAndDecompress(asset);
    if (!folder) {
      try {
        memory.push_back(std::make_unique<MemoryFile>(kAssets[i][1], plain));
        paths[i] = memory.back()->path();
        continue;
      } catch (const MemoryFile::Unavailable&) {
      }
      for (int f = 0; !folder; ++f) {
        try {
          folder.emplace(places[f].folder, places[f].how);
        } catch (const std::system_error&) {
          if (f + 1 == static_cast<int>(places.size())) throw;
        }
      }
    }
    paths[i] = QFile::encodeName(folder->write(names[i], plain)).toStdString();
  }
  void* configSet =
      facade.getDocConfigsFromFiles(paths[0].c_str(), paths[1].c_str(), paths[2].c_str());
  void* classifier = facade.InitClassification(configSet);
  if (!classifier) {
    std::cerr << "veltrio: the document configuration did not load; requests will answer nothing"
              << std::endl;
  }
  // The engine wants a document made at start-up; nothing reads it.
  facade.DestroyDocument(facade.CreateNewDocument(1, 0, 0));
  configurationHandle = configSet;
  classifierHandle = classifier;
  documentHandler = nullptr;
  bInitialized = true;
}

void AiDocument::InitClassification(void* configSet) {
  std::cout << "Initializing Document Classifier" << std::endl;
  if (configSet && configSet == configurationHandle) Handle.InitClassification(configSet);
}

std::optional<std::vector<std::string>> AiDocument::GetKYCDocList() {
  return KYCDocumentList::fromResource();
}

std::optional<std::vector<std::string>> AiDocument::GetKYCDocumentList() {
  return KYCDocumentList::fromAsset();
}

void AiDocument::KYCExtract(std::shared_ptr<ResponseCallback> callback) {
  request(Request::extract, {}, std::move(callback), nullptr);
}

void AiDocument::KYCDetect(std::shared_ptr<ResponseCallback> callback) {
  request(Request::detect, {}, std::move(callback), nullptr);
}

void AiDocument::KYCVerify(const std::string& type, std::shared_ptr<ResponseCallback> callback) {
  request(Request::verify, type, std::move(callback), nullptr);
}

void AiDocument::internal_Extract(std::shared_ptr<i_ResponseCallback> callback) {
  request(Request::internalExtract, {}, nullptr, std::move(callback));
}

void AiDocument::request(Request kind, std::string type, std::shared_ptr<ResponseCallback> callback,
                         std::shared_ptr<i_ResponseCallback> internalCallback) {
  Pending pending{kind, std::move(type), std::move(callback), std::move(internalCallback)};
  // Nothing to verify against, or no classifier to ask: no answer.
  if ((kind == Request::verify && pending.type.empty()) || !classifierHandle) {
    return answer(pending, nullptr);
  }
  if (OCR_DONE && OCR_DATA) {
    fileBytes_.reset();
    return answer(pending, &*OCR_DATA);
  }
  // Without an application object no completion could ever be delivered.
  if (!QCoreApplication::instance()) return answer(pending, nullptr);

  std::optional<Image> loaded = imageToRecognise();
  if (!loaded) return answer(pending, nullptr);
  std::optional<ImageOrientation> orientation;
  Image recognised;
  if (kind == Request::extract) {
    orientation = loaded->orientation();
    recognised = std::move(*loaded);
  } else if (loaded->scale() == 1.0) {
    recognised = loaded->fixedOrientation();
  } else {
    // Turned at the decoded size, not redrawn at the full size in points.
    const Image upright = Image(loaded->bitmap(), loaded->orientation()).fixedOrientation();
    if (!upright.isNull())
      recognised = Image(upright.bitmap(), ImageOrientation::up, loaded->scale());
  }
  // The document keeps the measurements; the recognizer gets the pixels.
  CurrentImage = recognised.withoutPixels();
  // The recognizer may go once started; its completion holds the document.
  std::unique_ptr<TextRecognizer> recognizer = makeTextRecognizer();
  if (!recognizer) return answer(pending, nullptr);
  std::shared_ptr<AiDocument> self = shared_from_this();
  recognizer->process(
      recognised, orientation,
      [self, pending](std::optional<RecognizedText> text, std::optional<std::string> error) {
        self->OCR_ERROR = std::move(error);
        if (!text || self->OCR_ERROR) return self->answer(pending, nullptr);
        self->OCR_DATA = std::move(text);
        self->OCR_DONE = true;
        self->fileBytes_.reset();
        self->answer(pending, &*self->OCR_DATA);
      });
}

std::optional<Image> AiDocument::imageToRecognise() {
  // Decoded no larger than the recognizer reads, where the decoder can.
  if (fileBytes_ && fileStampOf(FILE_PATH) == FILE_STAMP) {
    return Image::fromDataForReading(*fileBytes_, kReadPixels);
  }
  // Replaced or gone since construction (the masking screen writes its
  // result over it): what is there now counts.
  fileBytes_.reset();
  FileRead file = readImageFile(FILE_PATH);
  if (file.code != 0) return std::nullopt;
  return Image::fromDataForReading(file.bytes, kReadPixels);
}

void AiDocument::answer(const Pending& pending, const RecognizedText* text) {
  std::optional<std::shared_ptr<ResultDocument>> predicted;
  if (text && CurrentImage) predicted = enginePass(*text, *CurrentImage);
  std::shared_ptr<ResultDocument> result = predicted ? *predicted : nullptr;

  if (pending.kind == Request::internalExtract) {
    if (pending.internalCallback) pending.internalCallback->accept(result);
    return;
  }
  std::string response;
  switch (pending.kind) {
    case Request::extract:
      if (result) response = createExtractionJSON(*result).value_or("");
      break;
    case Request::detect:
      if (result) response = createDetectionJSON(*result).value_or("");
      break;
    case Request::verify:
      if (predicted) {
        bool verified = result && result->documentName == pending.type;
        response = createVerificationJSON(verified, verified ? result->confidence : "UNKNOWN")
                       .value_or("");
      }
      break;
    case Request::internalExtract:
      break;
  }
  if (pending.callback) pending.callback->accept(response);
}

std::optional<std::shared_ptr<ResultDocument>> AiDocument::enginePass(const RecognizedText& text,
                                                                      const Image& image) {
  if (text.text.empty()) return std::nullopt;
  QSizeF size = image.size();
  double width = size.width();
  double height = size.height();
  if (!(width > 0 && height > 0 && width < kPageLimit && height < kPageLimit)) return std::nullopt;

  void* document = Handle.CreateNewDocument(1, static_cast<int>(width), static_cast<int>(height));
  documentHandler = document;
  // Every engine document goes once its pass is over.
  struct Release {
    IDocumentClassifier& facade;
    void* document;
    ~Release() {
      facade.DestroyDocument(document);
      documentHandler = nullptr;
    }
  } release{Handle, document};

  if (text.blocks.empty()) return std::nullopt;
  for (const RecognizedBlock& block : text.blocks) {
    for (const RecognizedLine& line : block.lines) {
      const QRectF& f = line.frame;
      Handle.AddTextToDocument(document, line.text ? line.text->c_str() : "",
                               std::min(f.left(), f.right()), std::min(f.top(), f.bottom()),
                               std::max(f.left(), f.right()), std::max(f.top(), f.bottom()), "",
                               "");
    }
  }
  return Handle.Predict(document, classifierHandle);
}

}  // namespace veltrio
