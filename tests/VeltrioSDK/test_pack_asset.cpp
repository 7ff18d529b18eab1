// The asset packer: numbers come back from the engine's reader with the
// values the source gave, and a source the engine's loader refuses, or with
// a text that is not UTF-8, fails the packing with one line naming the place.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <variant>

#include "VeltrioSDK/AssetsHandler.h"
#include "jsonconfig/json.h"
#include "jsonconfig/jsonctx.h"
#include "jsonconfig/jsonparser.h"
#include "resource_support.h"
#include "tools/pack-asset/AssetPacking.h"

namespace veltrio {
namespace {

using testing_support::ResourceScope;

struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

// Runs the packer executable whose path is the build-time VELTRIO_PACK_ASSET and waits up to 30
// seconds. If the run times out, the default Outcome comes back with status -1 and empty streams,
// so a status assertion fails instead of the test hanging.
Outcome pack(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(VELTRIO_PACK_ASSET), args);
  Outcome run;
  if (!p.waitForFinished(30000)) return run;
  // A crash or kill maps to -1, so it cannot be mistaken for the exit codes 0, 1 and 2 that the
  // tests expect.
  run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  // Both streams are read only after the process has finished, so they hold everything it wrote,
  // decoded as UTF-8.
  run.out = QString::fromUtf8(p.readAllStandardOutput());
  run.err = QString::fromUtf8(p.readAllStandardError());
  return run;
}

// The engine's reading of a JSON text; null when it does not parse.
struct Parsed {
  // The context gets its function table from json_ctx_functions before parsing, and the destructor
  // frees the tree through that same context. The tree stays null when the engine's reader refuses
  // the text.
  explicit Parsed(const QByteArray& text) {
    json_ctx_functions(&json_ctx);
    tree = parse_json_string(&json_ctx, text.constData(), nullptr, nullptr);
  }
  ~Parsed() {
    if (tree) json_free_value(&json_ctx, tree);
  }
  // Copying is deleted so that each parsed tree is freed exactly once.
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
  _jsonvalue* tree = nullptr;
};

// Compares the bytes of the two doubles, not their values. With ==, -0.0 would equal 0.0 and hide
// the NegativeZero case, and a subnormal read back as a different value could not be told apart by
// sign alone.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// --- numbers ----------------------------------------------------------------

struct NumberCase {
  // Becomes the test's name suffix through the instantiation's name generator.
  const char* name;
  const char* literal;                       // as the source writes it
  std::variant<double, std::int64_t> value;  // what the engine must read
};

// Makes gtest print the source literal in failure messages instead of the struct's raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.literal; }

class PackedNumbers : public testing::TestWithParam<NumberCase> {};

// Writes one entity whose Value is the literal, packs it, decrypts the asset and parses it as the
// engine would. For "2.5" the source is {"Entities": [{"Name": "N", "Value": 2.5}]}, and the value
// read back must be the double 2.5.
TEST_P(PackedNumbers, ReadBackInTheEngineToTheSameValue) {
  const NumberCase& c = GetParam();
  ResourceScope scope;
  const QString dir = scope.useTemporaryFolder();
  scope.write("Conf_Entity.json",
              QByteArray("{\"Entities\": [{\"Name\": \"N\", \"Value\": ") + c.literal + "}]}\n");
  // Exit 0 is required before anything is read back; on failure the packer's standard error is
  // shown.
  const Outcome run = pack({dir + "/Conf_Entity.json", dir + "/n.quendal"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();

  // Reads the asset by bare name, which finds the file the packer wrote into the folder this scope
  // set up.
  const QByteArray plain = AssetsHandler::decryptAndDecompress("n.quendal");
  Parsed parsed(plain);
  ASSERT_NE(parsed.tree, nullptr) << plain.toStdString();
  // Takes the value of the root's first member, which is Entities here, then its first element.
  // This assumes the packer keeps Entities as member 0.
  const _jsonvalue* entity = json_array_element(json_object_member(parsed.tree, 0)->value, 0);
  const _jsonvalue* value = json_object_namedmember(entity, "Value")->value;
  // The variant's alternative decides the expected type. A double must come back as JSON_DOUBLE
  // with the same bits. An int64 must come back as JSON_INTEGER. So "1.0e15" must stay real while
  // "1e15" becomes the integer 1000000000000000.
  if (const auto* real = std::get_if<double>(&c.value)) {
    ASSERT_EQ(value->type, JSON_DOUBLE) << plain.toStdString();
    EXPECT_TRUE(sameBits(value->value.dbl, *real)) << value->value.dbl << "\n"
                                                   << plain.toStdString();
  } else {
    ASSERT_EQ(value->type, JSON_INTEGER) << plain.toStdString();
    EXPECT_EQ(value->value.integer, std::get<std::int64_t>(c.value));
  }
}

// The table covers the range ends: the smallest subnormal, the largest double and both int64
// limits, as well as negative zero and an 18-digit integer.
INSTANTIATE_TEST_SUITE_P(
    Table, PackedNumbers,
    testing::Values(
        NumberCase{"TenThousandth", "0.0001", 0.0001},
        NumberCase{"TenToTheFifteenthAsReal", "1.0e15", 1e15},
        NumberCase{"TenToTheFifteenthAsInteger", "1e15", std::int64_t{1000000000000000}},
        NumberCase{"TenToTheMinusThreeHundred", "1.0e-300", 1e-300},
        NumberCase{"NegativeZero", "-0.0", -0.0}, NumberCase{"TwoAndAHalf", "2.5", 2.5},
        NumberCase{"SmallestSubnormal", "4.9406564584124654e-324",
                   std::numeric_limits<double>::denorm_min()},
        NumberCase{"LargestReal", "1.7976931348623157e308", std::numeric_limits<double>::max()},
        NumberCase{"EighteenDigits", "123456789012345678", std::int64_t{123456789012345678}},
        NumberCase{"LargestInteger", "9223372036854775807", std::numeric_limits<int64_t>::max()},
        NumberCase{"SmallestInteger", "-9223372036854775808", std::numeric_limits<int64_t>::min()}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// Every finite double, written as the packer writes it, parses back to
// itself: a wide spread of bit patterns and the awkward ends.
TEST(PackedNumbers, EveryFiniteRealTextReadsBackBitForBit) {
  // The fixed seed draws the same 20000 values on every run, so a failure can be repeated.
  std::mt19937_64 random(26);
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                0.1,
                                1e21,
                                1e22,
                                123456789012345680.0,
                                12345678901234567000.0,
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max()};
  // Raw 64-bit patterns are reinterpreted as doubles. Patterns with an all-ones exponent
  // (infinities and NaNs) are skipped, so the loop counts only finite values.
  while (values.size() < 20000) {
    const std::uint64_t bits = random();
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
  }
  // Each text is wrapped as the single element of an array and must read back as JSON_DOUBLE, bit
  // for bit. This means realText may never write a text the reader types as an integer, for
  // example for 1.0 or 0.0 in the list.
  for (double d : values) {
    const std::optional<std::string> text = packing::realText(d);
    ASSERT_TRUE(text);
    Parsed parsed(QByteArray::fromStdString("[" + *text + "]"));
    ASSERT_NE(parsed.tree, nullptr) << *text;
    const _jsonvalue* v = json_array_element(parsed.tree, 0);
    ASSERT_EQ(v->type, JSON_DOUBLE) << *text;
    ASSERT_TRUE(sameBits(v->value.dbl, d)) << *text << " read as " << v->value.dbl;
  }
  // realText gives an empty optional for infinity and NaN, which have no JSON number form.
  EXPECT_FALSE(packing::realText(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(packing::realText(std::numeric_limits<double>::quiet_NaN()));
}

// --- refused configurations ---------------------------------------------------

struct RefusedCase {
  const char* name;
  // The name the source is saved under; the packer picks how to check a source by its file name.
  const char* file;
  const char* source;
  const char* says;  // the whole line on standard error, after the folder
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedConfigurations : public testing::TestWithParam<RefusedCase> {};

// Each refused source must give exit 1, exactly one line on standard error, nothing on standard
// output and no asset file left behind.
TEST_P(RefusedConfigurations, FailThePackingWithThePlaceAndTheEnginesComplaint) {
  const RefusedCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath(c.file);
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(c.source);
  file.close();

  const Outcome packed = pack({source, dir.filePath("out.quendal")});
  EXPECT_EQ(packed.status, 1);
  // The line starts with the full path of the source, then "file:line:column: reason". For
  // MemberNamedTwice it is "<dir>/ExtractionConfig.json:3:37: request KEYS member name ELEMENTS
  // specified more than once".
  EXPECT_EQ(packed.err.toStdString(), (dir.path() + "/" + c.says + "\n").toStdString());
  EXPECT_EQ(packed.out.toStdString(), "");
  EXPECT_FALSE(QFile::exists(dir.filePath("out.quendal")));
  // A DocConfig source is also run through --kind-list, which must refuse it with the same line,
  // byte for byte, and write no list.
  if (QString(c.file) == "DocConfig.json") {
    const Outcome listed = pack({"--kind-list", source, dir.filePath("kinds.json")});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.err.toStdString(), packed.err.toStdString());
    EXPECT_EQ(listed.out.toStdString(), "");
    EXPECT_FALSE(QFile::exists(dir.filePath("kinds.json")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedConfigurations,
    testing::Values(
        RefusedCase{"MemberNamedTwice", "ExtractionConfig.json",
                    "{\"CONFIG\": [\n  {\"NAME\": \"PAN\", \"KEYS\": [\n"
                    "    {\"NAME\": \"DOB\", \"ELEMENTS\": [], \"ELEMENTS\": []}]}]}\n",
                    "ExtractionConfig.json:3:37: request KEYS member name ELEMENTS specified more "
                    "than once"},
        RefusedCase{"DocNameTwice", "DocConfig.json",
                    "{\"DocConfigurations\": [\n  {\"DocName\": \"PAN\"},\n"
                    "  {\"DocName\": \"A\",\n   \"DocName\": \"B\"}]}\n",
                    "DocConfig.json:4:4: request DocConfigurations member name DocName specified "
                    "more than once"},
        RefusedCase{"NumberWhereTextIsWanted", "DocConfig.json",
                    "// kinds\n{DocConfigurations: [{DocName: 5}]}\n",
                    "DocConfig.json:2:23: request DocConfigurations member DocName json type "
                    "number not allowed"},
        RefusedCase{"NumberDeepInARule", "ExtractionConfig.json",
                    "{\"CONFIG\": [{\"NAME\": \"PAN\", \"KEYS\": [{\"NAME\": \"DOB\",\n"
                    "  \"ELEMENTS\": [{\"ITYPE\": \"TEXT\"}, {\"VALUE\": 12}]}]}]}\n",
                    "ExtractionConfig.json:2:36: request ELEMENTS member VALUE json type number "
                    "not allowed"},
        RefusedCase{"FlagGivenAsNumber", "Conf_Entity.json",
                    "{\"Entities\": [{\"Name\": \"PAN\", \"WordCheck\": 1}]}\n",
                    "Conf_Entity.json:1:31: request Entities member WordCheck json type number "
                    "not allowed"},
        RefusedCase{"NotJson", "DocConfig.json",
                    "{\"DocConfigurations\": [\n  {\"DocName\" \"A\"}]}\n",
                    "DocConfig.json:2:17: not valid JSON"},
        // At the end of the text: the place is one that exists.
        RefusedCase{"NotClosedAtTheEnd", "DocConfig.json",
                    "{\"DocConfigurations\": [\n  {\"DocName\": \"A\"}\n",
                    "DocConfig.json:3:1: not valid JSON"},
        RefusedCase{"NotClosedAtTheEndOfALine", "DocConfig.json",
                    "{\"DocConfigurations\": [\n  {\"DocName\": \"A\"}",
                    "DocConfig.json:2:19: not valid JSON"},
        RefusedCase{"NoRootList", "Conf_Entity.json", "{\"Entity\": []}\n",
                    "Conf_Entity.json: Entities not in json"},
        // The engine's reader says this on standard output; the packer says it once.
        RefusedCase{"IntegerTooLarge", "Conf_Entity.json",
                    "{\"Entities\": [{\"Name\": \"N\",\n \"MinLength\": 99999999999999999999}]}\n",
                    "Conf_Entity.json:2:15: not valid JSON"},
        RefusedCase{"PlaceAfterAByteOrderMark", "DocConfig.json",
                    "\xEF\xBB\xBF{\"DocConfigurations\": [{\"DocName\" \"A\"}]}\n",
                    "DocConfig.json:1:38: not valid JSON"},
        // Texts the front end reads as UTF-8: the kind list, answers' names.
        RefusedCase{"KindNameNotUtf8", "DocConfig.json",
                    "{\"DocConfigurations\": [\n  {\"DocName\": \"PAN\"},\n"
                    "  {\"DocName\": \"VOTER\xFF\"}]}\n",
                    "DocConfig.json:3:15: text not valid UTF-8"},
        RefusedCase{"PhraseWithAnEncodedSurrogate", "DocConfig.json",
                    "{\"DocConfigurations\": [{\"DocName\": \"PAN\",\n"
                    "  \"IDENTIFICATION\": [\"INCOME\", \"TAX \xED\xA0\x80\"]}]}\n",
                    "DocConfig.json:2:32: text not valid UTF-8"},
        RefusedCase{"KeyNameCutShort", "ExtractionConfig.json",
                    "{\"CONFIG\": [{\"NAME\": \"PAN\", \"KEYS\": [\n"
                    "  {\"NAME\": \"DOB\"}, {\"NAME\": \"N\xC3\"}]}]}\n",
                    "ExtractionConfig.json:2:29: text not valid UTF-8"},
        RefusedCase{"MemberNameInLatin1", "Conf_Entity.json",
                    "{\"Entities\": [{\"Name\": \"PAN\", \"Not\xE9\": \"x\"}]}\n",
                    "Conf_Entity.json:1:31: text not valid UTF-8"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

struct CallCase {
  const char* name;
  // Every "DIR/" is replaced with a fresh temporary folder's path before the run.
  QStringList arguments;  // "DIR/" stands for an empty folder
  int status;
  // Matched only as a prefix, so the full help text does not have to be repeated here.
  const char* out;  // the start of standard output
  // Compared whole, after the same "DIR/" replacement.
  std::string err;  // the whole of standard error, "DIR/" the folder
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class PackerCalls : public testing::TestWithParam<CallCase> {};

// The command's conventions: the help on standard output with exit 0, every
// failure one line with the system's reason, names with control characters
// escaped.
TEST_P(PackerCalls, FollowTheCommandsConventions) {
  const CallCase& c = GetParam();
  QTemporaryDir dir;
  QStringList arguments;
  // The loop variable is a copy on purpose: QString::replace changes its string in place, and the
  // case's own list is const.
  for (QString a : c.arguments) arguments << a.replace("DIR/", dir.path() + "/");
  const Outcome run = pack(arguments);
  EXPECT_EQ(run.status, c.status);
  EXPECT_TRUE(run.out.toStdString().starts_with(c.out)) << run.out.toStdString();
  EXPECT_EQ(run.err.toStdString(),
            QString::fromStdString(c.err).replace("DIR/", dir.path() + "/").toStdString());
}

// Usage faults end with this line after "; " and exit with code 2. Read and write failures exit
// with code 1.
const char kUsageLine[] =
    "usage: veltrio-pack-asset [--key-file FILE] SOURCE ASSET, or --kind-list SOURCE LIST\n";

// The help goes to standard output with exit 0 and nothing on standard error. A failed open shows
// the system's reason in parentheses. A name with a control character is written as $'...' with
// the newline escaped, so the message stays on one line.
INSTANTIATE_TEST_SUITE_P(
    Conventions, PackerCalls,
    testing::Values(
        CallCase{"help", {"--help"}, 0, "usage: veltrio-pack-asset [--key-file FILE]", ""},
        CallCase{"shortHelp", {"-h"}, 0, "usage: veltrio-pack-asset", ""},
        CallCase{
            "nothing",
            {},
            2,
            "",
            std::string("veltrio-pack-asset: a SOURCE and an ASSET are needed; ") + kUsageLine},
        CallCase{"unknownOption",
                 {"--fast", "DIR/DocConfig.json", "DIR/out"},
                 2,
                 "",
                 std::string("veltrio-pack-asset: unknown option --fast; ") + kUsageLine},
        CallCase{"missingSource",
                 {"DIR/DocConfig.json", "DIR/out"},
                 1,
                 "",
                 "veltrio-pack-asset: cannot read DIR/DocConfig.json (No such file or "
                 "directory)\n"},
        CallCase{"missingKeyFile",
                 {"--key-file", "DIR/key", "DIR/DocConfig.json", "DIR/out"},
                 1,
                 "",
                 "veltrio-pack-asset: cannot read the key file DIR/key (No such file or "
                 "directory)\n"},
        CallCase{"sourceNameWithANewline",
                 {"DIR/no\nsuch/DocConfig.json", "DIR/out"},
                 1,
                 "",
                 "veltrio-pack-asset: cannot read $'DIR/no\\nsuch/DocConfig.json' (No such file "
                 "or directory)\n"}),
    [](const testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

// The source is a valid, empty kind list, so only writing can fail; the output's folder "none"
// does not exist.
TEST(Packer, SaysWhyTheAssetCannotBeWritten) {
  QTemporaryDir dir;
  QFile file(dir.filePath("DocConfig.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"DocConfigurations\": []}\n");
  file.close();
  const Outcome run = pack({dir.filePath("DocConfig.json"), dir.filePath("none/o.quendal")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.toStdString(), "veltrio-pack-asset: cannot write " +
                                       dir.filePath("none/o.quendal").toStdString() +
                                       " (No such file or directory)\n");
}

// The content would be accepted under DocConfig.json; the refusal comes from the file name alone.
// Only the phrase is checked, not the whole line.
TEST(Packer, RefusesAFileNameTheEngineDoesNotRead) {
  QTemporaryDir dir;
  QFile file(dir.filePath("Other.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"DocConfigurations\": []}\n");
  file.close();
  const Outcome run = pack({dir.filePath("Other.json"), dir.filePath("o.quendal")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.contains("not a configuration file")) << run.err.toStdString();
}

// A byte-order mark an editor wrote is skipped: the asset and the kind list
// hold the configuration without it.
TEST(Packer, SkipsAByteOrderMarkAtTheStart) {
  // The source starts with a byte-order mark and a line comment; both must be absent from the
  // outputs.
  ResourceScope scope;
  const QString dir = scope.useTemporaryFolder();
  scope.write("DocConfig.json",
              "\xEF\xBB\xBF// kinds\n{\"DocConfigurations\": [{\"DocName\": \"PAN\"}]}\n");
  const Outcome packed = pack({dir + "/DocConfig.json", dir + "/DocConfig.quendal"});
  ASSERT_EQ(packed.status, 0) << packed.err.toStdString();
  EXPECT_EQ(packed.err, "");
  const QByteArray plain = AssetsHandler::decryptAndDecompress("DocConfig.quendal");
  // The asset holds the configuration re-written with two-space indentation and a final newline.
  EXPECT_EQ(plain,
            "{\n  \"DocConfigurations\": [\n    {\n      \"DocName\": \"PAN\"\n    }\n  ]\n}\n");

  ASSERT_EQ(pack({"--kind-list", dir + "/DocConfig.json", dir + "/kinds.json"}).status, 0);
  QFile list(dir + "/kinds.json");
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  // The kind list is written compactly on one line with a final newline.
  EXPECT_EQ(list.readAll(), "{\"DocConfigurations\":[{\"DocName\":\"PAN\"}]}\n");
}

// The kind list is the engine's reading: names in order, nameless kinds left
// out, members the engine skips ignored.
TEST(Packer, KindListIsTheEnginesReading) {
  QTemporaryDir dir;
  QFile file(dir.filePath("DocConfig.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The source has an unknown top-level member, an extra member with a number array, a kind
  // without DocName, a null DocName and a name with escaped quotes.
  file.write(
      "{\"Note\": 1, \"DocConfigurations\": [{\"DocName\": \"PAN\", \"Extra\": [1]},\n"
      " {\"FORMType\": \"TABULAR\"}, {\"DocName\": null}, {\"DocName\": \"VOTER \\\"ID\\\"\"}]}\n");
  file.close();
  ASSERT_EQ(pack({"--kind-list", dir.filePath("DocConfig.json"), dir.filePath("k.json")}).status,
            0);
  QFile list(dir.filePath("k.json"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  // Only the two named kinds remain, in source order, and the quotes stay escaped in the output.
  EXPECT_EQ(list.readAll(),
            "{\"DocConfigurations\":[{\"DocName\":\"PAN\"},{\"DocName\":\"VOTER \\\"ID\\\"\"}]}\n");
}

}  // namespace
}  // namespace veltrio
