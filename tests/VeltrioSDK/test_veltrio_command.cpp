// The veltrio command as a user runs it: usage, version, the file errors,
// odd paths and terminals, verify's exit statuses, and an extraction with
// the real recognizer on a shipped sample card.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "tools/veltrio/StderrFilter.h"

namespace {

const QString kCard = QStringLiteral(VELTRIO_SOURCE_DIR "/tests/platform/data/card.png");

struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

using Environment = std::function<void(QProcessEnvironment&)>;

// Runs `program` with `arguments`, a scratch caches folder and the command's
// path in $V.
Outcome run(const QString& program, const QStringList& arguments, const Environment& change = {},
            int timeoutMs = 60000) {
  // One folder for the whole test program: it is made on first use, then shared by every run, and
  // removed when the test process ends. Pointing XDG_CACHE_HOME at it sends whatever the command
  // caches there into this folder and out of the user's own cache.
  static QTemporaryDir caches;
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CACHE_HOME", caches.path());
  environment.insert("V", QStringLiteral(VELTRIO_COMMAND));
  // The case's change runs after the defaults are set, so it can override XDG_CACHE_HOME or V, or
  // remove variables the system environment holds.
  if (change) change(environment);
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that returns
  // void, and this one returns an Outcome.
  EXPECT_TRUE(process.waitForFinished(timeoutMs));
  Outcome outcome;
  // A run ended by a signal or a crash gets status -1, which no exit code can be. A test that
  // expects 1 therefore also proves the command was not killed, for example by SIGPIPE.
  outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  outcome.out = QString::fromUtf8(process.readAllStandardOutput());
  outcome.err = QString::fromUtf8(process.readAllStandardError());
  return outcome;
}

// Runs the command itself, with no shell, so each argument reaches it as one argv entry,
// unchanged.
Outcome veltrio(const QStringList& arguments, const Environment& change = {}) {
  return run(QStringLiteral(VELTRIO_COMMAND), arguments, change);
}

// Runs a shell script in which "$V" is the command and "$1"... are `positional`:
// for raw file names, redirections and closed descriptors.
Outcome shell(const QString& script, const QStringList& positional = {},
              const Environment& change = {}) {
  // With sh -c, the word after the script becomes $0, so the first entry of `positional` is "$1"
  // in the script.
  return run("/bin/sh", QStringList{"-c", script, "sh"} + positional, change);
}

// Writes `bytes` to `path`, truncating any file already there; the size check catches a short
// write.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Each command's synopsis, the --version option and the "--" separator must all appear in the help
// text.
TEST(VeltrioCommand, HelpListsEveryCommand) {
  Outcome run = veltrio({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* word :
       {"detect IMAGE", "extract IMAGE", "verify KIND IMAGE", "kinds", "--version", "--"}) {
    EXPECT_TRUE(run.out.contains(word)) << word;
  }
}

// Each row fits 80 columns, a summary that wraps stays in its column, and
// no line ends in a space.
TEST(VeltrioCommand, HelpFitsItsColumns) {
  Outcome run = veltrio({"--help"});
  ASSERT_EQ(run.status, 0);
  // A row line starts with two spaces and is not checked for indentation. A line with four or more
  // leading spaces is a wrapped summary and must start at the 24-column summary column.
  for (const QString& line : run.out.split('\n')) {
    EXPECT_LE(line.size(), 80) << line.toStdString();
    EXPECT_FALSE(line.endsWith(' ')) << line.toStdString();
    if (line.startsWith("    "))
      EXPECT_TRUE(line.startsWith(QString(24, ' '))) << line.toStdString();
  }
  // Pins the layout of one real row: two spaces, the command, then padding up to the summary.
  EXPECT_TRUE(run.out.contains("\n  kinds                 the configured"))
      << run.out.toStdString();
}

TEST(VeltrioCommand, VersionIsTheEngines) {
  Outcome run = veltrio({"--version"});
  EXPECT_EQ(run.status, 0);
  // The exact text, including the single trailing newline, so nothing else may be printed.
  EXPECT_EQ(run.out, "veltrio 1.0.4 (22-03-2024)\n");
}

TEST(VeltrioCommand, KindsListsTheShippedKinds) {
  Outcome run = veltrio({"kinds"});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  // SkipEmptyParts drops the empty piece after the final newline. The other kinds may appear in
  // any order.
  QStringList kinds = run.out.split('\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(kinds.contains("PAN")) << run.out.toStdString();
  EXPECT_TRUE(kinds.contains("AADHAAR")) << run.out.toStdString();
}

// The whole road: the real recognizer, the shipped configuration assets,
// the engine and the answer.
TEST(VeltrioCommand, ExtractReadsASampleCard) {
  // Runs the real recognizer on the sample card under tests/platform/data, found through the
  // source folder macro at compile time.
  Outcome run = veltrio({"extract", kCard});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  // When the output is not a JSON object, object() is empty. The lookups below then fail and print
  // the output, rather than the test crashing.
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
  // The whole object is compared, so no other kind may be predicted beside PAN.
  EXPECT_EQ(answer["PREDICTED_DOCS"], QJsonValue(QJsonObject{{"PAN", "HIGH"}}));
}

// --- calls that fail ------------------------------------------------------

enum class Prepare { nothing, text, unreadable, lockedFolder, fifo, folder };

// One failing call: how its file is prepared, the arguments, the exit status expected (1 for a
// file that cannot be used, 2 for a command line that cannot be used) and a fragment of the
// message.
struct BadCall {
  const char* name;
  Prepare prepare;
  QStringList arguments;  // "FILE" stands for the path the case prepares
  int status;
  const char* says;  // a part of the one line on standard error
  // gtest prints a parameter through PrintTo, so a failure names the case instead of dumping the
  // struct's bytes.
  friend void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }
};

class BadCalls : public testing::TestWithParam<BadCall> {};

TEST_P(BadCalls, SayWhyOnOneLineAndPrintNothing) {
  const BadCall& c = GetParam();
  QTemporaryDir dir;
  // Gives the temporary folder mode 0755. When the test runs as root, the call below switches to
  // another user, and that user needs search permission here to reach the file and get the file's
  // own refusal.
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));
  QString file = dir.filePath("card.jpg");
  switch (c.prepare) {
    case Prepare::nothing:
      break;
    case Prepare::text:
    case Prepare::unreadable:
      writeFile(file, "plain text");
      // Owner write only: nobody, the owner included, may read the file.
      if (c.prepare == Prepare::unreadable) QFile::setPermissions(file, QFileDevice::WriteOwner);
      break;
    case Prepare::lockedFolder:
      ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
      file = dir.filePath("locked/card.jpg");
      writeFile(file, "plain text");
      // Read and write but no execute on the folder, so the file inside cannot be reached even
      // though the file itself is readable.
      QFile::setPermissions(dir.filePath("locked"),
                            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      break;
    case Prepare::fifo:
      ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
      break;
    case Prepare::folder:
      ASSERT_TRUE(QDir(dir.path()).mkdir("card.jpg"));
      break;
  }
  QStringList arguments;
  // Each "FILE" placeholder becomes the prepared path. With {"extract", "FILE", "FILE"} both
  // entries turn into the same path.
  for (const QString& a : c.arguments) arguments << (a == "FILE" ? file : a);
  // Only the two permission cases need a non-root user. Every other case runs the command
  // directly, as whoever runs the test.
  const bool denied = c.prepare == Prepare::unreadable || c.prepare == Prepare::lockedFolder;
  // Root reads everything: the refusal is seen as an ordinary user.
  Outcome run = denied && ::geteuid() == 0
                    ? ::run("setpriv", QStringList{"--reuid=65534", "--regid=65534",
                                                   "--clear-groups", VELTRIO_COMMAND} +
                                           arguments)
                    : veltrio(arguments);
  // Every case: the expected status, nothing on standard output, exactly one newline on standard
  // error, and the expected fragment in that line.
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
  // A file error (status 1) must name the path. A usage error (status 2) is not required to.
  if (c.arguments.contains("FILE") && c.status == 1) {
    EXPECT_TRUE(run.err.contains(file)) << run.err.toStdString();
  }
  // Gives the locked folder its search bit back so the QTemporaryDir can delete its contents. In
  // the other cases there is no such folder and the call only returns false.
  QFile::setPermissions(dir.filePath("locked"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// "unconfiguredKind" shows that kinds are matched case by case: "pan" is refused even though PAN
// is configured, and the message lists the configured kinds starting with AADHAAR, PAN.
// "missingFile" uses a fresh folder, so the path does not exist.
INSTANTIATE_TEST_SUITE_P(
    Calls, BadCalls,
    testing::Values(
        BadCall{"missingFile", Prepare::nothing, {"extract", "FILE"}, 1, "no such file"},
        BadCall{"notAnImage", Prepare::text, {"detect", "FILE"}, 1, "not an image"},
        BadCall{"unreadable", Prepare::unreadable, {"extract", "FILE"}, 1, "permission denied"},
        BadCall{"inAFolderWithoutSearchPermission",
                Prepare::lockedFolder,
                {"detect", "FILE"},
                1,
                "permission denied"},
        BadCall{"fifo", Prepare::fifo, {"extract", "FILE"}, 1, "not a regular file"},
        BadCall{"folder", Prepare::folder, {"detect", "FILE"}, 1, "not a regular file"},
        BadCall{"missingKind", Prepare::text, {"verify", "FILE"}, 2, "usage: veltrio verify"},
        BadCall{"unconfiguredKind",
                Prepare::text,
                {"verify", "pan", "FILE"},
                2,
                "pan is not a configured kind (configured: AADHAAR, PAN"},
        BadCall{"extraArgument", Prepare::text, {"extract", "FILE", "FILE"}, 2, "usage"},
        BadCall{"unknownOption",
                Prepare::text,
                {"extract", "--fast", "FILE"},
                2,
                "unknown option --fast"},
        BadCall{"unknownCommand", Prepare::nothing, {"scan", "FILE"}, 2, "unknown command"},
        BadCall{"nothing", Prepare::nothing, {}, 2, "usage"}),
    [](const testing::TestParamInfo<BadCall>& info) { return std::string(info.param.name); });

// Unlike BadCall, `says` is the complete standard error, newline included, so each reason and
// usage text is pinned word for word.
struct UsageCase {
  const char* name;
  QStringList arguments;
  const char* says;  // the whole of standard error
  friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class UsageLines : public testing::TestWithParam<UsageCase> {};

// Every command answers a command line it cannot use in one line: what is
// wrong, then its usage.
TEST_P(UsageLines, AreOneLineWithTheReasonAndTheUsage) {
  Outcome run = veltrio(GetParam().arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // Compared as std::string so a mismatch prints both texts readably.
  EXPECT_EQ(run.err.toStdString(), GetParam().says);
}

// Each message has the same shape: "veltrio: ", the command, the reason, then "; usage: " and that
// command's synopsis. With no command, the reason points to --help.
INSTANTIATE_TEST_SUITE_P(
    Commands, UsageLines,
    testing::Values(
        UsageCase{"noCommand",
                  {},
                  "veltrio: a command is needed; usage: veltrio COMMAND "
                  "[ARGUMENTS] (veltrio --help lists the commands)\n"},
        UsageCase{"detectWithoutImage",
                  {"detect"},
                  "veltrio: detect: one image is needed; usage: veltrio detect IMAGE\n"},
        UsageCase{"extractUnknownOption",
                  {"extract", "--fast", "a.jpg"},
                  "veltrio: extract: unknown option --fast (a file whose name starts with '-' "
                  "goes after --); usage: veltrio extract IMAGE\n"},
        UsageCase{"verifyWithoutKind",
                  {"verify", "a.jpg"},
                  "veltrio: verify: a kind and one image are needed; usage: veltrio verify KIND "
                  "IMAGE\n"},
        UsageCase{"kindsWithAnArgument",
                  {"kinds", "x"},
                  "veltrio: kinds: no arguments are taken; usage: veltrio kinds\n"},
        UsageCase{"maskWithoutImage",
                  {"mask"},
                  "veltrio: mask: an image is needed; usage: veltrio mask IMAGE [--manual --poly "
                  "\"x,y x,y x,y ...\"] [--gui]\n"},
        UsageCase{"maskPolyWithoutManual",
                  {"mask", "a.jpg", "--poly", "1,1 5,1 5,5"},
                  "veltrio: mask: --poly goes with --manual; usage: veltrio mask IMAGE [--manual "
                  "--poly \"x,y x,y x,y ...\"] [--gui]\n"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// One file name given as printf(1) escapes, and the way the error line must show it.
struct NameCase {
  const char* name;
  const char* printed;  // the file name as printf(1) writes it
  const char* shown;    // as the line shows it
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class ControlCharacters : public testing::TestWithParam<NameCase> {};

// A name cannot forge a line: control characters and bytes that are no
// UTF-8 are shown escaped, in the quoting a shell reads back.
TEST_P(ControlCharacters, InANameAreShownEscaped) {
  QTemporaryDir dir;
  // printf turns the escapes in "$2" into raw bytes, and $(...) passes them as one argument.
  // Inside the fresh empty folder no such file exists, so the command always fails on the name.
  // For example, the C++ text "it's\\\\\\n.jpg" is the format it's\\\n.jpg, which printf writes as
  // it's, a backslash, a newline and .jpg. The line then shows $'it\'s\\\n.jpg'.
  Outcome run = shell(R"sh(cd "$1" && exec "$V" detect "$(printf "$2")")sh",
                      {dir.path(), GetParam().printed});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.toStdString(),
            std::string("veltrio: ") + GetParam().shown + ": no such file\n");
}

// UTF-8 é and the space pass through as they are. The two bytes \302\205 are valid UTF-8 for a C1
// control character and are still escaped. A name starting with $' is quoted even without control
// characters, so it cannot be read as already quoted.
INSTANTIATE_TEST_SUITE_P(
    Names, ControlCharacters,
    testing::Values(NameCase{"plain", "card.jpg", "card.jpg"},
                    NameCase{"utf8AndSpace", "caf\\303\\251 card.jpg", "caf\u00e9 card.jpg"},
                    NameCase{"newline", "no\\nsuch.jpg", "$'no\\nsuch.jpg'"},
                    NameCase{"carriageReturn", "a\\rb.jpg", "$'a\\rb.jpg'"},
                    NameCase{"tab", "a\\tb.jpg", "$'a\\tb.jpg'"},
                    NameCase{"terminalEscape", "\\033[31mred.jpg", "$'\\033[31mred.jpg'"},
                    NameCase{"delete", "a\\177.jpg", "$'a\\177.jpg'"},
                    NameCase{"nextLineOfUnicode", "a\\302\\205b.jpg", "$'a\\302\\205b.jpg'"},
                    NameCase{"notUtf8", "\\377\\376.jpg", "$'\\377\\376.jpg'"},
                    NameCase{"quoteAndBackslashBesideANewline", "it's\\\\\\n.jpg",
                             "$'it\\'s\\\\\\n.jpg'"},
                    NameCase{"startsLikeTheQuoting", "$'a.jpg", "$'$\\'a.jpg'"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// --- the recognizer's own failures --------------------------------------

struct LanguageCase {
  const char* name;
  QStringList arguments;  // "FILE" stands for a copy of the sample card
  friend void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }
};

class MissingLanguageData : public testing::TestWithParam<LanguageCase> {};

// A data folder without the language: the one line names the language and
// the folder, not "no answer".
TEST_P(MissingLanguageData, IsNamedWithTheFolderLookedIn) {
  // `dir` holds a copy of the card at a known path. `data` stays empty and serves as the Tesseract
  // data folder, so no language can be loaded.
  QTemporaryDir dir, data;
  const QString file = dir.filePath("card.png");
  ASSERT_TRUE(QFile::copy(kCard, file));
  QStringList arguments;
  for (const QString& a : GetParam().arguments) arguments << (a == "FILE" ? file : a);
  Outcome run = veltrio(arguments, [&](QProcessEnvironment& environment) {
    // TESSDATA_PREFIX is the variable Tesseract reads for the folder of its language data.
    environment.insert("TESSDATA_PREFIX", data.path());
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(file + ": ")) << run.err.toStdString();
  // The folder is shown with a trailing slash, as the message prints it.
  EXPECT_TRUE(run.err.contains("No language data for \"eng\" (looked in " + data.path() + "/)"))
      << run.err.toStdString();
  // Only mask writes its answer to standard output even when the recognizer fails, so only the
  // other commands must print nothing.
  if (arguments.first() != "mask") {
    EXPECT_EQ(run.out, "");  // mask prints its answer
  }
}

// All four commands that run the recognizer, verify with a configured kind so that it gets past
// its argument checks.
INSTANTIATE_TEST_SUITE_P(Commands, MissingLanguageData,
                         testing::Values(LanguageCase{"detect", {"detect", "FILE"}},
                                         LanguageCase{"extract", {"extract", "FILE"}},
                                         LanguageCase{"verify", {"verify", "AADHAAR", "FILE"}},
                                         LanguageCase{"mask", {"mask", "FILE"}}),
                         [](const testing::TestParamInfo<LanguageCase>& info) {
                           return std::string(info.param.name);
                         });

// --- what libraries print ---------------------------------------------------

std::uint32_t crc32Of(const QByteArray& bytes) {
  // Standard CRC-32, as PNG chunks carry it: start from all ones, process each byte's bits lowest
  // first, and complement at the end.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    // (0u - (crc & 1u)) is all ones when the low bit is set and zero otherwise, so the polynomial
    // is XORed in only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Encodes `image` as PNG in memory; the result is empty if encoding fails.
QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return bytes;
}

// A well-formed PNG whose header promises twice the rows its image data holds.
QByteArray pngWithShortData() {
  // A real 64×32 image, so the compressed data holds exactly 32 rows.
  QImage half(64, 32, QImage::Format_RGB32);
  half.fill(Qt::gray);
  QByteArray bytes = pngOf(half);
  // The IHDR chunk follows the 8-byte signature: length, type, data, CRC.
  bytes[22] = 0;
  bytes[23] = 64;  // height
  // The CRC covers the type and the 13 data bytes: offsets 12 to 28, 17 bytes. A wrong CRC would
  // be reported as such, and the short image data would never be reached.
  const std::uint32_t crc = crc32Of(bytes.mid(12, 17));
  // Stores the CRC big-endian in bytes 29–32, the most significant byte first.
  for (int i = 0; i < 4; ++i) bytes[29 + i] = char(crc >> (24 - 8 * i));
  return bytes;
}

// One image and environment for detect, and whether standard error must stay empty or carry a
// single line of the command's own.
struct ChatterCase {
  const char* name;
  QByteArray image;   // written to the file given; empty: the sample card
  bool runtimeFails;  // TMPDIR a file and no runtime folder: Qt's cannot be made
  int status;
  const char* says;  // a part of the one line on standard error; "": none
  friend void PrintTo(const ChatterCase& c, std::ostream* os) { *os << c.name; }
};

class LibraryChatter : public testing::TestWithParam<ChatterCase> {};

// A failure is the command's one line, a success prints nothing there.
TEST_P(LibraryChatter, StaysOffStandardError) {
  const ChatterCase& c = GetParam();
  QTemporaryDir dir;
  // Without bytes of its own, the case reads the sample card in place.
  QString file = kCard;
  if (!c.image.isEmpty()) {
    file = dir.filePath("card.png");
    writeFile(file, c.image);
  }
  // A regular file, named like a folder, that TMPDIR can point at. It is written in every case and
  // used only when runtimeFails is set.
  const QString notAFolder = dir.filePath("tmp");
  writeFile(notAFolder, "a file");
  Outcome run = veltrio({"detect", file}, [&](QProcessEnvironment& environment) {
    if (!c.runtimeFails) return;
    // With XDG_RUNTIME_DIR unset, Qt falls back to a folder it makes itself; with TMPDIR a file,
    // that cannot succeed either. Any warning Qt prints about this must not reach standard error.
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", notAFolder);
  });
  EXPECT_EQ(run.status, c.status) << run.err.toStdString();
  // An empty `says` means a successful run: standard error must then be empty. Otherwise it must
  // hold one line starting with "veltrio: ".
  if (*c.says) {
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("veltrio: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
  } else {
    EXPECT_EQ(run.err, "");
  }
}

// cutShort keeps the first 3000 bytes of the sample card re-encoded as PNG. The last case checks
// that a damaged image still gives one line when Qt's runtime folder also fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryChatter,
    testing::Values(ChatterCase{"shortImageData", pngWithShortData(), false, 1, "damaged"},
                    ChatterCase{"cutShort", pngOf(QImage(kCard)).left(3000), false, 1, "damaged"},
                    ChatterCase{"noRuntimeFolder", {}, true, 0, ""},
                    ChatterCase{"noRuntimeFolderAndShortData", pngWithShortData(), true, 1,
                                "damaged"}),
    [](const testing::TestParamInfo<ChatterCase>& info) { return std::string(info.param.name); });

// --- names and paths ------------------------------------------------------

struct PathCase {
  const char* name;
  const char* script;  // "$1" is an empty folder; the script makes its text file
  const char* says;    // a part of the one line on standard error
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

class Paths : public testing::TestWithParam<PathCase> {};

// Each call reaches the file itself: a text file is "not an image", never
// "no such file", and nothing waits on a pipe.
TEST_P(Paths, ReachTheFileOrSayWhyAtOnce) {
  QTemporaryDir dir;
  // Only the empty folder is passed. Each script makes its own text file, so only the way the path
  // is given varies.
  Outcome run = shell(GetParam().script, {dir.path()});
  EXPECT_EQ(run.status, 1) << run.err.toStdString();
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(GetParam().says)) << run.err.toStdString();
}

// /dev/stdin redirected from a file resolves to that regular file and is read as one, so the
// result is "not an image". Fed by a pipe, it is refused as not a regular file, without waiting
// for the pipe's data.
INSTANTIATE_TEST_SUITE_P(
    Names, Paths,
    testing::Values(
        PathCase{"notUtf8",
                 R"(f="$1/$(printf '\377\376').jpg"; echo text > "$f"; exec "$V" detect "$f")",
                 "not an image"},
        PathCase{"afterDoubleDash",
                 R"(cd "$1" && echo text > -card.jpg && exec "$V" extract -- -card.jpg)",
                 "not an image"},
        PathCase{"stdinFromAFile",
                 R"(echo text > "$1/a.jpg"; exec "$V" detect /dev/stdin < "$1/a.jpg")",
                 "not an image"},
        PathCase{"stdinFromAPipe", R"(echo text | exec "$V" detect /dev/stdin)",
                 "/dev/stdin: not a regular file"}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// --- displays -------------------------------------------------------------

struct DisplayCase {
  const char* name;
  QStringList arguments;                   // "FILE": a missing image
  std::map<QString, QString> environment;  // the empty value unsets
  int status;
  const char* says;  // a part of standard output or of the one line on standard error
  friend void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }
};

class Displays : public testing::TestWithParam<DisplayCase> {};

TEST_P(Displays, AreNeededOnlyForTheMaskingWindow) {
  const DisplayCase& c = GetParam();
  // The fresh folder is the runtime folder, so no Wayland socket is found in it. It also holds the
  // missing "FILE".
  QTemporaryDir runtime;
  QStringList arguments;
  for (const QString& a : c.arguments)
    arguments << (a == "FILE" ? runtime.filePath("card.jpg") : a);
  Outcome run = veltrio(arguments, [&](QProcessEnvironment& environment) {
    // Clears every display setting inherited from the test's own session, so only the case's
    // variables count.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      environment.remove(name);
    }
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    for (const auto& [name, value] : c.environment) {
      // A case sets only the variables it names with a value. Giving an empty value leaves a
      // variable unset.
      if (!value.isEmpty()) environment.insert(name, value);
    }
  });
  EXPECT_EQ(run.status, c.status) << run.err.toStdString();
  // A success such as kinds answers on standard output, while a failure answers on standard error,
  // so either stream may hold the fragment.
  EXPECT_TRUE(run.out.contains(c.says) || run.err.contains(c.says))
      << run.out.toStdString() << run.err.toStdString();
  if (c.status != 0) {
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  }
}

// Only mask with --gui must reach a display. kinds and extract succeed or fail on their own terms
// even with a stale X or Wayland display set. The message names the variable and the value it
// tried, and offscreen counts as no usable display.
INSTANTIATE_TEST_SUITE_P(
    Environments, Displays,
    testing::Values(DisplayCase{"kindsWithAStaleX", {"kinds"}, {{"DISPLAY", ":987"}}, 0, "AADHAAR"},
                    DisplayCase{"kindsWithAStaleXNamed",
                                {"kinds"},
                                {{"DISPLAY", ":987"}, {"QT_QPA_PLATFORM", "xcb"}},
                                0,
                                "AADHAAR"},
                    DisplayCase{"extractWithAStaleWayland",
                                {"extract", "FILE"},
                                {{"WAYLAND_DISPLAY", "wayland-987"}},
                                1,
                                "no such file"},
                    DisplayCase{"maskWindowWithAStaleX",
                                {"mask", "FILE", "--gui"},
                                {{"DISPLAY", ":987"}},
                                1,
                                "the display does not answer (DISPLAY=:987)"},
                    DisplayCase{"maskWindowWithAStaleRemoteX",
                                {"mask", "FILE", "--gui"},
                                {{"DISPLAY", "localhost:987.0"}},
                                1,
                                "the display does not answer (DISPLAY=localhost:987.0)"},
                    DisplayCase{"maskWindowWithAStaleWayland",
                                {"mask", "--gui", "FILE"},
                                {{"WAYLAND_DISPLAY", "wayland-987"}},
                                1,
                                "the display does not answer (WAYLAND_DISPLAY=wayland-987)"},
                    DisplayCase{
                        "maskWindowWithoutDisplay", {"mask", "--gui", "FILE"}, {}, 1, "no display"},
                    DisplayCase{"maskWindowOffscreen",
                                {"mask", "--gui", "FILE"},
                                {{"QT_QPA_PLATFORM", "offscreen"}},
                                1,
                                "no usable display for QT_QPA_PLATFORM=offscreen"},
                    DisplayCase{"maskWithoutWindowWithAStaleX",
                                {"mask", "FILE"},
                                {{"DISPLAY", ":987"}},
                                1,
                                "no such file"}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

// --- verification ---------------------------------------------------------

struct VerifyCase {
  const char* name;
  const char* kind;
  int status;
  std::optional<bool> verified;  // STATUS of the printed answer; none: no answer
  const char* says;              // a part of the one line on standard error
  friend void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }
};

class Verify : public testing::TestWithParam<VerifyCase> {};

// The real recognizer reads the sample Aadhaar card.
TEST_P(Verify, ExitsWithTheAnswer) {
  const VerifyCase& c = GetParam();
  // verify checks the sample Aadhaar card against the case's kind.
  Outcome run = veltrio({"verify", c.kind, kCard});
  EXPECT_EQ(run.status, c.status) << run.err.toStdString();
  // A case without an expected STATUS is a refused command line: there is no JSON at all, only the
  // one line.
  if (!c.verified) {
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    return;
  }
  QJsonObject answer = QJsonDocument::fromJson(run.out.toUtf8()).object();
  // The printed answer's STATUS must match the exit status: true with 0 for the card's own kind,
  // false with 1 for another configured kind.
  EXPECT_EQ(answer["STATUS"], QJsonValue(*c.verified)) << run.out.toStdString();
}

// Exit status 2 for an unknown kind sets it apart from a verification that ran and came out false.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Verify,
    testing::Values(VerifyCase{"theKindOfThePage", "AADHAAR", 0, true, ""},
                    VerifyCase{"anotherConfiguredKind", "PAN", 1, false, ""},
                    VerifyCase{"aKindThatIsNotConfigured", "pan", 2, std::nullopt,
                               "pan is not a configured kind (configured: AADHAAR, PAN, "}),
    [](const testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.name); });

// --- output ---------------------------------------------------------------

struct OutputCase {
  const char* name;
  const char* script;
  bool brokenAssets;
  const char* says;  // a part of the one line on standard error
  friend void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }
};

class Output : public testing::TestWithParam<OutputCase> {};

// The script's redirections decide where standard output goes. brokenAssets points
// VELTRIO_RESOURCES at an empty folder, so the configuration cannot be found.
TEST_P(Output, FailuresExitOneWithOneLineAndNothingOnStandardOutput) {
  const OutputCase& c = GetParam();
  QTemporaryDir empty;
  Outcome run = shell(c.script, {}, [&](QProcessEnvironment& environment) {
    if (c.brokenAssets) environment.insert("VELTRIO_RESOURCES", empty.path());
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
}

// On Linux, writing to /dev/full fails with ENOSPC, whose text is "No space left on device". With
// standard output closed, only the start of the message is pinned, since the error behind it can
// differ. Broken assets must be reported as the JSON read error, not as an empty list.
INSTANTIATE_TEST_SUITE_P(
    Streams, Output,
    testing::Values(
        OutputCase{"kindsOnAFullDevice", R"(exec "$V" kinds > /dev/full)", false,
                   "cannot write to standard output (No space left on device)"},
        OutputCase{"helpOnAFullDevice", R"(exec "$V" --help > /dev/full)", false,
                   "cannot write to standard output"},
        OutputCase{"maskHelpOnAFullDevice", R"(exec "$V" mask --help > /dev/full)", false,
                   "cannot write to standard output (No space left on device)"},
        OutputCase{"versionWithStandardOutputClosed", R"(exec "$V" --version >&-)", false,
                   "cannot write to standard output"},
        OutputCase{"kindsWithStandardOutputClosed", R"(exec "$V" kinds >&-)", false,
                   "cannot write to standard output"},
        OutputCase{"kindsWithBrokenAssets", R"(exec "$V" kinds)", true,
                   "the document kinds cannot be read from the configuration (Error reading or "
                   "parsing JSON: "}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// One command whose output goes into a pipe that no process reads.
struct PipeCase {
  const char* name;
  QStringList arguments;  // "FILE" stands for a blank image
  const char* says;       // after "veltrio: ", the whole line; "FILE" the image
  friend void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }
};

class ClosedPipe : public testing::TestWithParam<PipeCase> {};

// A reader that went away is a write error like a full disk: exit 1 and the
// line, never an end by the signal.
TEST_P(ClosedPipe, IsAWriteError) {
  const PipeCase& c = GetParam();
  QTemporaryDir dir;
  const QString file = dir.filePath("blank.png");
  // A plain white 400×200 image. The polygon in the masking case, from 10,10 to 200,150, lies
  // inside it.
  QImage white(400, 200, QImage::Format_RGB32);
  white.fill(Qt::white);
  ASSERT_TRUE(white.save(file));
  QStringList arguments;
  for (const QString& a : c.arguments) arguments << (a == "FILE" ? file : a);

  int ends[2];
  // O_CLOEXEC keeps the test's own end of the pipe out of the child. Only the copy made as
  // standard output survives exec.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);  // nobody will read
  QProcess process;
  const int writeEnd = ends[1];
  // Runs in the child between fork and exec. dup2 clears close-on-exec on descriptor 1, so the
  // write end becomes the command's standard output, and QProcess's own stdout channel is
  // replaced.
  process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
  process.start(QStringLiteral(VELTRIO_COMMAND), arguments);
  // A longer timeout than run's, because the masking case runs the recognizer.
  ASSERT_TRUE(process.waitForFinished(120000));
  ::close(writeEnd);
  // A normal exit with code 1 means the command turned the SIGPIPE from writing to a readerless
  // pipe into an EPIPE error and reported it.
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 1);
  // The whole line is compared, so the "Broken pipe" reason and, for mask, the full path of the
  // image are pinned.
  EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()).toStdString(),
            ("veltrio: " + QString(c.says).replace("FILE", file) + "\n").toStdString());
}

// The masking case finishes its work first. Its line therefore says the image was masked, so that
// the failure lies only in writing the answer.
INSTANTIATE_TEST_SUITE_P(
    Commands, ClosedPipe,
    testing::Values(
        PipeCase{"kinds", {"kinds"}, "cannot write to standard output (Broken pipe)"},
        PipeCase{"help", {"--help"}, "cannot write to standard output (Broken pipe)"},
        PipeCase{"maskHelp", {"mask", "--help"}, "cannot write to standard output (Broken pipe)"},
        PipeCase{"maskedFile",
                 {"mask", "FILE", "--manual", "--poly", "10,10 200,10 200,150 10,150"},
                 "FILE: masked, but the answer cannot be written to standard output (Broken "
                 "pipe)"}),
    [](const testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

// --- what the stderr filter holds back --------------------------------------

enum class End { exit, abort, close };

// What a process writes to stderr after installing the filter, how it ends, and the exact bytes
// expected on descriptor 2.
struct HeldCase {
  const char* name;
  const char* written;  // on the C stderr stream
  End end;
  const char* out;  // what reaches descriptor 2
  friend void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }
};

class HeldBack : public testing::TestWithParam<HeldCase> {};

// The start of a line that may still be a library's is held back; when the
// process ends before the line does, it goes out all the same, once.
TEST_P(HeldBack, IsWrittenOutWhenTheStreamEnds) {
  const HeldCase& c = GetParam();
  // Runs inside gtest's death-test child, so installing the filter and ending the process leave
  // the test program untouched.
  auto writeAndEnd = [&c] {
    veltrio::cli::filterLibraryLines();
    std::fputs(c.written, stderr);
    if (c.end == End::abort) std::abort();
    if (c.end == End::close) std::fclose(stderr);
    std::exit(0);
  };
  // abort() is ended by SIGABRT, not by an exit code, so it needs a different predicate. In both
  // branches the child's standard error must equal `out` exactly, which also rules out a fragment
  // written twice.
  if (c.end == End::abort) {
    EXPECT_EXIT(writeAndEnd(), testing::KilledBySignal(SIGABRT), testing::Eq(c.out));
  } else {
    EXPECT_EXIT(writeAndEnd(), testing::ExitedWithCode(0), testing::Eq(c.out));
  }
}

// "Fontc", "lib" and "Font" could each still become a library's line, so they are held until the
// process ends. A complete "Fontconfig warning:" line is dropped while the fragment after it is
// kept. "plain\n" cannot be such a line and passes at once.
INSTANTIATE_TEST_SUITE_P(
    Ends, HeldBack,
    testing::Values(HeldCase{"fragmentAtExit", "Fontc", End::exit, "Fontc"},
                    HeldCase{"fragmentOnAbort", "lib", End::abort, "lib"},
                    HeldCase{"fragmentWhenClosed", "libpng warn", End::close, "libpng warn"},
                    HeldCase{"afterALibraryLine", "Fontconfig warning: x\nlib", End::exit, "lib"},
                    HeldCase{"otherLinesPass", "plain\nFont", End::exit, "plain\nFont"}),
    [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

}  // namespace
