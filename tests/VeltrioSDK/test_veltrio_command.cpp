// The veltrio command as a user runs it: usage, version, the file errors,
// and an extraction with the real recognizer on a shipped sample card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

// Runs the command with a scratch caches folder.
Outcome veltrio(const QStringList& arguments, int timeoutMs = 60000) {
  static QTemporaryDir caches;
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CACHE_HOME", caches.path());
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(VELTRIO_COMMAND), arguments);
  EXPECT_TRUE(process.waitForFinished(timeoutMs));
  Outcome run;
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

TEST(VeltrioCommand, HelpListsEveryCommand) {
  Outcome run = veltrio({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* word :
       {"detect IMAGE", "extract IMAGE", "verify KIND IMAGE", "kinds", "--version"}) {
    EXPECT_TRUE(run.out.contains(word)) << word;
  }
}

TEST(VeltrioCommand, VersionIsTheEngines) {
  Outcome run = veltrio({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "veltrio 1.0.4 (22-03-2024)\n");
}

TEST(VeltrioCommand, KindsListsTheShippedKinds) {
  Outcome run = veltrio({"kinds"});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  QStringList kinds = run.out.split('\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(kinds.contains("PAN")) << run.out.toStdString();
  EXPECT_TRUE(kinds.contains("AADHAAR")) << run.out.toStdString();
}

// The whole road: the real recognizer, the shipped configuration assets,
// the engine and the answer.
TEST(VeltrioCommand, ExtractReadsASampleCard) {
  Outcome run =
      veltrio({"extract", QStringLiteral(VELTRIO_SOURCE_DIR "/tests/platform/data/card.png")});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  QJsonObject answer = QJsonDocument::fromJson(run.out.toUtf8()).object();
  EXPECT_EQ(answer["TYPE"], QJsonValue("AADHAAR")) << run.out.toStdString();
  EXPECT_EQ(answer["STATUS"], QJsonValue(true));
  QJsonObject keys = answer["KEY_VALUES"].toObject();
  EXPECT_EQ(keys["AADHAAR_NO"], QJsonValue("2345 6789 0123")) << run.out.toStdString();
  EXPECT_EQ(keys["DOB"], QJsonValue("12/08/1990")) << run.out.toStdString();
}

// The README's example: the sample PAN card, whose headings and number are
// read, is a PAN card for sure.
TEST(VeltrioCommand, SamplePanCardIsHigh) {
  Outcome run =
      veltrio({"extract", QStringLiteral(VELTRIO_SOURCE_DIR "/examples/cards/pan_card.jpg")});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  QJsonObject answer = QJsonDocument::fromJson(run.out.toUtf8()).object();
  EXPECT_EQ(answer["TYPE"], QJsonValue("PAN")) << run.out.toStdString();
  EXPECT_EQ(answer["CONFIDENCE"], QJsonValue("HIGH")) << run.out.toStdString();
  EXPECT_EQ(answer["PREDICTED_DOCS"], QJsonValue(QJsonObject{{"PAN", "HIGH"}}));
}

struct BadCall {
  const char* name;
  QStringList arguments;  // "FILE" stands for a file the case prepares
  int status;
  const char* says;  // a part of the one line on standard error
  friend void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }
};

class BadCalls : public testing::TestWithParam<BadCall> {};

TEST_P(BadCalls, SayWhyOnOneLineAndPrintNothing) {
  const BadCall& c = GetParam();
  QTemporaryDir dir;
  QString file = dir.filePath("card.jpg");
  if (QString(c.name) == "notAnImage" || QString(c.name) == "unreadable") {
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain text");
  }
  if (QString(c.name) == "unreadable") {
    if (::geteuid() == 0) GTEST_SKIP() << "every file is readable for root";
    QFile::setPermissions(file, QFileDevice::WriteOwner);
  }
  QStringList arguments;
  for (const QString& a : c.arguments) arguments << (a == "FILE" ? file : a);
  Outcome run = veltrio(arguments);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
  if (c.arguments.contains("FILE") && c.status == 1) {
    EXPECT_TRUE(run.err.contains(file)) << run.err.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BadCalls,
    testing::Values(BadCall{"missingFile", {"extract", "FILE"}, 1, "no such file"},
                    BadCall{"notAnImage", {"detect", "FILE"}, 1, "not an image"},
                    BadCall{"unreadable", {"verify", "PAN", "FILE"}, 1, "cannot be read"},
                    BadCall{"missingKind", {"verify", "FILE"}, 2, "usage: veltrio verify"},
                    BadCall{"extraArgument", {"extract", "FILE", "FILE"}, 2, "usage"},
                    BadCall{"unknownCommand", {"scan", "FILE"}, 2, "unknown command"},
                    BadCall{"nothing", {}, 2, "usage"}),
    [](const testing::TestParamInfo<BadCall>& info) { return std::string(info.param.name); });

}  // namespace
