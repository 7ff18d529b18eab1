// Document-kind lists: names taken from strict JSON, and the two sources
// (the plain kind list and the document configuration asset).
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <optional>
#include <string>
#include <vector>

#include "VeltrioSDK/KYCDocumentList.h"
#include "resource_support.h"

namespace veltrio {
namespace {

using Names = std::optional<std::vector<std::string>>;
using testing_support::ResourceScope;

// Start of every diagnostic line a failed read prints to standard output.
constexpr char kLine[] = "Error reading or parsing JSON: ";

// One parsing case. Expected is std::nullopt when no list results, and message tells whether a
// diagnostic line must be printed.
struct ListCase {
  const char* name;
  const char* json;
  Names expected;
  bool message;
};

// Lets gtest show a failing case by its name instead of its bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class KindNames : public testing::TestWithParam<ListCase> {};

// Standard output is captured around namesOf so that any diagnostic line can be checked.
TEST_P(KindNames, TakesStringNamesInOrder) {
  const ListCase& c = GetParam();
  testing::internal::CaptureStdout();
  const Names got = KYCDocumentList::namesOf(c.json);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(got, c.expected);
  if (c.message) {
    // rfind at position 0 tests that the output starts with kLine. The next check requires a
    // single newline at the very end, so exactly one line.
    EXPECT_EQ(out.rfind(kLine, 0), 0u) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  } else {
    EXPECT_EQ(out, "");
  }
}

using V = std::vector<std::string>;

// Elements without a string DocName are skipped, and names are kept untrimmed and duplicated. A
// non-object element or a wrong shape gives no list and prints nothing. Only text that fails to
// parse prints the line.
INSTANTIATE_TEST_SUITE_P(
    Json, KindNames,
    testing::Values(
        ListCase{"TwoNamedOfThree",
                 R"({"DocConfigurations":[{"DocName":"B"},{"X":1},{"DocName":"A"}]})", V{"B", "A"},
                 false},
        ListCase{"NumberNameSkipped", R"({"DocConfigurations":[{"DocName":7},{"DocName":"A"}]})",
                 V{"A"}, false},
        ListCase{"NamesKeptAsWritten",
                 R"({"DocConfigurations":[{"DocName":" a "},{"DocName":" a "},{"DocName":""}]})",
                 V{" a ", " a ", ""}, false},
        ListCase{"EmptyArray", R"({"DocConfigurations":[]})", V{}, false},
        ListCase{"StringElement", R"({"DocConfigurations":["A"]})", std::nullopt, false},
        ListCase{"StringAmongObjects", R"({"DocConfigurations":[{"DocName":"A"},"B"]})",
                 std::nullopt, false},
        ListCase{"NotAnArray", R"({"DocConfigurations":{"DocName":"A"}})", std::nullopt, false},
        ListCase{"EmptyObject", "{}", std::nullopt, false},
        ListCase{"TopLevelArray", R"([{"DocName":"A"}])", std::nullopt, false},
        ListCase{"Comment", "// kinds\n{\"DocConfigurations\":[]}", std::nullopt, true},
        ListCase{"BareMemberName", "{DocConfigurations:[]}", std::nullopt, true},
        ListCase{"Empty", "", std::nullopt, true}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// The shipped document configuration is strict JSON, so that both readers
// give its names.
TEST(KindLists, BuiltResourceAndAssetAgree) {
  // With no folder set and VELTRIO_RESOURCES unset, both readers use their default sources. The
  // asset must yield exactly the plain list.
  ResourceScope scope;
  Resources::Folder.clear();
  qunsetenv("VELTRIO_RESOURCES");
  const Names plain = KYCDocumentList::fromResource();
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->empty());
  EXPECT_EQ(KYCDocumentList::fromAsset(), plain);
}

TEST(KindLists, AssetIsReadWithoutAPlainCopy) {
  ResourceScope scope;
  const QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  const QString copy = QDir(caches).filePath("DocConfig.json");
  // The copy is removed first, so its absence afterwards shows fromAsset read without writing one.
  QFile::remove(copy);
  Resources::Folder.clear();
  qunsetenv("VELTRIO_RESOURCES");
  ASSERT_TRUE(KYCDocumentList::fromAsset().has_value());
  EXPECT_FALSE(QFile::exists(copy));
}

TEST(KindLists, MissingOrBrokenSourcesGiveNothingWithTheLine) {
  ResourceScope scope;
  // The temporary folder starts empty, so both sources are missing.
  scope.useTemporaryFolder();
  const auto absentWithLine = [](const auto& read) {
    testing::internal::CaptureStdout();
    const Names got = read();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, std::nullopt);
    EXPECT_EQ(out.rfind(kLine, 0), 0u) << out;
  };
  absentWithLine(KYCDocumentList::fromResource);
  absentWithLine(KYCDocumentList::fromAsset);

  // A name byte that is not valid UTF-8 makes the whole file fail.
  scope.write("DocConfig.json", "{\"DocConfigurations\":[{\"DocName\":\"\xff\"}]}");
  absentWithLine(KYCDocumentList::fromResource);
  scope.write("DocConfig.quendal", QByteArray(40, 'x'));
  absentWithLine(KYCDocumentList::fromAsset);

  Resources::Folder.clear();
  // With the folder cleared, the default asset is read. A short key makes that read fail.
  AssetsHandler::Key = "short";
  absentWithLine(KYCDocumentList::fromAsset);
}

}  // namespace
}  // namespace veltrio
