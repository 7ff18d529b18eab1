// Turns a configuration asset of the resource folder back into its JSON
// bytes: a 16-byte IV, then AES-256-CBC ciphertext (PKCS#7) of one zlib
// stream. Keeps no state besides the key setting; writes nothing.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "VeltrioSDK/AssetKey.h"

namespace veltrio {

class AssetsHandler {
 public:
  // Thrown for the four ways an asset fails; the case is also its code.
  class AssetsHandlerError : public std::exception {
   public:
    enum Case : int {
      invalidIV = 0,
      decryptionFailed = 1,
      decompressionFailed = 2,
      fileReadFailed = 3
    };
    explicit AssetsHandlerError(Case c) : case_(c) {}
    Case code() const { return case_; }
    const char* what() const noexcept override;
    bool operator==(const AssetsHandlerError& other) const { return case_ == other.case_; }

   private:
    Case case_;
  };

  // Setting: the 32-byte decryption key (the project's own key by default).
  // Never printed or logged.
  static inline std::string Key = kDefaultAssetKey;

  // Setting: the most bytes an asset may inflate to (64 MiB by default); a
  // payload beyond it is refused with decompressionFailed before it is held.
  static inline qsizetype MaxInflatedSize = qsizetype{64} * 1024 * 1024;

  // The inflated payload of the asset with this full resource name (no
  // extension added). fileReadFailed for a name the resource folder lacks;
  // a file that is there but cannot be read throws std::system_error; the
  // rest as decryptAsset.
  static QByteArray decryptAndDecompress(const QString& assetName);

  // The inflated payload of asset bytes: invalidIV under 17 bytes, then the
  // errors of the two steps. std::invalid_argument when Key is not 32 bytes.
  static QByteArray decryptAsset(const QByteArray& asset);

  // Plaintext without its padding; decryptionFailed for a ciphertext that is
  // not whole blocks or whose padding is invalid. std::invalid_argument for
  // a key other than 32 bytes or an IV other than 16.
  static QByteArray aesCBCDecrypt(const QByteArray& data, const QByteArray& key,
                                  const QByteArray& iv);

  // The bytes of the zlib stream at the start of `data` (bytes after its end
  // are ignored); decompressionFailed for a bad header, damaged data, a
  // stream that ends before its end marker or one that inflates beyond
  // MaxInflatedSize.
  static QByteArray decompressZlib(const QByteArray& data);
};

}  // namespace veltrio

template <>
struct std::hash<veltrio::AssetsHandler::AssetsHandlerError> {
  std::size_t operator()(const veltrio::AssetsHandler::AssetsHandlerError& e) const noexcept {
    return std::hash<int>()(e.code());
  }
};
