// The resource folder: which one is in force, and which names find a file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "VeltrioSDK/Resources.h"
#include "resource_support.h"

namespace veltrio {
namespace {

using testing_support::ResourceScope;

TEST(ResourceFolder, SettingThenEnvironmentThenBuildTree) {
  ResourceScope scope;
  // Both overrides are cleared first so that folder() shows the default with neither a setting nor
  // the environment variable in force.
  Resources::Folder.clear();
  qunsetenv("VELTRIO_RESOURCES");
  // The tests run from the build tree, so its folder is the default.
  const QString built = Resources::folder();
  EXPECT_TRUE(QFileInfo(built + "/DocConfig.quendal").isFile()) << built.toStdString();

  qputenv("VELTRIO_RESOURCES", "/from/environment");
  EXPECT_EQ(Resources::folder(), "/from/environment");
  // A non-empty Resources::Folder wins over VELTRIO_RESOURCES even while the variable is still
  // set.
  Resources::Folder = "/from/setting";
  EXPECT_EQ(Resources::folder(), "/from/setting");
  Resources::Folder.clear();
  // Set but empty, the variable is expected to behave as unset, so folder() returns the build-tree
  // folder again.
  qputenv("VELTRIO_RESOURCES", "");
  EXPECT_EQ(Resources::folder(), built);
}

// One name to look up, the label it prints under, and whether path() should answer a value for it.
struct NameCase {
  const char* name;
  const char* resource;
  bool found;
};

// Failure messages show only the case's label, not the whole struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ResourcePath : public testing::TestWithParam<NameCase> {};

TEST_P(ResourcePath, FindsOnlyPlainNamesOfFilesThatAreThere) {
  ResourceScope scope;
  // Each rejected case gets something real on disk: a plain file, a folder with the extension, a
  // nested file and a file with leading dots, so a miss cannot come from the file being absent.
  const QString dir = scope.useTemporaryFolder();
  scope.write("asset.quendal", "x");
  scope.write("..hidden", "x");
  ASSERT_TRUE(QDir(dir).mkdir("folder.quendal"));
  ASSERT_TRUE(QDir(dir).mkdir("sub"));
  scope.write("sub/inner.quendal", "x");
  // This file lands in the temporary folder's parent, so the Parent case checks that path() does
  // not climb out of the folder.
  scope.write("../outside.quendal", "x");

  const NameCase& c = GetParam();
  const std::optional<QString> path = Resources::path(QString::fromUtf8(c.resource));
  EXPECT_EQ(path.has_value(), c.found);
  if (path) {
    // A found path is the folder, a slash and the name exactly as given, with nothing added or
    // normalised.
    EXPECT_EQ(*path, dir + "/" + c.resource);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, ResourcePath,
                         testing::Values(NameCase{"Present", "asset.quendal", true},
                                         NameCase{"WithoutExtension", "asset", false},
                                         NameCase{"Missing", "other.quendal", false},
                                         NameCase{"Empty", "", false},
                                         NameCase{"Folder", "folder.quendal", false},
                                         NameCase{"InSubfolder", "sub/inner.quendal", false},
                                         NameCase{"Absolute", "/etc/hostname", false},
                                         NameCase{"Parent", "../outside.quendal", false},
                                         NameCase{"DotsInName", "..hidden", false}),
                         [](const testing::TestParamInfo<NameCase>& info) {
                           // Each label becomes the test's name suffix, so labels must be unique
                           // valid identifiers.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace veltrio
