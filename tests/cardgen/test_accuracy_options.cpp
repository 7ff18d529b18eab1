// The accuracy tool refuses settings the recognizer refuses, and numbers it
// cannot read, before it generates or reads a card: the reason on standard
// error, nothing on standard output, exit 2.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace {

struct RefusedOption {
  const char* name;
  QStringList arguments;
  const char* says;  // the whole of standard error
};

void PrintTo(const RefusedOption& c, std::ostream* os) { *os << c.name; }

class AccuracyOptions : public testing::TestWithParam<RefusedOption> {};

TEST_P(AccuracyOptions, RefusedWithTheReasonBeforeMeasuring) {
  QTemporaryDir runtime;  // so Qt has no runtime folder to remark on
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", runtime.path());
  QProcess tool;
  tool.setProcessEnvironment(environment);
  // A folder without truth.json: a run that got past the options would fail there.
  tool.start(QStringLiteral(VELTRIO_ACCURACY),
             GetParam().arguments + QStringList{"--dir", "/nonexistent"});
  ASSERT_TRUE(tool.waitForFinished(60000));
  EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tool.exitCode(), 2);
  EXPECT_EQ(tool.readAllStandardOutput().toStdString(), "");
  EXPECT_EQ(tool.readAllStandardError().toStdString(), GetParam().says);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccuracyOptions,
    testing::Values(
        RefusedOption{"PageModeNinetyNine",
                      {"--psm", "99"},
                      "Invalid page segmentation mode 99 (1 to 13 read text).\n"},
        RefusedOption{"PageModeZero",
                      {"--psm", "0"},
                      "Invalid page segmentation mode 0 (1 to 13 read text).\n"},
        RefusedOption{"ThresholdingNine",
                      {"--thresholding", "9"},
                      "Invalid thresholding 9 (0 Otsu, 1 local adaptive, 2 Sauvola).\n"},
        RefusedOption{"LanguageWithAnEmptyPart",
                      {"--language", "eng++hin"},
                      "Invalid recognition language \"eng++hin\".\n"},
        RefusedOption{
            "PageModeNotANumber", {"--psm", "three"}, "--psm: \"three\" is not a number\n"}),
    [](const testing::TestParamInfo<RefusedOption>& info) { return std::string(info.param.name); });

}  // namespace
