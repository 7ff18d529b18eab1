// Engine start-up and the plain configuration: it reaches the engine in
// sealed memory files and never a file system; where those are missing, a
// private folder serves, never in another user's folder and read only through
// its own descriptor, and the marked folders left by dead processes are
// swept, while users' folders are never touched. A process killed anywhere in
// start-up, under any umask, leaves nothing the next start-up does not sweep,
// and users without a usable caches folder still get an engine and find
// nothing made outside existing folders.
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
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <tuple>

#include "VeltrioSDK/AiDocument.h"
#include "VeltrioSDK/MemoryFile.h"
#include "VeltrioSDK/PrivateFolder.h"
#include "engine/DocConfiguration.h"
#include "engine_support.h"
#include "../support/env_scope.h"

// Texts print as text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace veltrio {
namespace {

const QStringList kPlainNames = {"DocConfig.json", "Conf_Entity.json", "ExtractionConfig.json"};

using testing_support::restartEngine;
using testing_support::sampleAsset;

using veltrio_test::EnvScope;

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

// Every entry under `root`, folders included.
QStringList allEntries(const QString& root) {
  QStringList found;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next();
  found.sort();
  return found;
}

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

// Umasks a start-up may run under: the usual one, and ones that leave an
// owner without writing, or without anything.
const mode_t kUmasks[] = {022, 0277, 0777};

std::string umaskName(const testing::TestParamInfo<mode_t>& info) {
  return "Umask" + QString::number(info.param, 8).rightJustified(4, '0').toStdString();
}

// Sets the process's umask for a scope.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskScope() { ::umask(saved_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t saved_;
};

class PrivateFolderModes : public StartUp, public testing::WithParamInterface<mode_t> {};

TEST_P(PrivateFolderModes, WithoutMemoryFilesUsesAPrivateFolderThatGoes) {
  UserPlaces places;
  MemoryFile::Enabled = false;
  const UmaskScope mask(GetParam());
  std::vector<std::pair<mode_t, mode_t>> modes;  // folder, file written before
  int plainFiles = 0;
  startEngine([&](int) {
    for (const QString& file : places.leftovers()) {
      if (QFileInfo(file).isDir()) continue;
      struct stat folder {};
      struct stat plain {};
      ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(file).path()), &folder), 0);
      ASSERT_EQ(::lstat(QFile::encodeName(file), &plain), 0);
      EXPECT_TRUE(file.startsWith(places.root() + "/caches/")) << file.toStdString();
      modes.emplace_back(folder.st_mode & 07777, plain.st_mode & 07777);
      if (file.endsWith(".json")) ++plainFiles;
    }
  });
  EXPECT_EQ(plainFiles, 3);     // one file seen at the second read, two at the third
  EXPECT_EQ(modes.size(), 5u);  // and the folder's marker each time
  for (auto [folder, file] : modes) {
    EXPECT_EQ(folder, 0700u);
    EXPECT_EQ(file, 0600u);
  }
  EXPECT_NE(AiDocument::classifierHandle, nullptr);
  EXPECT_EQ(places.leftovers(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Umasks, PrivateFolderModes, testing::ValuesIn(kUmasks), umaskName);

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
  const QStringList before = allEntries(places.root());
  std::vector<QStringList> seen;
  ASSERT_NO_THROW(startEngine([&](int) { seen.push_back(places.leftovers()); }));
  EXPECT_TRUE(AiDocument::bInitialized);
  EXPECT_NE(AiDocument::classifierHandle, nullptr);
  if (!c.memoryFiles) {
    // The private folder went to the temporary folder.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].filter(places.root() + "/tmp/veltrio-").filter(".json").size(), 2)
        << seen[2].join(" ").toStdString();
  }
  QStringList left = places.leftovers();
  left.removeAll(places.root() + "/caches");  // the file standing in for it
  EXPECT_EQ(left, QStringList());
  // Nothing was made outside the folders that existed.
  EXPECT_EQ(allEntries(places.root()), before);
}

void noHome(UserPlaces&, std::vector<std::unique_ptr<EnvScope>>& env) {
  env.push_back(std::make_unique<EnvScope>("HOME", std::nullopt));
  env.push_back(std::make_unique<EnvScope>("XDG_CACHE_HOME", std::nullopt));
}

void nonexistentHome(UserPlaces&, std::vector<std::unique_ptr<EnvScope>>& env) {
  env.push_back(std::make_unique<EnvScope>("HOME", "/nonexistent"));
  env.push_back(std::make_unique<EnvScope>("XDG_CACHE_HOME", std::nullopt));
}

// A home, or a caches folder, that does not exist; under the test's root, as
// a start-up that made it would make it there.
void homeIsMissing(UserPlaces& places, std::vector<std::unique_ptr<EnvScope>>& env) {
  env.push_back(std::make_unique<EnvScope>("HOME", (places.root() + "/absent").toUtf8()));
  env.push_back(std::make_unique<EnvScope>("XDG_CACHE_HOME", std::nullopt));
}

void cachesAreMissing(UserPlaces& places, std::vector<std::unique_ptr<EnvScope>>& env) {
  env.push_back(
      std::make_unique<EnvScope>("XDG_CACHE_HOME", (places.root() + "/absent/caches").toUtf8()));
}

void cachesAreAFile(UserPlaces& places, std::vector<std::unique_ptr<EnvScope>>&) {
  const QString caches = places.root() + "/caches";
  QDir().rmdir(caches);
  QFile file(caches);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

INSTANTIATE_TEST_SUITE_P(
    Users, Homeless,
    // Without memory files, homes and caches folders outside the test's root
    // are not tried: these tests may run as root, who could make them.
    testing::Values(HomeCase{"NoHome", true, noHome},
                    HomeCase{"HomeIsNonexistent", true, nonexistentHome},
                    HomeCase{"CachesAreAFile", true, cachesAreAFile},
                    HomeCase{"CachesAreAFileNoMemoryFiles", false, cachesAreAFile},
                    HomeCase{"HomeIsMissingNoMemoryFiles", false, homeIsMissing},
                    HomeCase{"CachesAreMissingNoMemoryFiles", false, cachesAreMissing}),
    [](const testing::TestParamInfo<HomeCase>& info) { return std::string(info.param.name); });

// --- places other users could swap ------------------------------------------------

// The private folders this process holds open, by their paths.
QStringList openPrivateFolders() {
  static const QRegularExpression kFolder("/veltrio-[0-9a-f]{32}$");
  QStringList folders;
  QDirIterator it("/proc/self/fd", QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) folders << QFileInfo(it.next()).symLinkTarget();
  return folders.filter(kFolder);
}

// Names of the document kinds the engine loaded.
QStringList loadedKinds() {
  QStringList kinds;
  if (!objDocumentClassifier) return kinds;
  for (int32_t i = 0; i < objDocumentClassifier->docConfigCount; ++i) {
    kinds << QString::fromUtf8(objDocumentClassifier->docConfigs[i].DocName);
  }
  return kinds;
}

// The program's caches folder, as start-up sees it.
QString programCaches() { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); }

struct OthersPlace {
  const char* name;
  QStringList (*giveAway)(const UserPlaces& places);  // answers the folders given
  QString (*expected)(const UserPlaces& places);      // where the private folder goes
};

void PrintTo(const OthersPlace& c, std::ostream* os) { *os << c.name; }

QStringList giveFolders(const QStringList& folders) {
  for (const QString& folder : folders) {
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(::chown(QFile::encodeName(folder), 65534, 65534), 0) << folder.toStdString();
  }
  return folders;
}

const OthersPlace kOthersPlaces[] = {
    {"CachesFolder", [](const UserPlaces& p) { return giveFolders({p.root() + "/caches"}); },
     [](const UserPlaces& p) { return p.root() + "/tmp"; }},
    {"ProgramCachesFolder", [](const UserPlaces&) { return giveFolders({programCaches()}); },
     [](const UserPlaces& p) { return p.root() + "/tmp"; }},
    {"CachesAndTemporaryFolder",
     [](const UserPlaces& p) {
       return giveFolders({p.root() + "/caches", p.root() + "/tmp"});
     },
     [](const UserPlaces&) { return QStringLiteral("/tmp"); }},
};

class OthersPlaces : public StartUp, public testing::WithParamInterface<OthersPlace> {};

TEST_P(OthersPlaces, AreNotUsedForThePrivateFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives folders away";
  UserPlaces places;
  MemoryFile::Enabled = false;
  const QStringList given = GetParam().giveAway(places);
  std::vector<QStringList> before;
  for (const QString& folder : given) before.push_back(allEntries(folder));
  QStringList held;
  PrivateFolder::afterStep = [&](const char* step) {
    if (std::strcmp(step, "marker") == 0) held = openPrivateFolders();
  };
  startEngine();
  PrivateFolder::afterStep = nullptr;
  ASSERT_EQ(held.size(), 1) << held.join(" ").toStdString();
  EXPECT_EQ(QFileInfo(held[0]).path(), GetParam().expected(places));
  EXPECT_NE(AiDocument::classifierHandle, nullptr);
  for (qsizetype i = 0; i < given.size(); ++i) EXPECT_EQ(allEntries(given[i]), before[i]);
  EXPECT_FALSE(QFileInfo::exists(held[0]));
}

INSTANTIATE_TEST_SUITE_P(OfAnotherUser, OthersPlaces, testing::ValuesIn(kOthersPlaces),
                         [](const testing::TestParamInfo<OthersPlace>& info) {
                           return std::string(info.param.name);
                         });

// A folder put at a path between two steps of start-up, in place of what it
// made: it holds configuration of another document kind.
struct Swap {
  const char* name;
  const char* step;    // swapped after this step
  int occurrence;      // of the step, from 1
  bool programCaches;  // the program's caches folder, else the private folder
};

void PrintTo(const Swap& c, std::ostream* os) { *os << c.name; }

constexpr char kInjectedKind[] = "INJECTED_BY_OTHER_USER";

// Moves `folder` aside and puts in its place a folder holding configuration
// for an injected kind, at `lookAlike` (the private folder's path in it).
void swapIn(const QString& folder, const QString& lookAlike) {
  ASSERT_TRUE(QDir().rename(folder, folder + "-aside")) << folder.toStdString();
  ASSERT_TRUE(QDir().mkpath(lookAlike));
  for (const QString& name : kPlainNames) {
    QByteArray bytes = sampleAsset(name.chopped(5) + ".quendal");
    if (name == "DocConfig.json") bytes.replace("\"PAN\"", QByteArray("\"") + kInjectedKind + "\"");
    QFile file(lookAlike + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
}

const Swap kSwaps[] = {
    {"PrivateFolderOnceMade", "folder", 1, false},
    {"ProgramCachesOnceTheFolderIsMade", "folder", 1, true},
    {"PrivateFolderOnceMarked", "marker", 1, false},
    {"PrivateFolderBeforeTheEngineReads", "file", 3, false},
    {"ProgramCachesBeforeTheEngineReads", "file", 3, true},
};

class Swaps : public StartUp, public testing::WithParamInterface<Swap> {};

TEST_P(Swaps, AreNeverRead) {
  const Swap& c = GetParam();
  UserPlaces places;
  MemoryFile::Enabled = false;
  const QString caches = programCaches();
  QString lookAlike;
  int seen = 0;
  PrivateFolder::afterStep = [&](const char* step) {
    if (std::strcmp(step, c.step) != 0 || ++seen != c.occurrence) return;
    const QStringList made = QDir(caches).entryList({"veltrio-*"}, QDir::Dirs);
    ASSERT_EQ(made.size(), 1);
    lookAlike = caches + "/" + made[0];
    swapIn(c.programCaches ? caches : lookAlike, lookAlike);
  };
  startEngine();
  PrivateFolder::afterStep = nullptr;
  ASSERT_FALSE(lookAlike.isEmpty());
  EXPECT_NE(AiDocument::classifierHandle, nullptr);
  const QStringList kinds = loadedKinds();
  EXPECT_TRUE(kinds.contains("PAN")) << kinds.join(" ").toStdString();
  EXPECT_FALSE(kinds.contains(kInjectedKind));
  // The look-alike is left as it was put; nothing else with a file is left.
  QStringList put = kPlainNames;
  put.sort();
  EXPECT_EQ(QDir(lookAlike).entryList(QDir::Files | QDir::Hidden, QDir::Name), put);
  for (const QString& left : places.leftovers()) {
    if (!QFileInfo(left).isDir()) {
      EXPECT_EQ(QFileInfo(left).path(), lookAlike);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Swaps, testing::ValuesIn(kSwaps),
                         [](const testing::TestParamInfo<Swap>& info) {
                           return std::string(info.param.name);
                         });

// --- folders left behind ---------------------------------------------------------

// Everything in a folder, each entry with its mode, owner and bytes (a link
// with its target).
QStringList contentsOf(const QString& folder) {
  QStringList found;
  const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
  for (const QFileInfo& info : QDir(folder).entryInfoList(all, QDir::Name)) {
    struct stat st {};
    ::lstat(QFile::encodeName(info.filePath()), &st);
    QByteArray bytes = info.symLinkTarget().toUtf8();
    QFile file(info.filePath());
    if (!info.isSymLink() && file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    found << QString("%1 %2 %3 %4")
                 .arg(info.fileName())
                 .arg(st.st_mode, 0, 8)
                 .arg(st.st_uid)
                 .arg(QString::fromUtf8(bytes));
  }
  return found;
}

// Reads all a child writes to a pipe until it is gone.
QByteArray readAll(int fd) {
  QByteArray all;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, n);
  return all;
}

// Leaves under `parent` the private folder of a process killed once it had
// written `files`; answers the folder's path.
QString leaveOurFolder(const QString& parent, const QStringList& files) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    PrivateFolder folder(parent);
    for (const QString& name : files) folder.write(name, "{\"DocConfigurations\": []}");
    const QByteArray path = QFile::encodeName(folder.path());
    (void)!::write(out[1], path.constData(), static_cast<size_t>(path.size()));
    ::raise(SIGKILL);
  }
  ::close(out[1]);
  const QByteArray path = readAll(out[0]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return QFile::decodeName(path);
}

// The marker: the one entry of one of our folders that was not written.
QString markerOf(const QString& folder) {
  const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : entries) {
    if (!kPlainNames.contains(name)) return folder + "/" + name;
  }
  return {};
}

// Changes made to a folder after it was left; each answers its path after.
QString addNotes(const QString& folder) {
  QFile notes(folder + "/notes.txt");
  EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("mine");
  return folder;
}

QString openToOthers(const QString& folder) {
  EXPECT_EQ(::chmod(QFile::encodeName(folder), 0755), 0);
  return folder;
}

QString giveAway(const QString& folder) {
  EXPECT_EQ(::chown(QFile::encodeName(folder), 65534, 65534), 0);
  return folder;
}

QString giveAFileAway(const QString& folder) {
  EXPECT_EQ(::chown(QFile::encodeName(folder + "/DocConfig.json"), 65534, 65534), 0);
  return folder;
}

QString editMarker(const QString& folder) {
  QFile marker(markerOf(folder));
  EXPECT_TRUE(marker.open(QIODevice::Append));
  marker.write("x\n");
  return folder;
}

QString linkMarker(const QString& folder) {
  // The link leads to a faithful copy beside the folder.
  const QString marker = markerOf(folder);
  const QString copy = folder + ".marker";
  EXPECT_TRUE(QFile::copy(marker, copy));
  EXPECT_TRUE(QFile::remove(marker));
  EXPECT_TRUE(QFile::link(copy, marker));
  return folder;
}

QString renameToAnotherToken(const QString& folder) {
  const QString renamed = QFileInfo(folder).path() + "/veltrio-0123456789abcdef0123456789abcdef";
  EXPECT_TRUE(QDir().rename(folder, renamed));
  return renamed;
}

struct LeftFolder {
  const char* name;
  bool ours;             // left by a killed process; else a user's
  const char* userName;  // the name of a user's folder
  QStringList files;
  QString (*change)(const QString& folder);  // made afterwards, or null
  bool held;                                 // a living process holds it
  bool swept;
  bool needsRoot = false;  // to give files to another owner
};

void PrintTo(const LeftFolder& c, std::ostream* os) { *os << c.name; }

const LeftFolder kLeftFolders[] = {
    {"OursLeftByAKilledProcess", true, "", kPlainNames, nullptr, false, true},
    {"OursPartlyWritten", true, "", {"DocConfig.json"}, nullptr, false, true},
    {"OursWithOnlyItsMarker", true, "", {}, nullptr, false, true},
    {"OursHeldByALivingProcess", true, "", kPlainNames, nullptr, true, false},
    {"OursWithAUsersFileAdded", true, "", kPlainNames, addNotes, false, false},
    {"OursOpenedToOthers", true, "", kPlainNames, openToOthers, false, false},
    {"OursWithAnEditedMarker", true, "", kPlainNames, editMarker, false, false},
    {"OursWithTheMarkerALink", true, "", kPlainNames, linkMarker, false, false},
    {"OursRenamedToAnotherToken", true, "", kPlainNames, renameToAnotherToken, false, false},
    {"OursGivenToAnotherOwner", true, "", kPlainNames, giveAway, false, false, true},
    {"OursHoldingAnotherOwnersFile", true, "", kPlainNames, giveAFileAway, false, false, true},
    {"UsersConfiguration", false, "veltrio-AbC123", kPlainNames, nullptr, false, false},
    {"UsersEmptyFolder", false, "veltrio-abcdef", {}, nullptr, false, false},
    {"UsersConfigurationUnderAFolderTokenName", false, "veltrio-0123456789abcdef0123456789abcdef",
     kPlainNames, nullptr, false, false},
    {"UsersEmptyFolderUnderAFolderTokenName",
     false,
     "veltrio-0123456789abcdef0123456789abcdef",
     {},
     nullptr,
     false,
     false},
    {"AnotherOwnersConfiguration", false, "veltrio-AbC123", kPlainNames, giveAway, false, false,
     true},
};

class LeftFolders : public StartUp,
                    public testing::WithParamInterface<std::tuple<LeftFolder, bool>> {};

TEST_P(LeftFolders, GoAtStartUpOnlyWhenProvenOursAndNoOneHoldsThem) {
  const auto& [c, inCaches] = GetParam();
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
  UserPlaces places;
  const QString parent =
      inCaches ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : QDir::tempPath();
  ASSERT_TRUE(QDir().mkpath(parent));
  QString folder;
  if (c.ours) {
    folder = leaveOurFolder(parent, c.files);
    ASSERT_TRUE(folder.startsWith(parent + "/veltrio-")) << folder.toStdString();
  } else {
    // As `mktemp -d` makes it: mode 0700.
    folder = parent + "/" + c.userName;
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder), 0700), 0);
    for (const QString& name : c.files) {
      QFile file(folder + "/" + name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("{\"DocConfigurations\": [] /* edited */}");
    }
  }
  if (c.change) folder = c.change(folder);
  const QStringList before = contentsOf(folder);
  int holder = -1;
  if (c.held) {
    holder = ::open(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  }
  startEngine();
  if (c.swept) {
    EXPECT_FALSE(QFileInfo::exists(folder));
  } else {
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(contentsOf(folder), before);
  }
  if (holder >= 0) ::close(holder);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LeftFolders,
                         testing::Combine(testing::ValuesIn(kLeftFolders), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<LeftFolder, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "InCaches" : "InTemp");
                         });

TEST(PrivateFolders, MakeTheirParentOnlyInAFolderThatExists) {
  QTemporaryDir root;
  const QString missing = root.filePath("absent/caches");
  EXPECT_THROW(PrivateFolder(missing, PrivateFolder::Parent::mayBeMade), std::system_error);
  EXPECT_THROW(PrivateFolder(root.filePath("absent"), PrivateFolder::Parent::mustExist),
               std::system_error);
  EXPECT_EQ(allEntries(root.path()), QStringList());
  {
    PrivateFolder folder(root.filePath("caches"), PrivateFolder::Parent::mayBeMade);
    EXPECT_TRUE(folder.path().startsWith(root.filePath("caches/veltrio-")));
  }
  EXPECT_EQ(allEntries(root.path()), QStringList{root.filePath("caches")});
}

TEST_F(StartUp, SweepsUsersFoldersInNeitherMode) {
  // A user's folder of edited configuration, as `mktemp -d -t veltrio-XXXXXX`
  // makes it, in the temporary and the caches folder alike.
  for (bool memoryFiles : {true, false}) {
    SCOPED_TRACE(memoryFiles ? "memory files" : "no memory files");
    UserPlaces places;
    MemoryFile::Enabled = memoryFiles;
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    ASSERT_TRUE(QDir().mkpath(caches));
    QStringList folders;
    for (const QString& parent : {QDir::tempPath(), caches}) {
      const QString folder = parent + "/veltrio-Xy12Zq";
      ASSERT_TRUE(QDir().mkdir(folder));
      ASSERT_EQ(::chmod(QFile::encodeName(folder), 0700), 0);
      for (const QString& name : kPlainNames) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"DocConfigurations\": [] /* edited */}");
      }
      folders << folder;
    }
    std::vector<QStringList> before;
    for (const QString& folder : folders) before.push_back(contentsOf(folder));
    startEngine();
    restartEngine();
    startEngine();
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(contentsOf(folders[i]), before[i]);
    MemoryFile::Enabled = true;
    restartEngine();
  }
}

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
  // At most an empty folder, of a kill between making a folder and marking
  // it, or between unmarking and removing it.
  for (const QString& left : places.leftovers()) {
    EXPECT_TRUE(QFileInfo(left).isDir()) << left.toStdString();
  }
}

// Runs `work` in a child that is killed right after the private folder's
// step number `at` (from 1); answers that step's name, or nothing when the
// child ran out of steps first.
std::string killedAtStep(int at, const std::function<void()>& work) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    int steps = 0;
    PrivateFolder::afterStep = [&](const char* step) {
      if (++steps < at) return;
      (void)!::write(out[1], step, std::strlen(step));
      ::raise(SIGKILL);
    };
    try {
      work();
    } catch (...) {
    }
    ::_exit(0);
  }
  ::close(out[1]);
  const QByteArray step = readAll(out[0]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return step.toStdString();
}

// Expects nothing left under the user's places but, after a step among
// `windows`, one empty folder, which it then removes.
void expectOnlyAnEmptyFolderWhere(const UserPlaces& places, const std::string& step,
                                  const std::set<std::string>& windows) {
  QStringList folders;
  QStringList files;
  for (const QString& left : places.leftovers())
    (QFileInfo(left).isDir() ? folders : files) << left;
  EXPECT_EQ(files, QStringList());
  EXPECT_EQ(folders.size(), windows.count(step) ? 1 : 0) << folders.join(" ").toStdString();
  for (const QString& folder : folders) QDir().rmdir(folder);
}

class KilledStartUps : public StartUp, public testing::WithParamInterface<mode_t> {};

TEST_P(KilledStartUps, KilledAtEachStepOfItsFolderLeavesWhatTheNextStartUpSweeps) {
  UserPlaces places;
  std::set<std::string> seen;
  bool sweptFiles = false;
  for (int at = 1;; ++at) {
    const std::string step = killedAtStep(at, [&] {
      ::umask(GetParam());
      restartEngine();
      MemoryFile::Enabled = false;
      AiDocument::setAssetReader(sampleAsset);
      AiDocument::create(nullptr, image_);
    });
    if (step.empty()) break;
    SCOPED_TRACE("killed after step " + std::to_string(at) + ", " + step);
    seen.insert(step);
    sweptFiles = sweptFiles || !places.leftovers().filter(".json").isEmpty();
    restartEngine();
    startEngine();
    // An unmarked folder cannot be told from a user's: the two instants
    // around the marker leave an empty one.
    expectOnlyAnEmptyFolderWhere(places, step, {"folder", "unlink marker"});
  }
  EXPECT_EQ(seen, (std::set<std::string>{"folder", "marker", "file", "unlink file", "unlink marker",
                                         "rmdir"}));
  EXPECT_TRUE(sweptFiles);
}

INSTANTIATE_TEST_SUITE_P(Umasks, KilledStartUps, testing::ValuesIn(kUmasks), umaskName);

TEST_F(StartUp, ASweepKilledAtEachStepIsFinishedByTheNext) {
  UserPlaces places;
  const QString temp = QDir::tempPath();
  std::set<std::string> seen;
  for (int at = 1;; ++at) {
    ASSERT_FALSE(leaveOurFolder(temp, kPlainNames).isEmpty());
    const std::string step = killedAtStep(at, [&] { PrivateFolder::sweep(temp, kPlainNames); });
    if (step.empty()) break;
    SCOPED_TRACE("killed after step " + std::to_string(at) + ", " + step);
    seen.insert(step);
    restartEngine();
    startEngine();
    expectOnlyAnEmptyFolderWhere(places, step, {"unlink marker"});
  }
  EXPECT_EQ(seen, (std::set<std::string>{"unlink file", "unlink marker", "rmdir"}));
  EXPECT_EQ(places.leftovers(), QStringList());
}

}  // namespace
}  // namespace veltrio
