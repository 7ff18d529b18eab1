/*
 * Turns a configuration asset into plain bytes: decryptAndDecompress finds the named file among
 * the resources and reads it whole, and decryptAsset splits off the leading 16-byte initialisation
 * vector. aesCBCDecrypt undoes AES-256-CBC with the class key, and decompressZlib inflates the
 * result under a size cap. A missing asset, a bad cipher text or a damaged stream throws
 * AssetsHandlerError; an open or read failure throws std::system_error.
 */
#include "VeltrioSDK/AssetsHandler.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <QFile>
#include <cerrno>
#include <climits>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "VeltrioSDK/Resources.h"

namespace veltrio {
namespace {

// The AES block and initialisation-vector size.
constexpr int kBlock = 16;
// Output is inflated through a stack buffer of this many bytes at a time.
constexpr int kChunk = 4096;

using Error = AssetsHandler::AssetsHandlerError;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

const auto* bytes(const QByteArray& a) {
  return reinterpret_cast<const unsigned char*>(a.constData());
}

}  // namespace

const char* AssetsHandler::AssetsHandlerError::what() const noexcept {
  switch (case_) {
    case invalidIV:
      return "asset too short for its initialisation vector";
    case decryptionFailed:
      return "asset decryption failed";
    case decompressionFailed:
      return "asset decompression failed";
    case fileReadFailed:
      return "asset not found in the resource folder";
  }
  return "asset error";
}

QByteArray AssetsHandler::decryptAndDecompress(const QString& assetName) {
  const std::optional<QString> path = Resources::path(assetName);
  if (!path) throw Error(Error::fileReadFailed);
  QFile file(*path);
  // Cleared first so a failed open without errno set reports EIO, not a stale code.
  errno = 0;
  if (!file.open(QIODevice::ReadOnly)) {
    const int code = errno != 0 ? errno : EIO;
    throw std::system_error(code, std::generic_category(),
                            (assetName + QStringLiteral(": ") + file.errorString()).toStdString());
  }
  const QByteArray asset = file.readAll();
  // readAll alone cannot tell a read error from an empty file.
  if (file.error() != QFileDevice::NoError) {
    throw std::system_error(EIO, std::generic_category(),
                            (assetName + QStringLiteral(": ") + file.errorString()).toStdString());
  }
  return decryptAsset(asset);
}

QByteArray AssetsHandler::decryptAsset(const QByteArray& asset) {
  // An asset of 16 bytes or fewer holds at most the vector and no cipher text.
  if (asset.size() <= kBlock) throw Error(Error::invalidIV);
  const QByteArray key = QByteArray::fromStdString(Key);
  const QByteArray plain = aesCBCDecrypt(asset.mid(kBlock), key, asset.left(kBlock));
  return decompressZlib(plain);
}

QByteArray AssetsHandler::aesCBCDecrypt(const QByteArray& data, const QByteArray& key,
                                        const QByteArray& iv) {
  if (key.size() != 32) throw std::invalid_argument("Key must be 32 bytes for AES-256");
  if (iv.size() != kBlock) throw std::invalid_argument("IV must be 16 bytes for AES-CBC");
  // Keeps data.size() + kBlock within int, as both the buffer size and the cast below need.
  if (data.size() > INT_MAX - 2 * kBlock) throw Error(Error::decryptionFailed);

  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv)) != 1) {
    throw Error(Error::decryptionFailed);
  }
  // Decryption may write up to one block past the input length before padding is removed.
  QByteArray out(data.size() + kBlock, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  int last = 0;
  if (EVP_DecryptUpdate(ctx.get(), dst, &written, bytes(data), static_cast<int>(data.size())) !=
          1 ||
      EVP_DecryptFinal_ex(ctx.get(), dst + written, &last) != 1) {
    throw Error(Error::decryptionFailed);
  }
  // Drops the padding: 32 bytes of cipher text leave 16 to 31 plain bytes.
  out.truncate(written + last);
  return out;
}

QByteArray AssetsHandler::decompressZlib(const QByteArray& data) {
  // avail_in is a uInt, so larger input could not be handed over whole.
  if (static_cast<unsigned long long>(data.size()) > UINT_MAX)
    throw Error(Error::decompressionFailed);
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(data.constData()));
  stream.avail_in = static_cast<uInt>(data.size());
  if (inflateInit(&stream) != Z_OK) throw Error(Error::decompressionFailed);

  QByteArray result;
  unsigned char chunk[kChunk];
  int status = Z_OK;
  do {
    stream.next_out = chunk;
    stream.avail_out = kChunk;
    status = inflate(&stream, Z_NO_FLUSH);
    const qsizetype produced = kChunk - static_cast<qsizetype>(stream.avail_out);
    // The cap is checked before appending, so the result never exceeds MaxInflatedSize.
    if ((status != Z_OK && status != Z_STREAM_END) || produced > MaxInflatedSize - result.size()) {
      inflateEnd(&stream);
      throw Error(Error::decompressionFailed);
    }
    result.append(reinterpret_cast<const char*>(chunk), produced);
  } while (stream.avail_out == 0);
  inflateEnd(&stream);
  // The input is all there: a stream that stops short of its end marker is damaged.
  if (status != Z_STREAM_END) throw Error(Error::decompressionFailed);
  return result;
}

}  // namespace veltrio
