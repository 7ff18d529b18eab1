// Asset decoding over arbitrary bytes. The first byte picks the form: even,
// the rest is a whole asset (IV and ciphertext); odd, the rest is a
// plaintext that is first encrypted with the real key, so that damaged
// zlib streams reach the inflater. Only asset errors may be thrown, and
// whatever inflates must be what zlib's one-shot inflater makes of it.
#include <openssl/evp.h>
#include <zlib.h>

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "VeltrioSDK/AssetsHandler.h"
#include "fuzz_support.h"

namespace {

QByteArray encryptWithTheRealKey(const QByteArray& plain, const QByteArray& iv) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  FUZZ_CHECK(ctx != nullptr);
  QByteArray out(plain.size() + 16, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int n = 0;
  int last = 0;
  FUZZ_CHECK(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                                reinterpret_cast<const unsigned char*>(veltrio::kDefaultAssetKey),
                                reinterpret_cast<const unsigned char*>(iv.constData())) == 1);
  FUZZ_CHECK(EVP_EncryptUpdate(ctx.get(), dst, &n,
                               reinterpret_cast<const unsigned char*>(plain.constData()),
                               static_cast<int>(plain.size())) == 1);
  FUZZ_CHECK(EVP_EncryptFinal_ex(ctx.get(), dst + n, &last) == 1);
  out.truncate(n + last);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool plaintext = (data[0] & 1) != 0;
  const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const QByteArray iv(16, '\x5a');
  const QByteArray asset = plaintext ? iv + encryptWithTheRealKey(body, iv) : body;

  QByteArray out;
  try {
    out = veltrio::AssetsHandler::decryptAsset(asset);
  } catch (const veltrio::AssetsHandler::AssetsHandlerError& e) {
    FUZZ_CHECK(!plaintext ||
               e.code() == veltrio::AssetsHandler::AssetsHandlerError::decompressionFailed);
    return 0;
  }
  if (plaintext) {
    QByteArray check(out.size() + 1, '\0');
    uLongf checkSize = static_cast<uLongf>(check.size());
    uLong used = static_cast<uLong>(body.size());
    FUZZ_CHECK(uncompress2(reinterpret_cast<Bytef*>(check.data()), &checkSize,
                           reinterpret_cast<const Bytef*>(body.constData()), &used) == Z_OK);
    FUZZ_CHECK(checkSize == static_cast<uLongf>(out.size()));
    FUZZ_CHECK(std::memcmp(check.constData(), out.constData(), out.size()) == 0);
  }
  return 0;
}
