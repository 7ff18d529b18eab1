// Engine start-up and the plain configuration: it reaches the engine in
// sealed memory files and never a file system; where those are missing, a
// private folder serves and folders left by dead processes are swept. A
// process killed anywhere in start-up leaves no plain configuration, and
// users without a usable caches folder still get an engine.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "VeltrioSDK/AiDocument.h"
#include "VeltrioSDK/MemoryFile.h"
#include "VeltrioSDK/PrivateFolder.h"
#include "engine/DocConfiguration.h"
#include "engine_support.h"

// Texts print as text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace veltrio {
namespace {

const QStringList kPlainNames = {"DocConfig.json", "Conf_Entity.json", "ExtractionConfig.json"};

using testing_support::restartEngine;
using testing_support::sampleAsset;

// Sets or unsets one environment variable for a scope.
class EnvScope {
 public:
  EnvScope(const char* name, std::optional<QByteArray> value)
      : name_(name), saved_(qgetenv(name)), was_(qEnvironmentVariableIsSet(name)) {
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  ~EnvScope() {
    if (was_) {
      qputenv(name_, saved_);
    } else {
      qunsetenv(name_);
    }
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  const char* name_;
  QByteArray saved_;
  bool was_;
};

// A user's places: a home, a caches folder and a temporary folder, all
// fresh; the environment points at them while the object lives.
class UserPlaces {
 public:
  UserPlaces()
      : home_("HOME", root_.filePath("home").toUtf8()),
        caches_("XDG_CACHE_HOME", root_.filePath("caches").toUtf8()),
        tmp_("TMPDIR", root_.filePath("tmp").toUtf8()) {
    for (const char* dir : {"home", "caches", "tmp"}) QDir(root_.path()).mkdir(dir);
  }

  QString root() const { return root_.path(); }

  // Files anywhere under the three places, and private folders left there.
  QStringList leftovers() const {
    QStringList found;
    QDirIterator it(root_.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QFileInfo info(path);
      if (!info.isDir() || info.fileName().startsWith("veltrio-")) found << path;
    }
    return found;
  }

 private:
  QTemporaryDir root_;
  EnvScope home_;
  EnvScope caches_;
  EnvScope tmp_;
};

class StartUp : public testing::Test {
 protected:
  void SetUp() override {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    image_ = images_.filePath("card.png").toStdString();
    ASSERT_TRUE(image.save(QString::fromStdString(image_)));
    restartEngine();
  }
  void TearDown() override {
    AiDocument::setAssetReader({});
    MemoryFile::Enabled = true;
    restartEngine();
  }

  // Starts the engine with the sample configuration; `before` runs before
  // each asset is read.
  void startEngine(const std::function<void(int)>& before = {}) {
    int reads = 0;
    AiDocument::setAssetReader([&](const QString& asset) {
      if (before) before(++reads);
      return sampleAsset(asset);
    });
    AiDocument::create(nullptr, image_);
    AiDocument::setAssetReader({});
  }

  QTemporaryDir images_;
  std::string image_;
};

// Targets of this process's descriptors.
QStringList openFiles() {
  QStringList targets;
  QDirIterator it("/proc/self/fd", QDir::System | QDir::Files | QDir::NoDotAndDotDot);
  while (it.hasNext()) targets << QFileInfo(it.next()).symLinkTarget();
  return targets;
}

TEST_F(StartUp, HandsTheEngineSealedMemoryFilesAndWritesNothing) {
  UserPlaces places;
  std::vector<QStringList> seen;
  std::vector<QStringList> memory;
  startEngine([&](int) {
    seen.push_back(places.leftovers());
    QStringList files;
    for (const QString& target : openFiles()) {
      if (target.contains("memfd:")) files << target;
    }
    memory.push_back(files);
  });
  ASSERT_EQ(seen.size(), 3u);
  for (const QStringList& files : seen) EXPECT_EQ(files, QStringList());
  EXPECT_EQ(memory[1].filter("DocConfig.json").size(), 1) << memory[1].join(" ").toStdString();
  EXPECT_EQ(memory[2].filter("Conf_Entity.json").size(), 1) << memory[2].join(" ").toStdString();
  EXPECT_TRUE(openFiles().filter("memfd:").isEmpty());
  EXPECT_NE(AiDocument::classifierHandle, nullptr);
  EXPECT_EQ(places.leftovers(), QStringList());
}

TEST(MemoryFiles, AreSealedAndReadableByPathOnly) {
  MemoryFile file("Sample.json", "{\"a\": 1}");
  QFile reader(QString::fromStdString(file.path()));
  ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
  EXPECT_EQ(reader.readAll(), "{\"a\": 1}");
  QFile writer(QString::fromStdString(file.path()));
  if (writer.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
    EXPECT_EQ(writer.write("x"), -1);
  }

  MemoryFile::Enabled = false;
  EXPECT_THROW(MemoryFile("Off.json", "x"), MemoryFile::Unavailable);
  MemoryFile::Enabled = true;
}

TEST_F(StartUp, WithoutMemoryFilesUsesAPrivateFolderThatGoes) {
  UserPlaces places;
  MemoryFile::Enabled = false;
  std::vector<std::pair<mode_t, mode_t>> modes;  // folder, file written before
  startEngine([&](int) {
    for (const QString& file : places.leftovers()) {
      if (QFileInfo(file).isDir()) continue;
      struct stat folder {};
      struct stat plain {};
      ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(file).path()), &folder), 0);
      ASSERT_EQ(::lstat(QFile::encodeName(file), &plain), 0);
      EXPECT_TRUE(file.startsWith(places.root() + "/caches/")) << file.toStdString();
      modes.emplace_back(folder.st_mode & 07777, plain.st_mode & 07777);
    }
  });
  EXPECT_EQ(modes.size(), 3u);  // one file seen at the second read, two at the third
  for (auto [folder, file] : modes) {
    EXPECT_EQ(folder, 0700u);
    EXPECT_EQ(file, 0600u);
  }
  EXPECT_NE(AiDocument::classifierHandle, nullptr);
  EXPECT_EQ(places.leftovers(), QStringList());
}

// --- users without a usable caches folder ------------------------------------

struct HomeCase {
  const char* name;
  bool memoryFiles;
  std::function<void(UserPlaces&, std::vector<std::unique_ptr<EnvScope>>&)> setUp;
};

class Homeless : public StartUp, public testing::WithParamInterface<HomeCase> {};

TEST_P(Homeless, StillGetAnEngineAndKeepNoPlainFile) {
  const HomeCase& c = GetParam();
  if (c.memoryFiles) {
    // Without them start-up would make the folders these cases name.
    try {
      MemoryFile probe("Probe.json", "{}");
    } catch (const MemoryFile::Unavailable&) {
      GTEST_SKIP() << "this system has no memory files";
    }
  }
  UserPlaces places;
  std::vector<std::unique_ptr<EnvScope>> env;
  c.setUp(places, env);
  MemoryFile::Enabled = c.memoryFiles;
  std::vector<QStringList> seen;
  ASSERT_NO_THROW(startEngine([&](int) { seen.push_back(places.leftovers()); }));
  EXPECT_TRUE(AiDocument::bInitialized);
  EXPECT_NE(AiDocument::classifierHandle, nullptr);
  if (!c.memoryFiles) {
    // The private folder went to the temporary folder.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].filter(places.root() + "/tmp/veltrio-").size(), 3)
        << seen[2].join(" ").toStdString();
  }
  QStringList left = places.leftovers();
  left.removeAll(places.root() + "/caches");  // the file standing in for it
  EXPECT_EQ(left, QStringList());
}

void noHome(UserPlaces&, std::vector<std::unique_ptr<EnvScope>>& env) {
  env.push_back(std::make_unique<EnvScope>("HOME", std::nullopt));
  env.push_back(std::make_unique<EnvScope>("XDG_CACHE_HOME", std::nullopt));
}

void nonexistentHome(UserPlaces&, std::vector<std::unique_ptr<EnvScope>>& env) {
  env.push_back(std::make_unique<EnvScope>("HOME", "/nonexistent"));
  env.push_back(std::make_unique<EnvScope>("XDG_CACHE_HOME", std::nullopt));
}

void cachesAreAFile(UserPlaces& places, std::vector<std::unique_ptr<EnvScope>>&) {
  const QString caches = places.root() + "/caches";
  QDir().rmdir(caches);
  QFile file(caches);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

INSTANTIATE_TEST_SUITE_P(
    Users, Homeless,
    // Without memory files only a caches folder that cannot be made at all
    // is tried here: these tests may run as root, who can make any folder.
    testing::Values(HomeCase{"NoHome", true, noHome},
                    HomeCase{"HomeIsNonexistent", true, nonexistentHome},
                    HomeCase{"CachesAreAFile", true, cachesAreAFile},
                    HomeCase{"CachesAreAFileNoMemoryFiles", false, cachesAreAFile}),
    [](const testing::TestParamInfo<HomeCase>& info) { return std::string(info.param.name); });

// --- folders left behind ---------------------------------------------------------

struct LeftFolder {
  const char* name;
  const char* folder;  // under the caches folder
  mode_t mode;
  QStringList files;
  bool held;  // a living process holds it
  bool swept;
};

class LeftFolders : public StartUp, public testing::WithParamInterface<LeftFolder> {};

TEST_P(LeftFolders, GoAtStartUpOnlyWhenTheyAreOursAndNoOneHoldsThem) {
  const LeftFolder& c = GetParam();
  UserPlaces places;
  const QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  ASSERT_TRUE(QDir().mkpath(caches));
  const QString folder = caches + "/" + c.folder;
  ASSERT_TRUE(QDir().mkdir(folder));
  for (const QString& name : c.files) {
    QFile file(folder + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"DocConfigurations\": []}");
  }
  ASSERT_EQ(::chmod(QFile::encodeName(folder), c.mode), 0);
  int holder = -1;
  if (c.held) {
    holder = ::open(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  }
  startEngine();
  EXPECT_NE(QFileInfo::exists(folder), c.swept);
  if (holder >= 0) ::close(holder);
  ::chmod(QFile::encodeName(folder), 0700);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LeftFolders,
    testing::Values(
        LeftFolder{"DeadProcessesCopies", "veltrio-AbC123", 0700, kPlainNames, false, true},
        LeftFolder{"DeadProcessesEmptyFolder", "veltrio-000000", 0700, {}, false, true},
        LeftFolder{"HeldByALivingProcess", "veltrio-AbC123", 0700, kPlainNames, true, false},
        LeftFolder{"HoldsAForeignFile",
                   "veltrio-AbC123",
                   0700,
                   {"DocConfig.json", "notes.txt"},
                   false,
                   false},
        LeftFolder{"OpenToOthers", "veltrio-AbC123", 0755, kPlainNames, false, false},
        LeftFolder{"AnotherName", "veltrio-notours", 0700, kPlainNames, false, false}),
    [](const testing::TestParamInfo<LeftFolder>& info) { return std::string(info.param.name); });

// --- killed during start-up --------------------------------------------------------

// How a child start-up ends: killed by itself before asset read `killAtRead`
// (0: never), or by the parent `yields` scheduler turns after the first
// read (-1: never).
struct Kill {
  int killAtRead;
  int yields;
};

// Runs one start-up in a child process under the current environment and
// kills it as `kill` says; answers once the child is gone.
void startUpKilled(const std::string& image, Kill kill) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    restartEngine();
    int reads = 0;
    AiDocument::setAssetReader([&](const QString& asset) {
      if (++reads == kill.killAtRead) ::raise(SIGKILL);
      if (reads == 1) (void)!::write(ready[1], "r", 1);
      return sampleAsset(asset);
    });
    try {
      AiDocument::create(nullptr, image);
    } catch (...) {
      ::_exit(3);
    }
    ::raise(SIGKILL);  // ends without clean-up of any kind
  }
  ::close(ready[1]);
  char byte = 0;
  const bool started = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (started && kill.yields >= 0) {
    for (int i = 0; i < kill.yields; ++i) ::sched_yield();
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

const Kill kKills[] = {{1, -1}, {2, -1},  {3, -1},   {0, -1},    {0, 0},
                       {0, 10}, {0, 100}, {0, 1000}, {0, 10000}, {0, 100000}};

TEST_F(StartUp, KilledAtAnyMomentLeavesNoPlainConfiguration) {
  UserPlaces places;
  for (const Kill& kill : kKills) {
    SCOPED_TRACE(testing::Message() << "read " << kill.killAtRead << ", yields " << kill.yields);
    startUpKilled(image_, kill);
    EXPECT_EQ(places.leftovers(), QStringList());
  }
}

TEST_F(StartUp, WithoutMemoryFilesTheNextStartUpSweepsWhatKilledOnesLeft) {
  UserPlaces places;
  MemoryFile::Enabled = false;
  bool leftSome = false;
  for (const Kill& kill : kKills) {
    SCOPED_TRACE(testing::Message() << "read " << kill.killAtRead << ", yields " << kill.yields);
    startUpKilled(image_, kill);
    leftSome = leftSome || !places.leftovers().filter(".json").isEmpty();
  }
  EXPECT_TRUE(leftSome);  // the folder's window is real
  startEngine();
  EXPECT_EQ(places.leftovers(), QStringList());
}

}  // namespace
}  // namespace veltrio
