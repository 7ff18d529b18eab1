// veltrio-pack-asset: packs a configuration file into an asset (random
// 16-byte IV, then AES-256-CBC with PKCS#7 padding of a zlib stream of the
// file's bytes), or writes the plain list of kind names of a document
// configuration. Sources are read with the relaxed JSON dialect and refused
// when they do not parse; an asset holds the source rewritten as plain JSON
// (comments dropped, member order and duplicates kept), which any strict
// reader takes. Outputs are written whole or not at all.
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeltrioSDK/AssetKey.h"
#include "jsonconfig/json.h"
#include "jsonconfig/jsonparser.h"

namespace {

const char kUsage[] =
    "usage: veltrio-pack-asset [--key-file FILE] SOURCE ASSET\n"
    "       veltrio-pack-asset --kind-list SOURCE LIST\n";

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

struct Tree {
  explicit Tree(_jsonvalue* v) : value(v) {}
  ~Tree() {
    if (value != nullptr) json_free_value(jsonctx, value);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  _jsonvalue* value;
};

// The parsed source, or null after a message naming the place of the error.
_jsonvalue* parseSource(const std::string& path, const std::string& text) {
  int row = 0;
  int col = 0;
  _jsonvalue* tree = parse_json_string(jsonctx, text.c_str(), &row, &col);
  if (tree == nullptr) {
    std::cerr << path << ":" << row + 1 << ":" << col << ": not a valid configuration file\n";
  }
  return tree;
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

std::string jsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The tree as plain JSON, two spaces per level; false for a number that
// plain JSON cannot hold.
bool writePlain(const _jsonvalue* v, int depth, std::string& out) {
  const std::string pad(2 * (depth + 1), ' ');
  const std::string closePad(2 * depth, ' ');
  switch (v->type) {
    case JSON_NULL:
      out += "null";
      return true;
    case JSON_TRUE:
      out += "true";
      return true;
    case JSON_FALSE:
      out += "false";
      return true;
    case JSON_INTEGER:
      out += std::to_string(v->value.integer);
      return true;
    case JSON_DOUBLE: {
      if (!std::isfinite(v->value.dbl)) return false;
      char buf[32];
      const auto res = std::to_chars(buf, buf + sizeof buf, v->value.dbl);
      std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
      out += text;
      if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
      return true;
    }
    case JSON_STRING:
      out += jsonQuoted(v->value.string->text);
      return true;
    case JSON_ARRAY: {
      const uint64_t n = v->value.set->count;
      if (n == 0) {
        out += "[]";
        return true;
      }
      out += "[\n";
      for (uint64_t i = 0; i < n; ++i) {
        out += pad;
        if (!writePlain(json_array_element(v, i), depth + 1, out)) return false;
        out += i + 1 < n ? ",\n" : "\n";
      }
      out += closePad + "]";
      return true;
    }
    case JSON_OBJECT: {
      const uint64_t n = v->value.set->count;
      if (n == 0) {
        out += "{}";
        return true;
      }
      out += "{\n";
      for (uint64_t i = 0; i < n; ++i) {
        const json_member* m = json_object_member(v, i);
        out += pad + jsonQuoted(m->name->text) + ": ";
        if (!writePlain(m->value, depth + 1, out)) return false;
        out += i + 1 < n ? ",\n" : "\n";
      }
      out += closePad + "}";
      return true;
    }
    default:
      return false;
  }
}

// {"DocConfigurations":[{"DocName":...},...]} with the string names of the
// configuration, in order; nothing when it has no such array.
std::optional<std::string> kindList(const _jsonvalue* config) {
  if (config->type != JSON_OBJECT) return std::nullopt;
  const json_member* kinds = json_object_namedmember(config, "DocConfigurations");
  if (kinds == nullptr || kinds->value->type != JSON_ARRAY) return std::nullopt;
  std::string out = "{\"DocConfigurations\":[";
  bool first = true;
  for (uint64_t i = 0; i < kinds->value->value.set->count; ++i) {
    const _jsonvalue* kind = json_array_element(kinds->value, i);
    if (kind == nullptr || kind->type != JSON_OBJECT) continue;
    const json_member* name = json_object_namedmember(kind, "DocName");
    if (name == nullptr || name->value->type != JSON_STRING) continue;
    if (!first) out += ',';
    first = false;
    out += "{\"DocName\":" + jsonQuoted(name->value->value.string->text) + "}";
  }
  return out + "]}\n";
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

  const std::optional<std::string> text = readFile(source);
  if (!text) return fail("cannot read " + source);
  Tree tree(parseSource(source, *text));
  if (tree.value == nullptr) return 1;

  std::optional<std::string> output;
  if (listKinds) {
    output = kindList(tree.value);
    if (!output) return fail(source + ": no \"DocConfigurations\" array");
  } else {
    std::string plain;
    if (!writePlain(tree.value, 0, plain)) return fail(source + ": a number plain JSON cannot hold");
    plain += '\n';
    const std::optional<std::string> packed = compress(plain);
    if (packed) output = encrypt(*packed, key);
    if (!output) return fail("cannot pack " + source);
  }
  if (!writeFile(target, *output)) return fail("cannot write " + target);
  return 0;
}
