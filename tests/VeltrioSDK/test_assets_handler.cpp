// Configuration assets: the byte format (IV, AES-256-CBC, zlib) with its
// failure cases, lookup in the resource folder, the key setting, and round
// trips through the packer and the build's own assets.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcess>
#include <functional>
#include <memory>
#include <stdexcept>
#include <variant>

#include "VeltrioSDK/AssetsHandler.h"
#include "resource_support.h"

namespace veltrio {
namespace {

using Error = AssetsHandler::AssetsHandlerError;
using testing_support::ResourceScope;

const QByteArray kIV = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

// Encrypts with AES-256-CBC through OpenSSL's EVP interface, whose padding is on by default, so
// the ciphertext is always a whole number of 16-byte blocks and at least one block long. For
// example, 40 plain bytes become 48 and 48 become 64.
QByteArray encrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv = kIV) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  // Padding adds 1 to 16 bytes, so plain.size() + 16 is always enough room for both the update and
  // the final block.
  QByteArray out(plain.size() + 16, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int n = 0;
  int last = 0;
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                     reinterpret_cast<const unsigned char*>(key.constData()),
                     reinterpret_cast<const unsigned char*>(iv.constData()));
  EVP_EncryptUpdate(ctx.get(), dst, &n, reinterpret_cast<const unsigned char*>(plain.constData()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx.get(), dst + n, &last);
  // Cuts the buffer down to the bytes the update and final calls reported writing, which drops the
  // unused slack.
  out.truncate(n + last);
  return out;
}

// A deflate stream of `bytes`: zlib-wrapped for windowBits 15, raw for -15,
// gzip for 31. Level 0 stores the bytes as they are.
QByteArray deflated(const QByteArray& bytes, int windowBits = 15, int level = 9) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound plus 32 bytes of slack lets the single Z_FINISH call below finish the whole
  // stream in one pass.
  QByteArray out(static_cast<qsizetype>(deflateBound(&s, bytes.size())) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  s.avail_in = static_cast<uInt>(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  // total_out is the length of the finished stream, so only real stream bytes are kept.
  out.truncate(static_cast<qsizetype>(s.total_out));
  deflateEnd(&s);
  return out;
}

// Assets built with this key are the ones the format cases expect to decrypt without touching
// AssetsHandler::Key.
QByteArray defaultKey() { return QByteArray(kDefaultAssetKey); }

// An asset as the packer lays it out, over any plaintext.
QByteArray assetOf(const QByteArray& plain, const QByteArray& key = defaultKey()) {
  // The layout is a 16-byte IV followed directly by the ciphertext, and the decoder reads that IV
  // back from the front.
  return kIV + encrypt(plain, key);
}

QByteArray payload(qsizetype size) {
  QByteArray p(size, '\0');
  // Builds deterministic letters so each expected result can be rebuilt exactly. For example, i=0
  // gives 'a', i=1 gives 'h', and i=13 gives (91+1)%26=14, which is 'o'.
  for (qsizetype i = 0; i < size; ++i) p[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return p;
}

// A stored-block zlib stream of 8192 bytes cut right after its first 4096
// data bytes: inflating fills the chunk exactly, then has nothing more.
QByteArray cutAfterFullChunk() {
  const QByteArray stream = deflated(payload(8192), 15, 0);
  // Keeps 2 zlib header bytes, the 5-byte stored-block header (type byte, LEN, NLEN) and 4096 data
  // bytes, 4103 bytes in all. The block still announces more data and the checksum is missing.
  return stream.left(2 + 5 + 4096);
}

// Each case expects either the exact decoded bytes or the error case that decryptAsset must throw.
struct FormatCase {
  const char* name;
  std::function<QByteArray()> asset;
  std::variant<QByteArray, Error::Case> expected;
};

// Lets gtest print the case name instead of dumping the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class AssetFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(AssetFormat, DecryptsAndInflatesOrFailsWithItsCase) {
  const FormatCase& c = GetParam();
  const QByteArray asset = c.asset();
  if (const auto* bytes = std::get_if<QByteArray>(&c.expected)) {
    EXPECT_EQ(AssetsHandler::decryptAsset(asset), *bytes);
    return;
  }
  // decryptAsset must throw here. If it returns, the test fails and reports how many bytes came
  // back.
  try {
    const QByteArray got = AssetsHandler::decryptAsset(asset);
    FAIL() << "no error; " << got.size() << " bytes";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), std::get<Error::Case>(c.expected)) << e.what();
  }
}

const QByteArray kJson = R"({"DocConfigurations":[{"DocName":"A"}]})";

// From these cases, inputs of 16 bytes or fewer are invalidIV and longer ones reach decryption.
// Ciphertext that is not whole blocks, or that was made with a wrong key, is decryptionFailed.
// Anything that decrypts but is not one complete zlib-wrapped stream is decompressionFailed,
// including raw deflate, gzip, a truncated stream and a stream missing its 4-byte checksum. Bytes
// after a complete stream are ignored, and outputs of one to four 4096-byte chunks come back
// whole.
INSTANTIATE_TEST_SUITE_P(
    Bytes, AssetFormat,
    testing::Values(
        FormatCase{"Empty", [] { return QByteArray(); }, Error::invalidIV},
        FormatCase{"VectorOnly", [] { return kIV; }, Error::invalidIV},
        FormatCase{"SeventeenBytes", [] { return kIV + "x"; }, Error::decryptionFailed},
        FormatCase{"ThirtyOneBytes", [] { return kIV + QByteArray(15, 'x'); },
                   Error::decryptionFailed},
        FormatCase{"CiphertextNotWholeBlocks", [] { return assetOf(deflated(kJson)).chopped(1); },
                   Error::decryptionFailed},
        FormatCase{"WrongKey", [] { return assetOf(deflated(kJson), QByteArray(32, '7')); },
                   Error::decryptionFailed},
        FormatCase{"PaddingOnly", [] { return assetOf(QByteArray()); }, Error::decompressionFailed},
        FormatCase{"RawDeflate", [] { return assetOf(deflated(kJson, -15)); },
                   Error::decompressionFailed},
        FormatCase{"Gzip", [] { return assetOf(deflated(kJson, 31)); }, Error::decompressionFailed},
        FormatCase{"NotCompressed", [] { return assetOf(kJson); }, Error::decompressionFailed},
        FormatCase{"StreamCutShort", [] { return assetOf(deflated(payload(3000)).chopped(9)); },
                   Error::decompressionFailed},
        FormatCase{"StreamWithoutChecksum", [] { return assetOf(deflated(kJson).chopped(4)); },
                   Error::decompressionFailed},
        FormatCase{"StreamCutAfterFullChunk", [] { return assetOf(cutAfterFullChunk()); },
                   Error::decompressionFailed},
        FormatCase{"Json", [] { return assetOf(deflated(kJson)); }, kJson},
        FormatCase{"EmptyPayload", [] { return assetOf(deflated(QByteArray())); }, QByteArray()},
        FormatCase{"JunkAfterStream", [] { return assetOf(deflated(kJson) + "junk!"); }, kJson},
        FormatCase{"OneChunk", [] { return assetOf(deflated(payload(4096))); }, payload(4096)},
        FormatCase{"TwoChunks", [] { return assetOf(deflated(payload(8192))); }, payload(8192)},
        FormatCase{"TwoChunksStored", [] { return assetOf(deflated(payload(8192), 15, 0)); },
                   payload(8192)},
        FormatCase{"ThreeChunksAndOne", [] { return assetOf(deflated(payload(3 * 4096 + 1))); },
                   payload(3 * 4096 + 1)}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// --- the inflation bound -----------------------------------------------------

// Restores the bound after a test that changes it.
struct BoundScope {
  // Captures the bound when the scope is constructed, so the destructor restores it even if an
  // assertion returns early.
  qsizetype saved = AssetsHandler::MaxInflatedSize;
  ~BoundScope() { AssetsHandler::MaxInflatedSize = saved; }
};

struct BoundCase {
  const char* name;
  qsizetype payload;
  qsizetype bound;
  bool inflates;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class InflationBound : public testing::TestWithParam<BoundCase> {};

TEST_P(InflationBound, PayloadsUpToTheBoundInflateAndLargerOnesFail) {
  const BoundCase& c = GetParam();
  BoundScope scope;
  // The bound is a static of AssetsHandler, so it is shared by every later test until the scope
  // ends.
  AssetsHandler::MaxInflatedSize = c.bound;
  const QByteArray bytes = payload(c.payload);
  const QByteArray asset = assetOf(deflated(bytes));
  if (c.inflates) {
    EXPECT_EQ(AssetsHandler::decryptAsset(asset), bytes);
    return;
  }
  try {
    AssetsHandler::decryptAsset(asset);
    FAIL() << "inflated beyond the bound";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::decompressionFailed);
  }
}

// A payload exactly at the bound inflates and one byte more fails, whether or not the size is a
// multiple of 4096. For example, 8192 passes and 8193 fails under a bound of 8192. A zero bound
// still accepts an empty payload.
INSTANTIATE_TEST_SUITE_P(Sizes, InflationBound,
                         testing::Values(BoundCase{"ExactlyTheBound", 10000, 10000, true},
                                         BoundCase{"OneByteOver", 10001, 10000, false},
                                         BoundCase{"WholeChunksAtTheBound", 8192, 8192, true},
                                         BoundCase{"OneByteOverWholeChunks", 8193, 8192, false},
                                         BoundCase{"FarOver", 100000, 4096, false},
                                         BoundCase{"EmptyUnderAZeroBound", 0, 0, true},
                                         BoundCase{"AnythingOverAZeroBound", 1, 0, false}),
                         [](const testing::TestParamInfo<BoundCase>& info) {
                           return std::string(info.param.name);
                         });

// An asset of a zlib stream of `zeros` zero bytes, made a megabyte at a
// time: neither the payload nor its stream is ever held whole.
QByteArray zeroBomb(qsizetype zeros) {
  z_stream s{};
  deflateInit(&s, 9);
  const QByteArray block(1 << 20, '\0');
  QByteArray stream;
  unsigned char out[1 << 16];
  // For 100 MiB the loop runs with left at 100 MiB, 99 MiB and so on down to 1 MiB. That last pass
  // is final and feeds the remaining bytes. With zeros = 0 the first pass is final and feeds
  // nothing.
  for (qsizetype left = zeros; left >= 0; left -= block.size()) {
    const bool last = left <= block.size();
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
    s.avail_in = static_cast<uInt>(last ? left : block.size());
    do {
      s.next_out = out;
      s.avail_out = sizeof out;
      // Only the final pass uses Z_FINISH. Earlier passes use Z_NO_FLUSH so deflate can keep
      // compressing across block boundaries.
      deflate(&s, last ? Z_FINISH : Z_NO_FLUSH);
      stream.append(reinterpret_cast<const char*>(out),
                    static_cast<qsizetype>(sizeof out - s.avail_out));
    } while (s.avail_out == 0);
    if (last) break;
  }
  deflateEnd(&s);
  return assetOf(stream);
}

TEST(InflationBound, DefaultsTo64MiBAndRefusesABombFromTheResourceFolder) {
  // The default bound is 64 MiB, so a 100 MiB payload must be refused. Its stream must also stay
  // under 1 MiB to show that a small file is enough to trigger the bound.
  EXPECT_EQ(AssetsHandler::MaxInflatedSize, qsizetype{64} << 20);
  ResourceScope scope;
  scope.useTemporaryFolder();
  const QByteArray bomb = zeroBomb(qsizetype{100} << 20);
  EXPECT_LT(bomb.size(), 1 << 20);
  scope.write("DocConfig.quendal", bomb);
  try {
    // This goes through the name-based lookup in the temporary resource folder, so the bound also
    // applies to assets read from disk.
    AssetsHandler::decryptAndDecompress("DocConfig.quendal");
    FAIL() << "the bomb inflated";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::decompressionFailed);
  }
}

TEST(AssetErrors, CodesFollowTheCaseOrder) {
  // Codes follow the case order from 0 to 3. Equality and std::hash are defined on the error type
  // so it can be compared and used as a key.
  EXPECT_EQ(Error(Error::invalidIV).code(), 0);
  EXPECT_EQ(Error(Error::decryptionFailed).code(), 1);
  EXPECT_EQ(Error(Error::decompressionFailed).code(), 2);
  EXPECT_EQ(Error(Error::fileReadFailed).code(), 3);
  EXPECT_EQ(Error(Error::decryptionFailed), Error(Error::decryptionFailed));
  EXPECT_NE(std::hash<Error>()(Error(Error::invalidIV)),
            std::hash<Error>()(Error(Error::fileReadFailed)));
}

TEST(AssetKey, WrongLengthThrowsToTheCallerAndAnotherKeyServesItsAssets) {
  ResourceScope scope;
  const QByteArray asset = assetOf(deflated(kJson), QByteArray(32, 'k'));
  // A 31-byte key or an 8-byte IV throws std::invalid_argument rather than an asset error.
  EXPECT_THROW(AssetsHandler::aesCBCDecrypt(asset.mid(16), QByteArray(31, 'k'), kIV),
               std::invalid_argument);
  EXPECT_THROW(AssetsHandler::aesCBCDecrypt(asset.mid(16), QByteArray(32, 'k'), kIV.left(8)),
               std::invalid_argument);
  // A Key of the wrong length is not turned into decryptionFailed: the std::invalid_argument
  // reaches the caller of decryptAsset.
  AssetsHandler::Key = std::string(33, 'k');
  EXPECT_THROW(AssetsHandler::decryptAsset(asset), std::invalid_argument);
  // After the key is replaced, assets made with the new key decode.
  AssetsHandler::Key = std::string(32, 'k');
  EXPECT_EQ(AssetsHandler::decryptAsset(asset), kJson);
}

TEST(AssetLookup, NamesTheFolderLacksAreFileReadFailed) {
  ResourceScope scope;
  scope.useTemporaryFolder();
  scope.write("Kinds.quendal", assetOf(deflated(kJson)));
  // This writes a real asset one level above the resource folder, yet naming it through ".." must
  // still fail.
  scope.write("../Outside.quendal", assetOf(deflated(kJson)));
  EXPECT_EQ(AssetsHandler::decryptAndDecompress("Kinds.quendal"), kJson);
  // The name without its extension, an absent name, the path outside the folder and the empty name
  // must all fail with fileReadFailed rather than another case.
  for (const char* name : {"Kinds", "Other.quendal", "../Outside.quendal", ""}) {
    try {
      AssetsHandler::decryptAndDecompress(name);
      ADD_FAILURE() << name << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Error::fileReadFailed) << name;
    }
  }
}

TEST(BuiltAssets, HoldTheConfigurationSourcesAsPlainJson) {
  ResourceScope scope;
  // With Resources::Folder empty and VELTRIO_RESOURCES unset, the lookup must still find the three
  // assets shipped with the build. Each must decrypt under the default key to a JSON object.
  Resources::Folder.clear();
  qunsetenv("VELTRIO_RESOURCES");
  for (const char* name : {"DocConfig", "Conf_Entity", "ExtractionConfig"}) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        AssetsHandler::decryptAndDecompress(QString(name) + ".quendal"), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << name;
    EXPECT_TRUE(doc.isObject()) << name;
  }
}

// Runs the packer; its exit code.
int pack(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(VELTRIO_PACK_ASSET), args);
  // Returns -1 when the packer does not finish within 30 seconds or crashes, so neither can pass
  // as a zero exit code.
  if (!p.waitForFinished(30000)) return -1;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(Packer, RoundTripsWithTheDefaultOrAGivenKeyAndRefusesBadSources) {
  ResourceScope scope;
  const QString dir = scope.useTemporaryFolder();
  // Comments, bare names, joined strings and hexadecimal integers go; order
  // and number types stay; members the engine skips are kept.
  const QByteArray relaxed =
      "// kinds\n{ DocConfigurations: [ { DocName: \"A\" \"B\", n: 0x10, r: 2.50, e: [], o: {},\n"
      "  t: true, f: false, z: null, FORMType: \"tab\\t\" } ] }\n";
  const QByteArray plain =
      "{\n  \"DocConfigurations\": [\n    {\n      \"DocName\": \"AB\",\n      \"n\": 16,\n"
      "      \"r\": 2.5,\n      \"e\": [],\n      \"o\": {},\n      \"t\": true,\n"
      "      \"f\": false,\n      \"z\": null,\n      \"FORMType\": \"tab\\u0009\"\n    }\n  "
      "]\n}\n";
  scope.write("DocConfig.json", relaxed);
  ASSERT_TRUE(QDir(dir).mkdir("broken"));
  scope.write("broken/DocConfig.json", "{ DocConfigurations: [ ");
  // The key file holds 32 characters and a newline. Decrypting b.quendal with the 32 characters
  // alone shows that the newline is not part of the key.
  scope.write("key", "01234567890123456789012345678901\n");

  ASSERT_EQ(pack({dir + "/DocConfig.json", dir + "/a.quendal"}), 0);
  ASSERT_EQ(pack({"--key-file", dir + "/key", dir + "/DocConfig.json", dir + "/b.quendal"}), 0);
  // a.quendal was packed with the default key. It has to be decrypted before Key is changed on the
  // next line.
  EXPECT_EQ(AssetsHandler::decryptAndDecompress("a.quendal"), plain);
  AssetsHandler::Key = "01234567890123456789012345678901";
  EXPECT_EQ(AssetsHandler::decryptAndDecompress("b.quendal"), plain);

  // Fresh IVs: packing the same source twice gives different assets.
  ASSERT_EQ(pack({dir + "/DocConfig.json", dir + "/c.quendal"}), 0);
  QFile a(dir + "/a.quendal");
  QFile c(dir + "/c.quendal");
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
  // The first 16 bytes of each asset are its IV, so two packings of the same source must not share
  // them.
  EXPECT_NE(a.readAll().left(16), c.readAll().left(16));

  // A source that fails to parse gives a nonzero exit and leaves no output file behind.
  EXPECT_NE(pack({dir + "/broken/DocConfig.json", dir + "/d.quendal"}), 0);
  EXPECT_FALSE(QFile::exists(dir + "/d.quendal"));
  scope.write("short", "123\n");
  // A 3-character key is refused, again without writing output, and a call without an output path
  // also fails.
  EXPECT_NE(pack({"--key-file", dir + "/short", dir + "/DocConfig.json", dir + "/e.quendal"}), 0);
  EXPECT_FALSE(QFile::exists(dir + "/e.quendal"));
  EXPECT_NE(pack({dir + "/DocConfig.json"}), 0);
}

}  // namespace
}  // namespace veltrio
