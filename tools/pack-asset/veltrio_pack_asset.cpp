// veltrio-pack-asset: packs a configuration file into an asset (random
// 16-byte IV, then AES-256-CBC with PKCS#7 padding of a zlib stream of the
// file's bytes), or writes the plain list of kind names of a document
// configuration. The file name says which configuration a source is; the
// source (a UTF-8 byte-order mark at its start skipped) is read through the
// engine's own loader and refused, with the place and the engine's
// complaint, when the engine would refuse it or a text is not UTF-8. An
// asset holds the source rewritten as plain JSON (comments dropped, member
// order kept) that reads back to the same values. Outputs are written whole
// or not at all.
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VeltrioSDK/AssetKey.h"
#include "jsonconfig/json.h"
#include "jsonconfig/jsonctx.h"
#include "jsonconfig/jsonparser.h"
#include "tools/pack-asset/AssetPacking.h"

namespace {

const char kUsage[] =
    "usage: veltrio-pack-asset [--key-file FILE] SOURCE ASSET\n"
    "       veltrio-pack-asset --kind-list SOURCE LIST\n"
    "SOURCE is named DocConfig.json, Conf_Entity.json or ExtractionConfig.json.\n";

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// Writes beside the target, then renames over it.
bool writeFile(const std::string& path, const std::string& bytes) {
  const std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
      std::error_code ignored;
      std::filesystem::remove(tmp, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

std::optional<std::string> compress(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

// IV followed by the ciphertext.
std::optional<std::string> encrypt(const std::string& plain, const std::string& key) {
  unsigned char iv[16];
  if (RAND_bytes(iv, sizeof iv) != 1) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  if (!ctx) return std::nullopt;
  std::string out(sizeof iv + plain.size() + 16, '\0');
  std::memcpy(out.data(), iv, sizeof iv);
  auto* dst = reinterpret_cast<unsigned char*>(out.data()) + sizeof iv;
  int written = 0;
  int last = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()), iv) != 1 ||
      EVP_EncryptUpdate(ctx.get(), dst, &written,
                        reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), dst + written, &last) != 1) {
    return std::nullopt;
  }
  out.resize(sizeof iv + written + last);
  return out;
}

int fail(const std::string& message) {
  std::cerr << "veltrio-pack-asset: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool listKinds = false;
  std::string key = veltrio::kDefaultAssetKey;
  if (args.size() == 3 && args[0] == "--kind-list") {
    listKinds = true;
    args.erase(args.begin());
  } else if (args.size() == 4 && args[0] == "--key-file") {
    std::optional<std::string> fromFile = readFile(args[1]);
    if (!fromFile) return fail("cannot read the key file");
    key = *fromFile;
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    if (key.size() != 32) return fail("the key must be 32 bytes");
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2 || args[0].starts_with("--")) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& source = args[0];
  const std::string& target = args[1];
  namespace packing = veltrio::packing;

  const std::optional<packing::ConfigKind> kind = packing::kindOfFile(source);
  if (!kind) {
    return fail(source +
                ": not a configuration file (DocConfig.json, Conf_Entity.json or "
                "ExtractionConfig.json)");
  }
  if (listKinds && *kind != packing::ConfigKind::document) {
    return fail(source + ": kinds are listed from DocConfig.json only");
  }
  std::optional<std::string> text = readFile(source);
  if (!text) return fail("cannot read " + source);
  text = packing::withoutByteOrderMark(std::move(*text));
  std::optional<packing::Refusal> refusal = packing::engineRefusal(*kind, *text);
  if (!refusal) refusal = packing::nonUtf8Text(*text);
  if (refusal) {
    std::cerr << source << ":";
    if (refusal->line > 0) std::cerr << refusal->line << ":" << refusal->column << ":";
    std::cerr << " " << refusal->complaint << "\n";
    return 1;
  }

  std::optional<std::string> output;
  if (listKinds) {
    output = packing::kindList(*text);
    if (!output) return fail(source + ": the engine refuses it");
  } else {
    json_ctx_functions(&json_ctx);
    _jsonvalue* tree = parse_json_string(&json_ctx, text->c_str(), nullptr, nullptr);
    std::optional<std::string> plain = packing::plainJson(tree);
    // What the engine will read must be what the source says.
    _jsonvalue* again =
        plain ? parse_json_string(&json_ctx, plain->c_str(), nullptr, nullptr) : nullptr;
    const bool same = again != nullptr && packing::sameTree(tree, again);
    if (tree != nullptr) json_free_value(&json_ctx, tree);
    if (again != nullptr) json_free_value(&json_ctx, again);
    if (!plain) return fail(source + ": a number plain JSON cannot hold");
    if (!same || packing::engineRefusal(*kind, *plain)) {
      return fail(source + ": the plain rewrite does not read back the same");
    }
    const std::optional<std::string> packed = compress(*plain);
    if (packed) output = encrypt(*packed, key);
    if (!output) return fail("cannot pack " + source);
  }
  if (!writeFile(target, *output)) return fail("cannot write " + target);
  return 0;
}
