// `veltrio mask` run as a program: manual polygons, automatic runs that find
// nothing, reasons for every failure, two runs on one file at once, a wait
// for another run told, an answer lost after masking, and refused command
// lines. Its window's wait, size and loss, and the display's loss told once,
// as units.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "tools/veltrio/DisplayLoss.h"
#include "tools/veltrio/MaskWindow.h"

namespace {

struct Outcome {
  int status;
  QJsonObject answer;
  QByteArray err;
};

Outcome finished(QProcess& process) {
  EXPECT_TRUE(process.waitForFinished(180000));
  return {process.exitCode(), QJsonDocument::fromJson(process.readAllStandardOutput()).object(),
          process.readAllStandardError()};
}

Outcome veltrioMask(const QStringList& args) {
  QProcess process;
  process.start(VELTRIO_COMMAND, QStringList{"mask"} + args);
  return finished(process);
}

// Pixels that differ between two images of one size.
int changedPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int changed = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
  return changed;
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
  EXPECT_TRUE(bytes().startsWith("\x89PNG"));  // stays PNG
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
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
  EXPECT_EQ(run.err.toStdString(),
            "veltrio: " + path.toStdString() + ": not masked: no Aadhaar number was found\n");
}

struct NameCase {
  const char* name;
  const char* printed;  // the file name as printf(1) writes it
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class MaskCommandNames : public MaskCommand, public testing::WithParamInterface<NameCase> {};

// Any name the system opens is read and written back in place, as raw bytes:
// the mode kept, no temporary file left beside it.
TEST_P(MaskCommandNames, AreMaskedInPlace) {
  const QString folder = dir.filePath("named");
  ASSERT_TRUE(QDir().mkpath(folder));
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("V", QStringLiteral(VELTRIO_COMMAND));
  process.setProcessEnvironment(environment);
  const char* script =
      R"sh(f="$1/$(printf "$2")"; cp "$3" "$f" && chmod 640 "$f" &&
exec "$V" mask "$f" --manual --poly "100,50 300,50 300,150 100,150")sh";
  process.start("/bin/sh", {"-c", script, "sh", folder, GetParam().printed, path});
  Outcome run = finished(process);
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString()))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  struct stat status {};
  ASSERT_EQ(::stat(files[0].c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  std::ifstream in(files[0], std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  QImage out;
  ASSERT_TRUE(out.loadFromData(QByteArray::fromStdString(content), "PNG"));
  EXPECT_LT(qGray(out.pixel(200, 100)), 160);
  EXPECT_GT(qGray(out.pixel(200, 40)), 240);
}

INSTANTIATE_TEST_SUITE_P(Names, MaskCommandNames,
                         testing::Values(NameCase{"Plain", "card.png"},
                                         NameCase{"Utf8WithSpace", "caf\\303\\251 card.png"},
                                         NameCase{"NotUtf8", "\\377\\376.png"},
                                         NameCase{"NoSuffix", "\\377card"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PolygonCase {
  std::string name;
  QString poly;  // on the 400 x 200 test image
  bool masks;
};

void PrintTo(const PolygonCase& c, std::ostream* os) { *os << c.name; }

class MaskCommandPolygons : public MaskCommand, public testing::WithParamInterface<PolygonCase> {};

TEST_P(MaskCommandPolygons, MaskOnlyWhatCoversTheImage) {
  const PolygonCase& c = GetParam();
  const QImage original(path);
  Outcome run = veltrioMask({path, "--manual", "--poly", c.poly});
  const int changed = changedPixels(original, QImage(path));
  if (c.masks) {
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_GT(changed, 0);
    EXPECT_EQ(run.answer["MASK_DATA"].toObject()["COUNT"].toInt(), 1);
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(run.answer["MASK_DATA"].toObject()["COUNT"].toInt(), 0);
  EXPECT_EQ(run.err.toStdString(), "veltrio: " + path.toStdString() +
                                       ": not masked: the polygon covers none of the image\n");
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, MaskCommandPolygons,
    testing::Values(PolygonCase{"Outside", "500,50 900,50 900,150 500,150", false},
                    PolygonCase{"ZeroArea", "100,50 200,50 300,50", false},
                    PolygonCase{"AllNegative", "-100,-50 -10,-50 -10,-5 -100,-5", false},
                    PolygonCase{"Huge", "1e308,1e308 1e308,5 1e308,100", false},
                    PolygonCase{"PartlyInside", "300,50 600,50 600,150 300,150", true},
                    PolygonCase{"Inside", "100,50 300,50 300,150 100,150", true}),
    [](const auto& info) { return info.param.name; });

TEST_F(MaskCommand, PartlyInsidePolygonIsClampedToTheImage) {
  const QImage original(path);
  Outcome run = veltrioMask({path, "--manual", "--poly", "300,-50 900,-50 900,150 300,150"});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  QImage out(path);
  EXPECT_LT(qGray(out.pixel(350, 0)), 160);
  EXPECT_LT(qGray(out.pixel(399, 149)), 160);
  EXPECT_GT(qGray(out.pixel(350, 151)), 240);
  EXPECT_GT(qGray(out.pixel(299, 100)), 240);
}

TEST_F(MaskCommand, RefusedWriteBackSaysWhy) {
  // A link to the image: the link is not replaced, and the reason is told.
  const QString link = dir.filePath("link.png");
  std::filesystem::create_symlink(path.toStdString(), link.toStdString());
  Outcome run = veltrioMask({link, "--manual", "--poly", "100,50 300,50 300,150 100,150"});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.answer["STATUS"].toBool());
  EXPECT_EQ(run.err.toStdString(), "veltrio: " + link.toStdString() +
                                       ": not masked: it is a symbolic link, not a regular file\n");
  EXPECT_EQ(bytes(), before);
  EXPECT_TRUE(std::filesystem::is_symlink(link.toStdString()));
}

// A file with another name is not masked: that name would still show it.
TEST_F(MaskCommand, FileWithAnotherNameIsNotMasked) {
  const QString other = dir.filePath("copy.png");
  std::filesystem::create_hard_link(path.toStdString(), other.toStdString());
  Outcome run = veltrioMask({path, "--manual", "--poly", "100,50 300,50 300,150 100,150"});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.answer["STATUS"].toBool());
  EXPECT_EQ(run.err.toStdString(),
            "veltrio: " + path.toStdString() +
                ": not masked: it has 1 other name (hard link), which would keep the unmasked "
                "image\n");
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(std::filesystem::hard_link_count(path.toStdString()), 2u);
}

TEST_F(MaskCommand, HelpPrintsTheUsage) {
  QProcess process;
  process.start(VELTRIO_COMMAND, {"mask", "--help"});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0);
  const QByteArray help = process.readAllStandardOutput();
  EXPECT_TRUE(help.startsWith("usage: veltrio mask IMAGE"));
  EXPECT_TRUE(help.contains("owner, group, ACL and extended attributes")) << help.toStdString();
  EXPECT_TRUE(process.readAllStandardError().isEmpty());
}

TEST_F(MaskCommand, TwoRunsOnOneFileKeepBothMasks) {
  QProcess left, right;
  left.start(VELTRIO_COMMAND, {"mask", path, "--manual", "--poly", "10,50 150,50 150,150 10,150"});
  right.start(VELTRIO_COMMAND,
              {"mask", path, "--manual", "--poly", "250,50 390,50 390,150 250,150"});
  Outcome first = finished(left);
  Outcome second = finished(right);
  EXPECT_EQ(first.status, 0) << first.err.toStdString();
  EXPECT_EQ(second.status, 0) << second.err.toStdString();
  QImage out(path);
  EXPECT_LT(qGray(out.pixel(80, 100)), 160);   // the first mask
  EXPECT_LT(qGray(out.pixel(320, 100)), 160);  // and the second
  EXPECT_GT(qGray(out.pixel(200, 100)), 240);
}

// A run that finds the file locked by another mask says so at once, waits,
// and masks once the other lets go.
TEST_F(MaskCommand, WaitingForAnotherMaskIsTold) {
  const int held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  QProcess process;
  process.setReadChannel(QProcess::StandardError);
  process.start(VELTRIO_COMMAND,
                {"mask", path, "--manual", "--poly", "100,50 300,50 300,150 100,150"});
  const std::string line =
      "veltrio: " + path.toStdString() + ": waiting for another mask of this file to finish\n";
  QByteArray told;
  while (!told.contains('\n') && process.waitForReadyRead(120000)) told += process.readAll();
  EXPECT_EQ(told.toStdString(), line);
  EXPECT_EQ(bytes(), before);  // nothing written while it waits
  ::close(held);
  Outcome run = finished(process);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
  EXPECT_LT(qGray(QImage(path).pixel(200, 100)), 160);
}

// The answer lost after the file was replaced: the line says it was masked.
TEST_F(MaskCommand, LostAnswerAfterMaskingSaysItWasMasked) {
  QProcess process;
  process.setStandardOutputFile("/dev/full");
  process.start(VELTRIO_COMMAND,
                {"mask", path, "--manual", "--poly", "100,50 300,50 300,150 100,150"});
  Outcome run = finished(process);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.toStdString(),
            "veltrio: " + path.toStdString() +
                ": masked, but the answer cannot be written to standard output (No space left "
                "on device)\n");
  EXPECT_LT(qGray(QImage(path).pixel(200, 100)), 160);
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
  // One line: what is wrong, then the usage.
  EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  if (GetParam().status == 2) {
    EXPECT_TRUE(run.err.startsWith("veltrio: mask: ")) << run.err.toStdString();
    EXPECT_TRUE(
        run.err.endsWith("; usage: veltrio mask IMAGE [--manual --poly \"x,y x,y x,y "
                         "...\"] [--gui]\n"))
        << run.err.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MaskCommandRefuses,
    testing::Values(BadArgs{"NoImage", {}},
                    BadArgs{"PolyWithoutManual", {"IMAGE", "--poly", "1,1 5,1 5,5"}},
                    BadArgs{"ManualWithoutPoly", {"IMAGE", "--manual"}},
                    BadArgs{"TwoPoints", {"IMAGE", "--manual", "--poly", "1,1 5,5"}},
                    BadArgs{"BadPoint", {"IMAGE", "--manual", "--poly", "1,1 5;5 9,9"}},
                    BadArgs{"UnknownOption", {"IMAGE", "--fast"}},
                    BadArgs{"GuiWithPoly", {"IMAGE", "--gui", "--manual", "--poly", "1,1 5,1 5,5"}},
                    BadArgs{"MissingFile", {"/nonexistent/card.png"}, 1}),
    [](const auto& info) { return info.param.name; });

namespace {

double processSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

}  // namespace

// A second's wait for an answer sleeps in the event loop: a handful of
// passes and next to no processor time, where polling takes thousands.
TEST(MaskWindowWait, SleepsUntilTheAnswer) {
  bool answered = false;
  QTimer::singleShot(1000, [&] { answered = true; });
  int passes = 0;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  ASSERT_TRUE(dispatcher);
  auto woke = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++passes; });
  auto slept =
      QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { ++passes; });
  const double cpu = processSeconds();
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(veltrio::cli::waitFor([&] { return answered; }, 60000));
  const qint64 waited = clock.elapsed();
  const double used = processSeconds() - cpu;
  QObject::disconnect(woke);
  QObject::disconnect(slept);
  EXPECT_TRUE(answered);
  EXPECT_GE(waited, 900);  // it did wait for the answer
  EXPECT_LT(passes, 50);
  EXPECT_LT(used, 0.5) << "processor seconds while waiting";
}

TEST(MaskWindowWait, EndsAtTheLimitOrAtOnce) {
  EXPECT_FALSE(veltrio::cli::waitFor([] { return false; }, 30));
  int asked = 0;
  EXPECT_TRUE(veltrio::cli::waitFor([&] { return ++asked > 0; }, 60000));
  EXPECT_EQ(asked, 1);
}

struct SizeCase {
  std::string name;
  QSize wanted, available, expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class MaskWindowSize : public testing::TestWithParam<SizeCase> {};

TEST_P(MaskWindowSize, FitsTheAvailableArea) {
  EXPECT_EQ(veltrio::cli::sizeWithin(GetParam().wanted, GetParam().available), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MaskWindowSize,
    testing::Values(SizeCase{"RoomEnough", {390, 720}, {1400, 1000}, {390, 720}},
                    // 1400 x 1000 at a scale factor of 2, less a panel
                    SizeCase{"ScaledScreen", {390, 720}, {700, 476}, {390, 476}},
                    SizeCase{"NarrowAndLow", {390, 720}, {320, 240}, {320, 240}},
                    SizeCase{"NoArea", {390, 720}, {0, -5}, {1, 1}}),
    [](const auto& info) { return info.param.name; });

struct FitCase {
  std::string name;
  QRect screen;                   // in device pixels
  double scale;                   // device pixels to a device-independent one
  int panel;                      // device pixels at the bottom, told; -1: nothing told (Wayland)
  std::optional<QMargins> frame;  // told by the platform; none: not told
  QPoint client;                  // where the window stands now
  QRect expected;                 // device-independent
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class MaskWindowFit : public testing::TestWithParam<FitCase> {};

// Frame and client lie within the usable area: the size cut to it, the
// frame moved into it; where nothing is told, room for a panel and a title
// bar is kept.
TEST_P(MaskWindowFit, KeepsTheFrameOnTheScreen) {
  const FitCase& c = GetParam();
  const auto scaled = [&](int pixels) { return int(pixels / c.scale); };
  veltrio::cli::ScreenRoom room;
  room.screen = QRect(scaled(c.screen.x()), scaled(c.screen.y()), scaled(c.screen.width()),
                      scaled(c.screen.height()));
  room.available = room.screen.adjusted(0, 0, 0, -scaled(std::max(0, c.panel)));
  room.availableTold = c.panel >= 0;
  room.frame = c.frame.value_or(QMargins());
  room.frameTold = c.frame.has_value();
  const QRect client =
      veltrio::cli::geometryWithin({390, 720}, QRect(c.client, QSize(390, 720)), room);
  EXPECT_EQ(client, c.expected);
  if (room.availableTold && room.frameTold && client.width() > 1) {
    EXPECT_TRUE(room.available.contains(client.marginsAdded(room.frame)));
  }
}

const QMargins kWindowManagerFrame(1, 22, 1, 5);  // measured under X
const QMargins kQtDecoration(3, 30, 3, 3);        // measured under a Wayland compositor

INSTANTIATE_TEST_SUITE_P(
    Screens, MaskWindowFit,
    testing::Values(
        FitCase{"XWithAWindowManager",
                {0, 0, 1024, 700},
                1,
                0,
                kWindowManagerFrame,
                {1, 22},
                {1, 22, 390, 673}},
        // before the window manager framed it: a title bar is assumed
        FitCase{"XNotFramedYet", {0, 0, 1024, 700}, 1, 0, std::nullopt, {0, 0}, {4, 36, 390, 660}},
        FitCase{"XWithoutAWindowManager",
                {0, 0, 1024, 700},
                1,
                0,
                QMargins(),
                {0, 0},
                {0, 0, 390, 700}},
        FitCase{"LaptopWithAPanel",
                {0, 0, 1366, 768},
                1,
                40,
                kWindowManagerFrame,
                {488, 22},
                {488, 22, 390, 701}},
        FitCase{"PlacedBelowTheArea",
                {0, 0, 1366, 768},
                1,
                40,
                kWindowManagerFrame,
                {488, 300},
                {488, 22, 390, 701}},
        FitCase{"PlacedLeftOfTheScreen",
                {0, 0, 1366, 768},
                1,
                40,
                kWindowManagerFrame,
                {-50, 22},
                {1, 22, 390, 701}},
        FitCase{"SecondScreen",
                {1366, 0, 1024, 700},
                1,
                0,
                kWindowManagerFrame,
                {1300, 22},
                {1367, 22, 390, 673}},
        FitCase{"LaptopAtScale2",
                {0, 0, 2732, 1536},
                2,
                80,
                kWindowManagerFrame,
                {488, 22},
                {488, 22, 390, 701}},
        FitCase{"ScreenAtScale1_5",
                {0, 0, 1920, 1080},
                1.5,
                0,
                kWindowManagerFrame,
                {100, 22},
                {100, 22, 390, 693}},
        FitCase{"RoomEnough",
                {0, 0, 1920, 1200},
                1,
                48,
                kWindowManagerFrame,
                {700, 100},
                {700, 100, 390, 720}},
        // a panel of up to 48 and the frame Qt draws
        FitCase{"WaylandWithQtsDecoration",
                {0, 0, 1024, 700},
                1,
                -1,
                kQtDecoration,
                {0, 0},
                {3, 30, 390, 619}},
        // the compositor draws the title bar: it is assumed
        FitCase{"WaylandWithTheCompositorsFrame",
                {0, 0, 1024, 700},
                1,
                -1,
                std::nullopt,
                {0, 0},
                {4, 36, 390, 612}},
        FitCase{"WaylandLaptopAtScale2",
                {0, 0, 2732, 1536},
                2,
                -1,
                kQtDecoration,
                {0, 0},
                {3, 30, 390, 687}},
        FitCase{"WaylandRoomEnough",
                {0, 0, 1920, 1080},
                1,
                -1,
                kQtDecoration,
                {0, 0},
                {3, 30, 390, 720}},
        FitCase{
            "TinyScreen", {0, 0, 320, 240}, 1, 0, kWindowManagerFrame, {40, 40}, {1, 22, 318, 213}},
        FitCase{"NoRoom", {0, 0, 10, 10}, 1, 0, std::nullopt, {0, 0}, {4, 36, 2, 1}}),
    [](const auto& info) { return info.param.name; });

// On the offscreen platform, which tells its frame once the window exists:
// shown, the frame lies within the available area, the window as large as
// that allows; one smaller than the area keeps its size.
TEST(MaskWindowSizeOnScreen, StaysWithinTheScreen) {
  QWidget window;
  QScreen* screen = window.screen();
  ASSERT_TRUE(screen);
  const QRect available = screen->availableGeometry();
  veltrio::cli::resizeWithinScreen(window, available.size() + QSize(100, 300));
  window.show();
  ASSERT_TRUE(window.windowHandle());
  const QMargins frame = window.windowHandle()->frameMargins();
  ASSERT_FALSE(frame.isNull());
  EXPECT_TRUE(veltrio::cli::waitFor(
      [&] { return window.size() == available.marginsRemoved(frame).size(); }, 60000))
      << window.width() << "x" << window.height();
  EXPECT_TRUE(available.contains(window.frameGeometry()));

  QWidget small;
  veltrio::cli::resizeWithinScreen(small, available.size() / 2);
  small.show();
  EXPECT_TRUE(veltrio::cli::waitFor([&] { return small.windowHandle()->isExposed(); }, 60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(small.size(), available.size() / 2);
}

// The native window destroyed while shown is lost; one closed first (the
// buttons, the window manager's close) is an ordinary end.
TEST(MaskWindowLoss, NativeWindowDestroyedWhileShown) {
  QWidget window;
  window.resize(200, 200);
  window.show();
  veltrio::cli::WindowLoss loss(window);
  EXPECT_FALSE(loss.lost());
  ASSERT_TRUE(window.windowHandle());
  window.windowHandle()->destroy();
  EXPECT_TRUE(loss.lost());

  QWidget closed;
  closed.show();
  veltrio::cli::WindowLoss ordinary(closed);
  closed.close();
  closed.windowHandle()->destroy();
  EXPECT_FALSE(ordinary.lost());
}

// X's word that another client destroyed the window: only its own window,
// only that event; every event goes on to Qt.
TEST(MaskWindowLoss, DestroyedByAnotherXClient) {
  QWidget window;
  window.show();
  veltrio::cli::WindowLoss loss(window);
  const auto id = static_cast<xcb_window_t>(window.winId());
  auto deliver = [&](uint8_t type, xcb_window_t which) {
    xcb_destroy_notify_event_t event{};
    event.response_type = type;
    event.event = which;
    event.window = which;
    qintptr result = 0;
    return loss.nativeEventFilter("xcb_generic_event_t", &event, &result);
  };
  EXPECT_FALSE(deliver(XCB_UNMAP_NOTIFY, id));
  EXPECT_FALSE(deliver(XCB_DESTROY_NOTIFY, id + 1));
  EXPECT_FALSE(loss.nativeEventFilter("windows_generic_MSG", nullptr, nullptr));
  EXPECT_FALSE(loss.lost());
  EXPECT_FALSE(deliver(XCB_DESTROY_NOTIFY | 0x80, id));  // sent by a client
  EXPECT_TRUE(loss.lost());
}

// --- the display's loss, told once -------------------------------------------

// Qt's warnings of a lost display: from X's event loop, from Xlib's I/O error
// handler, and from Wayland's threads.
const char* const kLossWarnings[] = {
    "The X11 connection broke (error 1). Did the X11 server die?",
    "The X11 connection broke: I/O error (code 1)",
    "The Wayland connection broke. Did the Wayland compositor die?",
    "The Wayland connection experienced a fatal error: Broken pipe"};

// Nine threads notice at once; the first to tell builds its line only once
// all have set out. One whole line, exit status 1.
TEST(MaskDisplayLoss, ManyThreadsTellOneLine) {
  const std::string line = "veltrio: t.jpg: not masked: the connection to the display was lost";
  constexpr int kThreads = 9;
  auto loseEverywhere = [&] {
    std::atomic<int> setOut{0};
    const veltrio::cli::DisplayLossWatch watch([&] {
      while (setOut.load() < kThreads) std::this_thread::yield();
      return line;
    });
    std::latch start(kThreads);
    auto notice = [&](int i) {
      start.arrive_and_wait();
      ++setOut;
      qWarning("%s", kLossWarnings[i % std::size(kLossWarnings)]);
      ::_exit(1);  // as Qt's Wayland plugin ends the run after its warning
    };
    std::vector<std::thread> others;
    for (int i = 1; i < kThreads; ++i) others.emplace_back(notice, i);
    notice(0);
    for (std::thread& t : others) t.join();
  };
  for (int run = 0; run < 20; ++run) {
    EXPECT_EXIT(loseEverywhere(), testing::ExitedWithCode(1), testing::Eq(line + "\n"))
        << "run " << run;
  }
}

// Other messages go on to the handler installed before, and so does a loss
// once the watch has ended.
TEST(MaskDisplayLoss, OtherMessagesPassOn) {
  static std::vector<QString> passed;
  passed.clear();
  const QtMessageHandler before =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        passed.push_back(message);
      });
  {
    const veltrio::cli::DisplayLossWatch watch([] { return std::string("told"); });
    qWarning("QXcbConnection: XCB error: 3 (BadWindow)");
  }
  qWarning("%s", kLossWarnings[2]);
  qInstallMessageHandler(before);
  EXPECT_EQ(passed,
            (std::vector<QString>{"QXcbConnection: XCB error: 3 (BadWindow)", kLossWarnings[2]}));
}
