// The host's handle on one image file. The first construction of the process
// whose image loads starts the engine from the three configuration assets;
// requests recognise the image once and answer JSON through callbacks.
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeltrioSDK/IDocumentClassifier.h"
#include "platform/Image.h"
#include "platform/TextRecognizer.h"

namespace veltrio {

// Thrown by document construction. It carries nothing of its own: the code
// and the description are class-level and hold the latest error raised.
class VeltrioError : public std::exception {
 public:
  static constexpr std::int64_t INVALID_IMAGE_PATH = -100;  // no file at the path
  static constexpr std::int64_t INVALID_IMAGE_FILE = -101;  // unreadable, or not an image
  static inline std::int64_t code = 0;
  static inline std::string Description;
  // Why the latest error was raised, as one line: "no such file",
  // "permission denied", "not a regular file", or the decoder's reason.
  static inline std::string Reason;

  // "Veltrio - " + code + " - " + Description.
  std::string GetDesription() const;
  // The class-level description.
  const char* what() const noexcept override { return Description.c_str(); }
};

// The image file as a document read it: two stamps differ when the file was
// written or replaced in between, as far as its status shows. The digest of
// the content read also shows a rewrite that leaves the status alike.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  QByteArray digest;  // contentDigest of the bytes read; empty when they were not read
  // Same device, inode, size and modification time; digests are compared apart.
  bool operator==(const FileStamp& other) const;
};

// The stamp of the file at `path` now, without a digest; nothing when it
// cannot be examined.
std::optional<FileStamp> fileStampOf(const std::string& path);
// The stamp of a file's status, without a digest.
FileStamp fileStampOf(const struct stat& status);
// The SHA-256 of `bytes`, as a stamp's digest.
QByteArray contentDigest(const QByteArray& bytes);

class AiDocument : public std::enable_shared_from_this<AiDocument> {
 public:
  // Receives a request's answer: JSON text, or the empty text for none.
  struct ResponseCallback {
    virtual ~ResponseCallback() = default;
    virtual void accept(const std::string& response) = 0;
  };
  // Receives the classification result itself, or null for none (internal).
  struct i_ResponseCallback {
    virtual ~i_ResponseCallback() = default;
    virtual void accept(std::shared_ptr<ResultDocument> response) = 0;
  };

  // Reads one configuration asset by name; start-up uses
  // AssetsHandler::decryptAndDecompress unless one is set.
  using AssetReader = std::function<QByteArray(const QString& assetName)>;

  // Reads the image file once (any name the system can open, as raw bytes;
  // never waits on a pipe or device), decodes it, registers the document and,
  // until a start-up has succeeded, starts the engine. The bundle is not read.
  // Throws VeltrioError, nothing registered, with INVALID_IMAGE_PATH when the
  // path names no file, or INVALID_IMAGE_FILE when it cannot be read (a
  // permission refused, not a regular file) or decoded; VeltrioError::Reason
  // says which. From start-up, with the document registered and no engine
  // started, the asset error as it came or std::system_error when the plain
  // configuration cannot be written.
  static std::shared_ptr<AiDocument> create(void* mainBundle, const std::string& imagePath);

  std::string TYPE;       // document kind; written by the masking screen
  std::string FILE_PATH;  // the image file; read again only once it has changed
  // The file name without its last extension. Not unique: the masking screen
  // takes the first registered document with the ID it is given, so a host
  // that may register two files of the same name gives each document a
  // distinct ID (any text) before presenting the screen.
  std::string ID;
  std::optional<FileStamp> FILE_STAMP;  // the file as construction read it

  // Requests answer once. One that recognises returns first and answers
  // later on the main thread; on a recognised document, or when there is
  // nothing to recognise with, the answer comes before the request returns.
  // A request that would recognise while no Qt application object exists
  // answers the empty text at once: nothing could deliver its completion.
  // The first recognition uses the bytes construction read while the file
  // keeps its stamp, and lets them go once it completes.
  // Extraction JSON of the image as stored (recognised with its orientation).
  void KYCExtract(std::shared_ptr<ResponseCallback> callback);
  // Detection JSON of the upright image.
  void KYCDetect(std::shared_ptr<ResponseCallback> callback);
  // Verification JSON: is the page of kind `type` (exact comparison)? The
  // empty kind answers the empty text.
  void KYCVerify(const std::string& type, std::shared_ptr<ResponseCallback> callback);
  // The classified result of the upright image, or null (internal).
  void internal_Extract(std::shared_ptr<i_ResponseCallback> callback);

  // Kind names of the plain kind list shipped with the resources; none when
  // it cannot be read or parsed.
  std::optional<std::vector<std::string>> GetKYCDocList();
  // Kind names of the encrypted document configuration asset; none when it
  // cannot be read or parsed.
  static std::optional<std::vector<std::string>> GetKYCDocumentList();

  // Prints "Initializing Document Classifier" and asks the engine to
  // initialise classification of `configSet`, dropping the answer. Only the
  // engine's own configuration handle is passed on; any other is ignored.
  void InitClassification(void* configSet);

  // Replaces the asset reader of start-up; an empty one restores the default.
  static void setAssetReader(AssetReader reader);

  // Internal to the front end.
  std::optional<RecognizedText> OCR_DATA;  // kept for every later request
  bool OCR_DONE = false;                   // a recognition has completed
  std::optional<std::string> OCR_ERROR;    // the recognizer's reason when the latest one failed
  std::optional<Image> CurrentImage;       // the image measured, without its pixels

  // Internal class-level engine state: started, the configuration and
  // classifier handles of start-up (null when the configuration failed to
  // load), the engine document of the pass in progress (null between passes).
  static inline bool bInitialized = false;
  static inline void* configurationHandle = nullptr;
  static inline void* classifierHandle = nullptr;
  static inline void* documentHandler = nullptr;

 private:
  enum class Request { extract, detect, verify, internalExtract };
  struct Pending;

  AiDocument() = default;
  static void startEngine(IDocumentClassifier& facade);
  // The image to recognise: the kept bytes while the file is unchanged, else
  // the file read anew; nothing when it no longer loads.
  std::optional<Image> imageToRecognise();
  void request(Request kind, std::string type, std::shared_ptr<ResponseCallback> callback,
               std::shared_ptr<i_ResponseCallback> internalCallback);
  // The prediction for the page, null when the engine gave no classified
  // result; nothing when the pass stopped before predicting (no text, no
  // page size in range, no blocks).
  std::optional<std::shared_ptr<ResultDocument>> enginePass(const RecognizedText& text,
                                                            const Image& image);
  void answer(const Pending& pending, const RecognizedText* text);

  IDocumentClassifier Handle;
  std::optional<QByteArray> fileBytes_;  // the file as read, until a recognition completes
};

// The process-wide registry of documents whose image loaded, in
// construction order; documents are never removed.
struct _Data {
  static std::vector<std::shared_ptr<AiDocument>>& documents();
};

}  // namespace veltrio
