// `veltrio mask` run as a program: manual polygons, automatic runs that find
// nothing, and refused command lines.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Outcome {
  int status;
  QJsonObject answer;
  QByteArray err;
};

Outcome veltrioMask(const QStringList& args) {
  QProcess process;
  process.start(VELTRIO_COMMAND, QStringList{"mask"} + args);
  EXPECT_TRUE(process.waitForFinished(180000));
  return {process.exitCode(), QJsonDocument::fromJson(process.readAllStandardOutput()).object(),
          process.readAllStandardError()};
}

class MaskCommand : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("blank.png");
    QImage white(400, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(path));
    before = bytes();
  }
  QByteArray bytes() const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  QString path;
  QByteArray before;
};

}  // namespace

TEST_F(MaskCommand, ManualPolygonIsPaintedAndReported) {
  Outcome run = veltrioMask({path, "--manual", "--poly", "100,50 300,50 300,150 100,150"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.answer["STATUS"].toBool());
  EXPECT_EQ(run.answer["MASK_DATA"].toObject()["COUNT"].toInt(), 1);
  EXPECT_EQ(run.answer["MASK_DATA"].toObject()["MASK_METHOD"].toString(), "MANUAL");
  EXPECT_EQ(run.answer["MASK_PATH"].toString(), path);
  EXPECT_TRUE(bytes().startsWith("\xFF\xD8\xFF"));
  QImage out(path);
  EXPECT_LT(qGray(out.pixel(200, 100)), 160);
  EXPECT_GT(qGray(out.pixel(200, 40)), 240);
  EXPECT_GT(qGray(out.pixel(90, 100)), 240);
}

TEST_F(MaskCommand, NothingFoundLeavesTheFile) {
  Outcome run = veltrioMask({path});
  EXPECT_NE(run.status, 0);
  EXPECT_FALSE(run.answer["STATUS"].toBool());
  EXPECT_EQ(run.answer["DESCRIPTION"].toString(), "Image is not masked");
  EXPECT_EQ(bytes(), before);
}

struct BadArgs {
  std::string name;
  QStringList args;  // "IMAGE" stands for the test image
  int status = 2;    // bad usage unless said otherwise
};

void PrintTo(const BadArgs& c, std::ostream* os) { *os << c.name; }

class MaskCommandRefuses : public MaskCommand, public testing::WithParamInterface<BadArgs> {};

TEST_P(MaskCommandRefuses, WithoutTouchingTheFile) {
  QStringList args = GetParam().args;
  args.replaceInStrings("IMAGE", path);
  Outcome run = veltrioMask(args);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_TRUE(run.answer.isEmpty());
  EXPECT_EQ(bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MaskCommandRefuses,
    testing::Values(BadArgs{"NoImage", {}},
                    BadArgs{"PolyWithoutManual", {"IMAGE", "--poly", "1,1 5,1 5,5"}},
                    BadArgs{"ManualWithoutPoly", {"IMAGE", "--manual"}},
                    BadArgs{"TwoPoints", {"IMAGE", "--manual", "--poly", "1,1 5,5"}},
                    BadArgs{"BadPoint", {"IMAGE", "--manual", "--poly", "1,1 5;5 9,9"}},
                    BadArgs{"UnknownOption", {"IMAGE", "--fast"}},
                    BadArgs{"MissingFile", {"/nonexistent/card.png"}, 1}),
    [](const auto& info) { return info.param.name; });
