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
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VeltrioSDK/AssetKey.h"
#include "jsonconfig/json.h"
#include "jsonconfig/jsonctx.h"
#include "jsonconfig/jsonparser.h"
#include "tools/QuotedName.h"
#include "tools/pack-asset/AssetPacking.h"

namespace {

const char kUsage[] =
    "usage: veltrio-pack-asset [--key-file FILE] SOURCE ASSET\n"
    "       veltrio-pack-asset --kind-list SOURCE LIST\n"
    "SOURCE is named DocConfig.json, Conf_Entity.json or ExtractionConfig.json.\n";

const char kUsageLine[] =
    "usage: veltrio-pack-asset [--key-file FILE] SOURCE ASSET, or --kind-list SOURCE LIST";

// The system's reason for `error`, as "(reason)".
std::string because(int error) { return std::string(" (") + std::strerror(error) + ")"; }

// The whole file, or nothing with the system's reason in `reason`.
std::optional<std::string> readFile(const std::string& path, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = because(errno);
    return std::nullopt;
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = because(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(chunk, size_t(n));
  }
  ::close(fd);
  return text;
}

// Writes beside the target, then renames over it; the system's reason when
// that fails.
std::optional<std::string> writeFile(const std::string& path, const std::string& bytes) {
  const std::string tmp = path + ".part";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return because(errno);
  int error = 0;
  for (size_t done = 0; done < bytes.size() && error == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += size_t(n);
    if (n < 0 && errno != EINTR) error = errno;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(tmp.c_str());
    return because(error);
  }
  return std::nullopt;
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

int badUsage(const std::string& reason) {
  std::cerr << "veltrio-pack-asset: " << reason << "; " << kUsageLine << "\n";
  return 2;
}

using veltrio::tools::quotedName;

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a write error, told as such
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      return fail("cannot write to standard output" + because(errno));
    }
    return 0;
  }
  bool listKinds = false;
  std::string key = veltrio::kDefaultAssetKey;
  if (args.size() == 3 && args[0] == "--kind-list") {
    listKinds = true;
    args.erase(args.begin());
  } else if (args.size() == 4 && args[0] == "--key-file") {
    std::string reason;
    std::optional<std::string> fromFile = readFile(args[1], reason);
    if (!fromFile) return fail("cannot read the key file " + quotedName(args[1]) + reason);
    key = *fromFile;
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    if (key.size() != 32) return fail("the key must be 32 bytes");
    args.erase(args.begin(), args.begin() + 2);
  }
  for (const std::string& arg : args) {
    if (arg.starts_with("-") && arg.size() > 1 && arg != "--kind-list" && arg != "--key-file") {
      return badUsage("unknown option " + quotedName(arg));
    }
  }
  if (args.size() != 2 || args[0].starts_with("--")) {
    return badUsage("a SOURCE and an ASSET are needed");
  }
  const std::string& source = args[0];
  const std::string& target = args[1];
  namespace packing = veltrio::packing;

  const std::optional<packing::ConfigKind> kind = packing::kindOfFile(source);
  if (!kind) {
    return fail(quotedName(source) +
                ": not a configuration file (DocConfig.json, Conf_Entity.json or "
                "ExtractionConfig.json)");
  }
  if (listKinds && *kind != packing::ConfigKind::document) {
    return fail(quotedName(source) + ": kinds are listed from DocConfig.json only");
  }
  std::string reason;
  std::optional<std::string> text = readFile(source, reason);
  if (!text) return fail("cannot read " + quotedName(source) + reason);
  text = packing::withoutByteOrderMark(std::move(*text));
  std::optional<packing::Refusal> refusal = packing::engineRefusal(*kind, *text);
  if (!refusal) refusal = packing::nonUtf8Text(*text);
  if (refusal) {
    std::cerr << quotedName(source) << ":";
    if (refusal->line > 0) std::cerr << refusal->line << ":" << refusal->column << ":";
    std::cerr << " " << veltrio::tools::withControlsEscaped(refusal->complaint) << "\n";
    return 1;
  }

  std::optional<std::string> output;
  if (listKinds) {
    output = packing::kindList(*text);
    if (!output) return fail(quotedName(source) + ": the engine refuses it");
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
    if (!plain) return fail(quotedName(source) + ": a number plain JSON cannot hold");
    if (!same || packing::engineRefusal(*kind, *plain)) {
      return fail(quotedName(source) + ": the plain rewrite does not read back the same");
    }
    const std::optional<std::string> packed = compress(*plain);
    if (packed) output = encrypt(*packed, key);
    if (!output) return fail("cannot pack " + quotedName(source));
  }
  if (std::optional<std::string> failed = writeFile(target, *output)) {
    return fail("cannot write " + quotedName(target) + *failed);
  }
  return 0;
}
