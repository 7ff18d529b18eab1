// The accuracy tool refuses settings the recognizer refuses, and numbers it
// cannot read, before it generates or reads a card: the reason on standard
// error, nothing on standard output, exit 2. Both card tools keep Qt's
// remarks off standard error and say in one line why they fail.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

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

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs a tool without a runtime folder, which Qt would remark on.
ToolRun tool(const QString& program, const QStringList& arguments) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("XDG_RUNTIME_DIR");
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(300000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

// Qt's own remarks stay off standard error: no runtime folder, fonts without
// OpenType support for the card's Hindi lines.
TEST(CardTools, SayNothingOfTheLibraries) {
  QTemporaryDir dir;
  const ToolRun generated =
      tool(VELTRIO_CARDGEN, {"--out", dir.path(), "--count", "1", "--layouts", "aadhaar-front"});
  EXPECT_EQ(generated.status, 0);
  EXPECT_EQ(generated.err, "");
  EXPECT_EQ(generated.out, "1 cards in " + dir.path().toStdString() + "\n");
  const ToolRun measured = tool(VELTRIO_ACCURACY, {"--dir", dir.path()});
  EXPECT_EQ(measured.status, 0);
  EXPECT_EQ(measured.err, "\r1/1 cards\n");  // the progress, and nothing else
}

struct FailureCase {
  const char* name;
  const char* program;
  QStringList arguments;  // "DIR" stands for a folder holding the file "file"
  const char* says;       // the whole of standard error, "DIR" the folder
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CardToolFailures : public testing::TestWithParam<FailureCase> {};

// A failure is one line with the system's reason; a name with a control
// character is shown escaped.
TEST_P(CardToolFailures, SayWhyOnOneLine) {
  const FailureCase& c = GetParam();
  QTemporaryDir dir;
  QFile file(dir.filePath("file"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  QStringList arguments;
  for (QString a : c.arguments) arguments << a.replace("DIR", dir.path());
  const ToolRun run = tool(c.program, arguments);
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, QString(c.says).replace("DIR", dir.path()).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Tools, CardToolFailures,
    testing::Values(FailureCase{"cardgenIntoAFile",
                                VELTRIO_CARDGEN,
                                {"--out", "DIR/file/cards"},
                                "cannot create DIR/file/cards (Not a directory)\n"},
                    FailureCase{"accuracyWithoutTruth",
                                VELTRIO_ACCURACY,
                                {"--dir", "DIR"},
                                "cannot read DIR/truth.json (No such file or directory)\n"},
                    FailureCase{
                        "accuracyFolderWithANewline",
                        VELTRIO_ACCURACY,
                        {"--dir", "DIR/a\nb"},
                        "cannot read $'DIR/a\\nb/truth.json' (No such file or directory)\n"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
