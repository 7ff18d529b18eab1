// Documents: construction errors and identifiers, engine start-up from the
// configuration assets, and the four requests driven by a scripted
// recognizer over the sample configuration.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>

#include "../support/scans_jpeg.h"
#include "VeltrioSDK/AiDocument.h"
#include "VeltrioSDK/AssetsHandler.h"
#include "engine/DocConfiguration.h"
#include "engine_support.h"
#include "platform/ScriptedRecognizer.h"

namespace veltrio {
namespace {

// Sample data lives in the source tree: the PAN page lines are read from under this folder.
const QString kExamples = QStringLiteral(VELTRIO_SOURCE_DIR "/examples");

// The caches folder of these tests: a scratch folder, never the user's.
QString caches() {
  // Static, so the whole test process shares one scratch folder that is deleted on exit.
  static QTemporaryDir dir;
  // The static initializer runs once, on the first call, so XDG_CACHE_HOME is set once and later
  // calls just return the same path.
  static bool set = qputenv("XDG_CACHE_HOME", dir.path().toUtf8());
  (void)set;
  return dir.path();
}

// Files left anywhere under the caches folder.
QStringList cachedFiles() {
  QStringList files;
  // Hidden and system files are listed too and subfolders are walked, so any file written anywhere
  // under the caches folder shows up.
  QDirIterator it(caches(), QDir::Files | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

// Start-up reads the sample configuration in the clear, counting the reads.
struct PlainAssets {
  // Asset names in the order they were read; tests count and compare these.
  QStringList read;
  // A hook that runs before each read; tests use it to snapshot the caches folder or to throw and
  // abort a read.
  std::function<void(const QString&)> before;  // runs before each read

  QByteArray operator()(const QString& asset) {
    // The hook runs before the name is recorded, so a read that throws is never counted in `read`.
    if (before) before(asset);
    read << asset;
    return testing_support::sampleAsset(asset);
  }
};

using testing_support::restartEngine;

// The recognised lines of the sample PAN page.
RecognizedText panPage() {
  // A missing file is reported through EXPECT_TRUE but the test goes on with an empty page.
  QFile file(kExamples + "/pages/pan_card.json");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  std::vector<RecognizedLine> lines;
  for (const QJsonValue& line : QJsonDocument::fromJson(file.readAll())["lines"].toArray()) {
    QJsonObject l = line.toObject();
    // Each line's left, top, right and bottom become a rect from its two corners; all lines go
    // into one block.
    lines.push_back({l["text"].toString().toStdString(),
                     QRectF(QPointF(l["left"].toDouble(), l["top"].toDouble()),
                            QPointF(l["right"].toDouble(), l["bottom"].toDouble()))});
  }
  return ScriptedRecognizer::textOf({lines});
}

// Collects the text answers of requests in the order they arrive, empty answers included.
struct Answers : AiDocument::ResponseCallback {
  void accept(const std::string& response) override { got.push_back(response); }
  std::vector<std::string> got;
};

// Collects result documents in arrival order, null pointers included, so a "no answer" can be
// checked as nullptr.
struct Results : AiDocument::i_ResponseCallback {
  void accept(std::shared_ptr<ResultDocument> response) override { got.push_back(response); }
  std::vector<std::shared_ptr<ResultDocument>> got;
};

// Runs the event loop until `done` holds or a few seconds pass.
bool eventually(const std::function<bool()>& done) {
  // Spins the event loop in slices of up to 20 ms for at most 5000 ms in all.
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Checks `done` once more, so a condition met during the last slice still counts as success.
  return done();
}

// Text that is not a JSON object, such as the empty answer "", gives an empty object.
QJsonObject json(const std::string& text) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Every test gets a scripted recognizer answering with the PAN page, plain assets and its own
// scratch folder; the engine itself is shared across tests.
class Documents : public testing::Test {
 protected:
  void SetUp() override {
    // Called first so the cache variable is set before any document is created.
    caches();
    script_ = std::make_shared<ScriptedRecognizer::Script>();
    script_->result = panPage();
    // From here on every document recognises through this script, which records each call's image
    // and orientation.
    setTextRecognizerFactory(ScriptedRecognizer::factory(script_));
    assets_ = std::make_shared<PlainAssets>();
    // The lambda holds the shared PlainAssets, so tests can change `before` or clear `read` after
    // this point and the reader sees it.
    AiDocument::setAssetReader([assets = assets_](const QString& name) { return (*assets)(name); });
    // The engine is restarted only when it has no classifier; otherwise start-up state carries
    // over from earlier tests.
    if (!AiDocument::classifierHandle) restartEngine();
  }

  void TearDown() override {
    // Empty factory and reader undo this test's overrides before the next test's SetUp.
    setTextRecognizerFactory({});
    AiDocument::setAssetReader({});
  }

  // A white JPEG of the sample page's size. A turned one is stored upright
  // in portrait with the EXIF orientation 6 (shown turned right).
  std::string picture(const QString& name, bool turned = false, QSize page = QSize(400, 260)) {
    // A turned picture is stored with width and height swapped: the default 400 × 260 page becomes
    // 260 × 400 pixels.
    QImage image(turned ? page.transposed() : page, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, "jpeg").write(image));
    if (turned) {
      const char exif[] = {'\xff', '\xe1', 0,    34,   'E', 'x', 'i', 'f', 0, 0,  // APP1
                           'M',    'M',    0,    42,   0,   0,   0,   8,          // TIFF header
                           0,      1,      0x01, 0x12, 0,   3,   0,   0,   0, 1,
                           0,      6,      0,    0,  // orientation 6
                           0,      0,      0,    0};
      // Inserted right after the JPEG's two-byte start-of-image marker, so the orientation segment
      // comes before the image data.
      jpeg.insert(2, QByteArray(exif, sizeof exif));
    }
    QString path = dir_.filePath(name);
    // Names such as "a/twin.jpg" need their subfolder made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Fails the test if the file could not be opened or was written only in part.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
    return path.toStdString();
  }

  std::shared_ptr<AiDocument> document(const QString& name = "card.jpg") {
    // The parent is null and the file is a fresh white picture, so recognition always goes through
    // the script.
    return AiDocument::create(nullptr, picture(name));
  }

  // Extracts from `extracting` and detects on `detecting`; both answer and
  // the recognizer is called once for each.
  void extractThenDetect(AiDocument& extracting, AiDocument& detecting,
                         const std::shared_ptr<Answers>& answers) {
    // Extraction is asked first; two answers and two recognizer calls show the two documents never
    // share recognised text.
    extracting.KYCExtract(answers);
    detecting.KYCDetect(answers);
    ASSERT_TRUE(eventually([&] { return answers->got.size() == 2; }));
    ASSERT_EQ(script_->calls.size(), 2u);
  }

  // Per-test scratch folder, removed when the fixture is destroyed.
  QTemporaryDir dir_;
  std::shared_ptr<ScriptedRecognizer::Script> script_;
  std::shared_ptr<PlainAssets> assets_;
};

// --- construction --------------------------------------------------------

TEST_F(Documents, MissingFileThrowsInvalidImagePathAndRegistersNothing) {
  // The registry size before the call; a refused file must leave it unchanged.
  size_t registered = _Data::documents().size();
  std::string path = dir_.filePath("absent.jpg").toStdString();
  try {
    AiDocument::create(nullptr, path);
    FAIL() << "no error";
  } catch (const VeltrioError& error) {
    // `code` is read from the class, not from the caught object: it holds the latest error.
    EXPECT_EQ(VeltrioError::code, VeltrioError::INVALID_IMAGE_PATH);
    EXPECT_EQ(error.GetDesription(),
              "Veltrio - -100 - veltrio_AiDocument| Invalid Image Path|" + path);
  }
  EXPECT_EQ(_Data::documents().size(), registered);
}

TEST_F(Documents, NonImagesThrowInvalidImageFile) {
  QFile text(dir_.filePath("notes.jpg"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture");
  text.close();
  size_t registered = _Data::documents().size();
  // Both a text file named .jpg and a folder are refused with the same code and description
  // format.
  for (const QString& path : {text.fileName(), dir_.path()}) {
    EXPECT_THROW(AiDocument::create(nullptr, path.toStdString()), VeltrioError);
    EXPECT_EQ(VeltrioError::code, VeltrioError::INVALID_IMAGE_FILE);
    EXPECT_EQ(VeltrioError::Description,
              "veltrio_AiDocument| Unable to read file|" + path.toStdString());
  }
  EXPECT_EQ(_Data::documents().size(), registered);
}

// A caught error object keeps no text of its own: after a second failure, the first copy reports
// the second path.
TEST_F(Documents, AnErrorObjectReadsTheLatestError) {
  std::optional<VeltrioError> first;
  try {
    AiDocument::create(nullptr, "/nonexistent/a.jpg");
  } catch (const VeltrioError& error) {
    first = error;
  }
  EXPECT_THROW(AiDocument::create(nullptr, "/nonexistent/b.png"), VeltrioError);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetDesription(),
            "Veltrio - -100 - veltrio_AiDocument| Invalid Image Path|/nonexistent/b.png");
}

// One way of naming something that cannot be opened as an image, with the code and reason it must
// be refused with.
struct RefusalCase {
  const char* name;
  // Makes what the path names inside the scratch folder; answers the path.
  std::function<std::string(const QString& folder)> make;
  std::int64_t code;
  // A substring that VeltrioError::Reason must contain.
  const char* reason;
  // Root ignores these permission bits, so such cases run through asAUser.
  bool deniedToUsers = false;  // but not to root
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

// Writes a small non-image file and answers its path; the file is closed when `file` goes out of
// scope.
std::string textFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  return path.toStdString();
}

// Runs `check` as a user whom permissions bind: as it is, or for root in a
// child process that has become nobody.
void asAUser(const QString& folder, const std::function<void()>& check) {
  // A non-root user is already bound by permissions, so the check runs in this process.
  if (::geteuid() != 0) return check();
  // Owner gets everything and others read and search, so user 65534 can reach paths inside the
  // folder but not files whose own bits deny it.
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther));
  // In a forked child, supplementary groups are dropped and group and user ids set to 65534; exit
  // code 2 means the switch failed, 1 that the check failed, and the parent accepts only 0.
  EXPECT_EXIT(
      {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
          ::_exit(2);
        }
        check();
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

class Refusals : public Documents, public testing::WithParamInterface<RefusalCase> {};

// Refused at once with the real reason, nothing registered; a pipe is never
// waited on.
TEST_P(Refusals, SayWhyTheFileCannotBeRead) {
  const RefusalCase& c = GetParam();
  // The path is made before the check, so when run as root the files belong to root.
  const std::string path = c.make(dir_.path());
  auto check = [&] {
    size_t registered = _Data::documents().size();
    EXPECT_THROW(AiDocument::create(nullptr, path), VeltrioError);
    EXPECT_EQ(VeltrioError::code, c.code);
    EXPECT_NE(VeltrioError::Reason.find(c.reason), std::string::npos) << VeltrioError::Reason;
    EXPECT_NE(VeltrioError::Description.find(path), std::string::npos);
    EXPECT_EQ(_Data::documents().size(), registered);
  };
  if (c.deniedToUsers) {
    asAUser(dir_.path(), check);
  } else {
    check();
  }
  // Gives the owner back search permission on "locked" so the scratch folder and its contents can
  // be removed; for other cases the folder does not exist.
  QFile::setPermissions(dir_.filePath("locked"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Each row names one refusal: a path running through a regular file, a FIFO (refused without being
// opened), an empty file, text, a JPEG of 101 scans, and two permission cases that need a non-root
// user.
INSTANTIATE_TEST_SUITE_P(
    Paths, Refusals,
    testing::Values(
        RefusalCase{"missing", [](const QString& d) { return (d + "/absent.jpg").toStdString(); },
                    VeltrioError::INVALID_IMAGE_PATH, "no such file"},
        RefusalCase{"underAFile",
                    [](const QString& d) { return textFile(d + "/notes.jpg") + "/card.jpg"; },
                    VeltrioError::INVALID_IMAGE_PATH, "not a directory"},
        RefusalCase{"fifo",
                    [](const QString& d) {
                      std::string path = (d + "/pipe.jpg").toStdString();
                      // Read and write for the owner only; creating the FIFO must succeed for the
                      // case to mean anything.
                      EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                      return path;
                    },
                    VeltrioError::INVALID_IMAGE_FILE, "not a regular file"},
        RefusalCase{"folder", [](const QString& d) { return d.toStdString(); },
                    VeltrioError::INVALID_IMAGE_FILE, "not a regular file (a folder)"},
        RefusalCase{"emptyFile",
                    [](const QString& d) {
                      // Opening write-only creates the file with zero bytes.
                      QFile file(d + "/empty.jpg");
                      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                      return file.fileName().toStdString();
                    },
                    VeltrioError::INVALID_IMAGE_FILE, "image"},
        RefusalCase{"text", [](const QString& d) { return textFile(d + "/notes.jpg"); },
                    VeltrioError::INVALID_IMAGE_FILE, "image"},
        RefusalCase{"jpegOfTooManyScans",
                    [](const QString& d) {
                      QFile file(d + "/scans.jpg");
                      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                      file.write(veltrio_test::jpegOfScans(101));
                      return file.fileName().toStdString();
                    },
                    VeltrioError::INVALID_IMAGE_FILE,
                    "the image file is damaged (a JPEG of over 100 scans)"},
        RefusalCase{"unreadable",
                    [](const QString& d) {
                      std::string path = textFile(d + "/secret.jpg");
                      // Write-only for the owner, so reading is denied to anyone bound by
                      // permissions.
                      QFile::setPermissions(QString::fromStdString(path), QFileDevice::WriteOwner);
                      return path;
                    },
                    VeltrioError::INVALID_IMAGE_FILE, "permission denied", true},
        RefusalCase{"inAFolderWithoutSearchPermission",
                    [](const QString& d) {
                      // The file is written before the folder is locked; without search permission
                      // afterwards, the path inside can no longer be opened.
                      QDir(d).mkdir("locked");
                      std::string path = textFile(d + "/locked/card.jpg");
                      QFile::setPermissions(d + "/locked",
                                            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                      return path;
                    },
                    VeltrioError::INVALID_IMAGE_FILE, "permission denied", true}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// File names are bytes: one that is not UTF-8 opens, and its ID keeps it.
TEST_F(Documents, NamesThatAreNotUtf8AreRead) {
  // The bytes 0xff 0xfe do not form valid UTF-8, so the name only survives if it is handled as raw
  // bytes.
  const std::string raw = dir_.path().toStdString() + "/\xff\xfe card.jpg";
  ASSERT_EQ(std::rename(picture("plain.jpg").c_str(), raw.c_str()), 0);
  auto doc = AiDocument::create(nullptr, raw);
  // FILE_PATH keeps the raw bytes; the ID drops only ".jpg".
  EXPECT_EQ(doc->FILE_PATH, raw);
  EXPECT_EQ(doc->ID, "\xff\xfe card");
  auto answers = std::make_shared<Answers>();
  doc->KYCDetect(answers);
  ASSERT_TRUE(eventually([&] { return answers->got.size() == 1; }));
  // Detection reads the file through the same raw path and still finds the PAN page.
  EXPECT_EQ(json(answers->got[0])["TYPE"], QJsonValue("PAN"));
}

// The first recognition uses what construction read while the file is the
// same; a file replaced since then is read anew.
TEST_F(Documents, AFileThatTurnsUnreadableIsRecognisedFromWhatWasRead) {
  // After construction the file becomes write-only for its owner, so only code running as a bound
  // user is denied.
  auto doc = document("kept.jpg");
  ASSERT_TRUE(QFile::setPermissions(dir_.filePath("kept.jpg"), QFileDevice::WriteOwner));
  asAUser(dir_.path(), [&] {
    auto answers = std::make_shared<Answers>();
    // The file is unchanged, so the first recognition uses the bytes read at construction and
    // still answers PAN.
    doc->KYCDetect(answers);
    ASSERT_TRUE(eventually([&] { return answers->got.size() == 1; }));
    EXPECT_EQ(json(answers->got[0])["TYPE"], QJsonValue("PAN"));
  });
}

TEST_F(Documents, AFileReplacedAfterConstructionIsReadAnew) {
  auto doc = document("replaced.jpg");
  // The picture is swapped for a text file of the same name after construction.
  ASSERT_TRUE(QFile::remove(dir_.filePath("replaced.jpg")));
  textFile(dir_.filePath("replaced.jpg"));
  auto answers = std::make_shared<Answers>();
  doc->KYCDetect(answers);
  // Answered before returning, with the empty text; the new contents are read anew and fail, so
  // the recognizer is never reached.
  ASSERT_EQ(answers->got, std::vector<std::string>{""});  // at once: no image to recognise
  EXPECT_TRUE(script_->calls.empty());
}

// A file name and the ID its document must get.
struct IdCase {
  const char* name;
  QString file;
  std::string id;
  friend void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }
};

class DocumentIds : public Documents, public testing::WithParamInterface<IdCase> {};

// Only the last extension goes: "pan_01.front.jpg" gives "pan_01.front", a name without one is
// kept, and a leading dot as in ".scan" is not taken as an extension.
TEST_P(DocumentIds, AreTheFileNameWithoutItsLastExtension) {
  EXPECT_EQ(AiDocument::create(nullptr, picture(GetParam().file))->ID, GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Names, DocumentIds,
                         testing::Values(IdCase{"plain", "pan_01.jpg", "pan_01"},
                                         IdCase{"severalDots", "pan_01.front.jpg", "pan_01.front"},
                                         IdCase{"noExtension", "scan", "scan"},
                                         IdCase{"leadingDot", ".scan", ".scan"}),
                         [](const testing::TestParamInfo<IdCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Documents, SameFileNamesInTwoFoldersShareTheIdAndAreBothRegisteredInOrder) {
  // The two creations must append exactly two entries, in creation order.
  size_t before = _Data::documents().size();
  auto first = AiDocument::create(nullptr, picture("a/twin.jpg"));
  auto second = AiDocument::create(nullptr, picture("b/twin.jpg"));
  EXPECT_EQ(first->ID, second->ID);
  ASSERT_EQ(_Data::documents().size(), before + 2);
  EXPECT_EQ(_Data::documents()[before], first);
  EXPECT_EQ(_Data::documents()[before + 1], second);
  EXPECT_EQ(first->FILE_PATH, dir_.filePath("a/twin.jpg").toStdString());
  // TYPE stays empty until a request has detected the kind.
  EXPECT_EQ(first->TYPE, "");
}

// --- start-up ------------------------------------------------------------

// The plain configuration goes to the engine in memory (the private folder
// of systems without memory files is tested with start-up on its own).
TEST_F(Documents, StartUpReadsTheAssetsOnceAndWritesNoPlainFile) {
  // Forces start-up to happen again on the next document.
  restartEngine();
  std::vector<QStringList> seen;
  // Snapshots the caches folder before each asset read; three empty snapshots show nothing is
  // written between reads.
  assets_->before = [&](const QString&) { seen.push_back(cachedFiles()); };
  document();
  // All three assets are read, in this order.
  EXPECT_EQ(assets_->read,
            (QStringList{"DocConfig.quendal", "Conf_Entity.quendal", "ExtractionConfig.quendal"}));
  EXPECT_EQ(seen, std::vector<QStringList>(3));
  EXPECT_TRUE(AiDocument::bInitialized);
  EXPECT_NE(AiDocument::classifierHandle, nullptr);
  // Start-up leaves no document handler behind.
  EXPECT_EQ(AiDocument::documentHandler, nullptr);
  EXPECT_EQ(cachedFiles(), QStringList());

  // A second document after start-up reads no asset again: the count stays at three.
  document("second.jpg");
  EXPECT_EQ(assets_->read.size(), 3);
}

TEST_F(Documents, StartUpFailingAtTheSecondAssetKeepsTheDocumentAndTriesAgain) {
  restartEngine();
  // Fails the second of the three reads with a decryption error.
  assets_->before = [](const QString& asset) {
    if (asset == "Conf_Entity.quendal") {
      throw AssetsHandler::AssetsHandlerError(AssetsHandler::AssetsHandlerError::decryptionFailed);
    }
  };
  size_t before = _Data::documents().size();
  EXPECT_THROW(document(), AssetsHandler::AssetsHandlerError);
  // The document is registered even though create throws.
  EXPECT_EQ(_Data::documents().size(), before + 1);
  EXPECT_FALSE(AiDocument::bInitialized);
  EXPECT_EQ(cachedFiles(), QStringList());

  assets_->before = nullptr;
  assets_->read.clear();
  // With the hook removed, the next document starts up from scratch and reads all three assets
  // again.
  document("again.jpg");
  EXPECT_EQ(assets_->read.size(), 3);
  EXPECT_TRUE(AiDocument::bInitialized);
}

TEST_F(Documents, AConfigurationThatFailsToLoadLeavesEveryRequestWithoutAnswer) {
  restartEngine();
  // Only DocConfig.quendal is broken; the other assets come from a throwaway PlainAssets.
  AiDocument::setAssetReader([](const QString& asset) {
    return asset == "DocConfig.quendal" ? QByteArray("{ broken") : PlainAssets()(asset);
  });
  testing::internal::CaptureStderr();
  auto doc = document();
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("veltrio: the document configuration did not load"), std::string::npos)
      << errors;
  // Start-up counts as done even though no classifier was made.
  EXPECT_TRUE(AiDocument::bInitialized);
  EXPECT_EQ(AiDocument::classifierHandle, nullptr);
  EXPECT_EQ(cachedFiles(), QStringList());

  auto answers = std::make_shared<Answers>();
  auto results = std::make_shared<Results>();
  doc->KYCExtract(answers);
  doc->KYCDetect(answers);
  doc->KYCVerify("PAN", answers);
  doc->internal_Extract(results);
  // Checked without waiting: all four requests answer before returning, three with the empty text
  // and one with null.
  EXPECT_EQ(answers->got, (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(results->got, (std::vector<std::shared_ptr<ResultDocument>>{nullptr}));
  EXPECT_TRUE(script_->calls.empty());
  restartEngine();
}

TEST_F(Documents, InitClassificationPassesOnlyTheEnginesOwnHandle) {
  auto doc = document();
  void* classifier = AiDocument::classifierHandle;
  int foreign = 0;
  // A pointer to an unrelated int and the engine's own configuration handle are both passed;
  // neither replaces the classifier.
  for (void* configSet : {static_cast<void*>(&foreign), AiDocument::configurationHandle}) {
    testing::internal::CaptureStdout();
    doc->InitClassification(configSet);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Initializing Document Classifier\n");
    EXPECT_EQ(AiDocument::classifierHandle, classifier);
  }
}

// --- requests ------------------------------------------------------------

TEST_F(Documents, DetectThenExtractRecognisesOnceAndReusesTheUprightText) {
  auto doc = document();
  auto answers = std::make_shared<Answers>();
  doc->KYCDetect(answers);
  // Detection never answers before returning; the answer comes from the event loop.
  EXPECT_TRUE(answers->got.empty());  // answers later, from the event loop
  ASSERT_TRUE(eventually([&] { return !answers->got.empty(); }));
  ASSERT_EQ(script_->calls.size(), 1u);
  // An upright picture is handed to the recognizer with no orientation.
  EXPECT_EQ(script_->calls[0].second, std::nullopt);
  QJsonObject detected = json(answers->got[0]);
  EXPECT_EQ(detected["TYPE"], QJsonValue("PAN"));
  EXPECT_EQ(detected["CONFIDENCE"], QJsonValue("HIGH"));
  // A detection answer gives the kind and confidence but no extracted values.
  EXPECT_FALSE(detected.contains("KEY_VALUES"));
  EXPECT_TRUE(doc->OCR_DONE);
  EXPECT_EQ(AiDocument::documentHandler, nullptr);

  doc->KYCExtract(answers);
  // Extraction after detection reuses the kept text and answers before returning, without a second
  // recognizer call.
  ASSERT_EQ(answers->got.size(), 2u);  // before returning
  EXPECT_EQ(script_->calls.size(), 1u);
  QJsonObject keys = json(answers->got[1])["KEY_VALUES"].toObject();
  EXPECT_EQ(keys["PAN_NUMBER"], QJsonValue("ABCPE1234F"));
  EXPECT_EQ(keys["NAME"], QJsonValue("RAVI KUMAR"));
}

TEST_F(Documents, ExtractHandsTheRecognizerTheStoredImageWithItsOrientation) {
  std::string path = picture("turned.jpg", true);
  auto extracting = AiDocument::create(nullptr, path);
  // Two documents on the same turned file, one for each request.
  auto detecting = AiDocument::create(nullptr, path);
  // Registered documents keep the measurements, not the pixels.
  EXPECT_TRUE(detecting->CurrentImage->isNull());
  EXPECT_EQ(detecting->CurrentImage->size(), QSizeF(400, 260));
  auto answers = std::make_shared<Answers>();
  ASSERT_NO_FATAL_FAILURE(extractThenDetect(*extracting, *detecting, answers));
  const auto& [stored, orientation] = script_->calls[0];
  EXPECT_EQ(orientation, ImageOrientation::right);
  // Extraction passes the stored 260 × 400 bitmap and the EXIF orientation, leaving turning to the
  // recognizer.
  EXPECT_EQ(stored.bitmap().size(), QSize(260, 400));
  EXPECT_EQ(extracting->CurrentImage->orientation(), ImageOrientation::right);
  const auto& [upright, none] = script_->calls[1];
  EXPECT_EQ(none, std::nullopt);
  // Detection passes an image already turned upright, with no orientation.
  EXPECT_EQ(upright.orientation(), ImageOrientation::up);
  // Both measure the page the same way up.
  EXPECT_EQ(extracting->CurrentImage->size(), QSizeF(400, 260));
  EXPECT_EQ(detecting->CurrentImage->size(), QSizeF(400, 260));
  // After the requests both documents drop their pixels again.
  EXPECT_TRUE(extracting->CurrentImage->isNull());
  EXPECT_TRUE(detecting->CurrentImage->isNull());
  EXPECT_EQ(json(answers->got[0])["TYPE"], QJsonValue("PAN"));
  EXPECT_EQ(json(answers->got[1])["TYPE"], QJsonValue("PAN"));
}

// A turned photo over the recognizer's reading size is decoded at half size,
// turned upright at that size for detection, and measured at its full size.
TEST_F(Documents, ALargePhotoIsDecodedSmallerAndMeasuredInFull) {
  // A 5000 × 2600 page stored turned, as 2600 × 5000 pixels.
  std::string path = picture("large.jpg", true, QSize(5000, 2600));
  auto extracting = AiDocument::create(nullptr, path);
  auto detecting = AiDocument::create(nullptr, path);
  auto answers = std::make_shared<Answers>();
  ASSERT_NO_FATAL_FAILURE(extractThenDetect(*extracting, *detecting, answers));
  const auto& [stored, orientation] = script_->calls[0];
  EXPECT_EQ(orientation, ImageOrientation::right);
  // Decoded at half size: 2600 / 2 = 1300 by 5000 / 2 = 2500, while size() still reports the full
  // upright 5000 × 2600.
  EXPECT_EQ(stored.bitmap().size(), QSize(1300, 2500));
  EXPECT_EQ(stored.size(), QSizeF(5000, 2600));
  const auto& [upright, none] = script_->calls[1];
  EXPECT_EQ(upright.orientation(), ImageOrientation::up);
  // The upright copy is the half-size bitmap turned: 2500 × 1300.
  EXPECT_EQ(upright.bitmap().size(), QSize(2500, 1300));
  EXPECT_EQ(upright.size(), QSizeF(5000, 2600));
  EXPECT_EQ(extracting->CurrentImage->size(), QSizeF(5000, 2600));
  EXPECT_EQ(detecting->CurrentImage->size(), QSizeF(5000, 2600));
}

// One verification request: the kind asked for, the page recognised, and the expected status and
// confidence.
struct VerifyCase {
  const char* name;
  std::string kind;
  std::vector<std::string> page;  // lines of the recognised page; empty: the PAN page
  // No status means the request must answer the empty text.
  std::optional<bool> status;     // none: the empty answer
  const char* confidence;
  friend void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }
};

class Verification : public Documents, public testing::WithParamInterface<VerifyCase> {};

TEST_P(Verification, ComparesThePredictedKindExactly) {
  const VerifyCase& c = GetParam();
  if (!c.page.empty()) {
    std::vector<RecognizedLine> lines;
    for (size_t i = 0; i < c.page.size(); ++i)
      lines.push_back({c.page[i], QRectF(10, 20.0 * i, 200, 18)});
    script_->result = ScriptedRecognizer::textOf({lines});
  }
  auto answers = std::make_shared<Answers>();
  document()->KYCVerify(c.kind, answers);
  ASSERT_TRUE(eventually([&] { return !answers->got.empty(); }));
  ASSERT_EQ(answers->got.size(), 1u);
  // An empty answer must come without any recognition at all.
  if (!c.status) {
    EXPECT_EQ(answers->got[0], "");
    EXPECT_TRUE(script_->calls.empty());
    return;
  }
  QJsonObject answer = json(answers->got[0]);
  EXPECT_EQ(answer["STATUS"], QJsonValue(*c.status));
  EXPECT_EQ(answer["CONFIDENCE"], QJsonValue(c.confidence));
  EXPECT_EQ(answer["DESCRIPTION"],
            QJsonValue(*c.status ? "Verified Successfully" : "Verification Failed"));
}

// Matching is exact: "pan" fails against the predicted "PAN", and a page with no predicted kind
// fails with UNKNOWN.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Verification,
    testing::Values(
        VerifyCase{"sameKind", "PAN", {}, true, "HIGH"},
        VerifyCase{"otherLetterCase", "pan", {}, false, "UNKNOWN"},
        VerifyCase{"otherKind", "AADHAAR", {}, false, "UNKNOWN"},
        VerifyCase{"noKindPredicted", "PAN", {"HELLO WORLD", "NOTHING HERE"}, false, "UNKNOWN"},
        VerifyCase{"emptyKind", "", {}, std::nullopt, ""}),
    [](const testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.name); });

// Each case changes the script so that recognition gives nothing usable.
struct EmptyCase {
  const char* name;
  std::function<void(ScriptedRecognizer::Script&)> script;
  friend void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }
};

class EmptyAnswers : public Documents, public testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyAnswers, ComeAsTheEmptyTextOrNull) {
  // The script is changed before the document is made, so every request meets it.
  GetParam().script(*script_);
  auto doc = document();
  auto answers = std::make_shared<Answers>();
  auto results = std::make_shared<Results>();
  doc->KYCExtract(answers);
  doc->KYCDetect(answers);
  doc->internal_Extract(results);
  ASSERT_TRUE(eventually([&] { return answers->got.size() == 2 && results->got.size() == 1; }));
  EXPECT_EQ(answers->got, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(results->got[0], nullptr);
  // A failed page still leaves no document handler behind.
  EXPECT_EQ(AiDocument::documentHandler, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, EmptyAnswers,
    testing::Values(EmptyCase{"emptyText",
                              [](auto& s) { s.result = ScriptedRecognizer::textOf({}); }},
                    EmptyCase{"textWithoutBlocks",
                              [](auto& s) {
                                // Text without blocks: the word "PAN" alone is not enough for any
                                // answer.
                                s.result = RecognizedText{"PAN", {}};
                              }},
                    EmptyCase{"recognizerError",
                              [](auto& s) {
                                // No result, only an error message.
                                s.result.reset();
                                s.error = "no engine";
                              }}),
    [](const testing::TestParamInfo<EmptyCase>& info) { return std::string(info.param.name); });

TEST_F(Documents, ARecognizerErrorLeavesTheDocumentAbleToRecogniseAgain) {
  script_->result.reset();
  script_->error = "busy";
  auto doc = document();
  auto answers = std::make_shared<Answers>();
  doc->KYCDetect(answers);
  ASSERT_TRUE(eventually([&] { return answers->got.size() == 1; }));
  // The failed read is not marked done, so the next request recognises again.
  EXPECT_FALSE(doc->OCR_DONE);
  EXPECT_EQ(answers->got[0], "");
  EXPECT_EQ(doc->OCR_ERROR, "busy");  // the reason is kept for the caller

  script_->result = panPage();
  script_->error.reset();
  doc->KYCDetect(answers);
  ASSERT_TRUE(eventually([&] { return answers->got.size() == 2; }));
  // The second request calls the recognizer again rather than reusing the failure.
  EXPECT_EQ(script_->calls.size(), 2u);
  EXPECT_EQ(json(answers->got[1])["TYPE"], QJsonValue("PAN"));
  // A successful read clears the kept error.
  EXPECT_FALSE(doc->OCR_ERROR);
}

TEST_F(Documents, AnImageThatNoLongerLoadsAnswersOnlyFromKeptText) {
  auto recognised = document("kept.jpg");
  auto fresh = document("fresh.jpg");
  auto answers = std::make_shared<Answers>();
  recognised->KYCDetect(answers);
  ASSERT_TRUE(eventually([&] { return answers->got.size() == 1; }));
  // Both files are deleted after only the first document has been recognised.
  ASSERT_TRUE(QFile::remove(dir_.filePath("kept.jpg")));
  ASSERT_TRUE(QFile::remove(dir_.filePath("fresh.jpg")));

  recognised->KYCExtract(answers);
  // The second document has no kept text and its file is gone, so it answers the empty text before
  // returning.
  fresh->KYCExtract(answers);  // answers the empty text at once
  ASSERT_EQ(answers->got.size(), 3u);
  EXPECT_EQ(json(answers->got[1])["TYPE"], QJsonValue("PAN"));
  EXPECT_EQ(answers->got[2], "");
  // The recognizer was still called only once, by the first detection.
  EXPECT_EQ(script_->calls.size(), 1u);
}

TEST_F(Documents, TwoQuickRequestsRecogniseTwiceAndBothAnswer) {
  auto doc = document();
  auto answers = std::make_shared<Answers>();
  doc->KYCDetect(answers);
  // The second request starts before the first answers, so it does not wait for or share the first
  // recognition.
  doc->KYCDetect(answers);
  ASSERT_TRUE(eventually([&] { return answers->got.size() == 2; }));
  EXPECT_EQ(script_->calls.size(), 2u);
  EXPECT_EQ(answers->got[0], answers->got[1]);
}

struct SizeCase {
  const char* name;
  // The 400 × 260 bitmap is measured as 400 / scale units wide, so a smaller scale means a larger
  // page.
  double scale;  // of a 400 x 260 pixel image
  bool answers;
  friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class PageSizes : public Documents, public testing::WithParamInterface<SizeCase> {};

TEST_P(PageSizes, BeyondTheEnginesRangeGiveNoAnswer) {
  auto doc = document();
  QImage pixels(400, 260, QImage::Format_RGB32);
  pixels.fill(Qt::white);
  // Pixels, scale and ready text are set directly so internal_Extract runs without any
  // recognition.
  doc->CurrentImage = Image(pixels, ImageOrientation::up, GetParam().scale);
  doc->OCR_DATA = panPage();
  doc->OCR_DONE = true;
  auto results = std::make_shared<Results>();
  doc->internal_Extract(results);
  ASSERT_EQ(results->got.size(), 1u);
  EXPECT_EQ(results->got[0] != nullptr, GetParam().answers);
}

// 400 / (400 / 2147483647) is 2147483647, the largest 32-bit int, and still answers; one more unit
// gives none. 400 / 1e-320 overflows to infinity.
INSTANTIATE_TEST_SUITE_P(Scales, PageSizes,
                         testing::Values(SizeCase{"points", 1.0, true},
                                         SizeCase{"belowTheLimit", 400.0 / 2147483647.0, true},
                                         SizeCase{"atTheLimit", 400.0 / 2147483648.0, false},
                                         SizeCase{"infinite", 1e-320, false}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Documents, LinesWithoutTextAndTheirNumbersNeverReachTheLogs) {
  RecognizedText page = panPage();
  // A line with no text and a line holding a 12-digit number are added to the PAN page.
  page.blocks[0].lines.push_back({std::nullopt, QRectF(20, 230, 100, 10)});
  page.blocks[0].lines.push_back({"1234 5678 9012", QRectF(20, 240, 100, 10)});
  script_->result = page;
  auto doc = document();
  auto answers = std::make_shared<Answers>();
  // Both streams are captured from before the request until after its answer, so logging from the
  // event loop is included.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  doc->KYCExtract(answers);
  bool answered = eventually([&] { return answers->got.size() == 1; });
  std::string logged =
      testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answered);
  EXPECT_EQ(json(answers->got[0])["TYPE"], QJsonValue("PAN"));
  // Neither the added number, the name nor the start of the PAN number may appear in anything
  // logged.
  for (const char* secret : {"1234", "RAVI", "ABCPE"}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
  }
}

}  // namespace
}  // namespace veltrio
