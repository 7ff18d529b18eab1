// Bridge operations: handles, refusals, the classifier's life cycle, the
// level raise and memory over repeated predictions.
#include <gtest/gtest.h>

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bridge_support.h"
#include "engine/DocConfiguration.h"
#include "engine/DocumentClassifier.h"
#include "spelling/SpellChecker.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace veltrio;
using veltrio::testing::bridgeData;
using veltrio::testing::Engine;
using veltrio::testing::expectResult;
using veltrio::testing::PageLine;

namespace {

// Answers the bytes the program holds on the heap right now. Under AddressSanitizer the count
// comes from the sanitizer's allocator; otherwise it comes from glibc's mallinfo2, whose uordblks
// field totals the bytes in use. Only the difference between two readings is used.
size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Five lines from the back of an Aadhaar card, each box given as left, top, right, bottom and 20
// high, for a 400 x 300 page. Given this page, the classifier answers AADHAAR.
const std::vector<PageLine> kAadhaarBack = {{"Government of India", 20, 20, 220, 40},
                                            {"Address:", 20, 40, 120, 60},
                                            {"12 Main Road, Pune", 20, 60, 260, 80},
                                            {"PIN 411001", 20, 80, 140, 100},
                                            {"2345 6789 0123", 20, 100, 200, 120}};

// Nine lines of an electricity bill. The account value 99887766 stands to the right of its label
// on the same row (top 80) instead of below it.
const std::vector<PageLine> kBill = {{"Electricity Bill", 20, 20, 220, 40},
                                     {"Consumer No 4455", 20, 40, 200, 60},
                                     {"Bill No: EB445566 (June)", 20, 60, 260, 80},
                                     {"Account Numbr", 20, 80, 150, 100},
                                     {"99887766", 200, 80, 300, 100},
                                     {"Address: 14 Lake View", 20, 100, 240, 120},
                                     {"Sector 5", 20, 120, 120, 140},
                                     {"Kolkata 700091", 20, 140, 180, 160},
                                     {"MTR 123 456", 20, 160, 160, 180}};

// A refused call still returns a result object, and every field of it equals a default-built
// ResultDoc. ASSERT_TRUE returns from this helper before the dereference when the result is null.
void expectBare(const std::unique_ptr<ResultDoc>& result) {
  ASSERT_TRUE(result);
  expectResult(*result, ResultDoc{});
}

// After every test, checks that no classifier is left on the process-wide structure and no shared
// spell checker remains. A test that skips UninitClassification therefore fails.
class Bridge : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(objDocumentClassifier->classifier, nullptr);
    EXPECT_EQ(GetSpellCheckerHandle(), nullptr);
  }
};

// Checks the two forms of ResultDoc. The default form leaves every optional field unset.
// withDefaults fills the strings with empty text and the lists with empty containers.
// classification is false in both.
TEST(ResultDocForms, BareAndInitialised) {
  expectResult(ResultDoc{}, ResultDoc{});
  ResultDoc bare;
  EXPECT_FALSE(bare.classification);
  EXPECT_FALSE(bare.documentName || bare.confidence || bare.predictedDocs || bare.keyValue ||
               bare.ocrQuality || bare.subFormName);

  ResultDoc initialised = ResultDoc::withDefaults();
  EXPECT_FALSE(initialised.classification);
  EXPECT_EQ(initialised.documentName, "");
  EXPECT_EQ(initialised.confidence, "");
  EXPECT_EQ(initialised.ocrQuality, "");
  EXPECT_EQ(initialised.subFormName, "");
  ASSERT_TRUE(initialised.predictedDocs && initialised.keyValue);
  EXPECT_TRUE(initialised.predictedDocs->empty() && initialised.keyValue->empty());
}

// The cases show that only level 3 is raised. 9 of 10 or 3 of 3 keys with values give 1, and 7 of
// 10 gives 2. 6 of 10, 2 of 3, none, or no keys at all keep 3. Levels 1 and 2 stay as they are
// even when every key has a value.
TEST(LevelRaise, ByShareOfKeysWithValues) {
  struct Case {
    int32_t level;
    int keys;
    int withValue;
    int32_t expected;
  };
  const Case cases[] = {
      {3, 10, 9, 1}, {3, 10, 7, 2}, {3, 10, 6, 3}, {3, 10, 0, 3}, {3, 3, 2, 3},
      {3, 3, 3, 1},  {3, 0, 0, 3},  {1, 10, 1, 1}, {2, 10, 0, 2}, {2, 10, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + ": " + std::to_string(c.withValue) + " of " +
                 std::to_string(c.keys));
    std::map<std::string, std::string> keys;
    // Keys are named K0, K1 and so on. The first withValue keys get "V" and the rest get empty
    // text, so only keys with non-empty text count as having a value.
    for (int i = 0; i < c.keys; ++i) keys["K" + std::to_string(i)] = i < c.withValue ? "V" : "";
    EXPECT_EQ(raiseLevelByKeyCoverage(c.level, keys), c.expected);
  }
}

// Predict must answer a bare result for a null document, a null classifier, an address that is no
// handle, or a config set passed where the classifier belongs.
TEST_F(Bridge, PredictRefusesWhatItCannotUse) {
  Engine engine("bridge_aadhaar");
  ASSERT_NE(engine.classifier, nullptr);
  void* document = engine.document(400, 300, kAadhaarBack);
  int notAHandle = 0;

  expectBare(engine.bridge.Predict(nullptr, engine.classifier));
  expectBare(engine.bridge.Predict(document, nullptr));
  expectBare(engine.bridge.Predict(document, &notAHandle));
  expectBare(engine.bridge.Predict(&notAHandle, engine.classifier));
  expectBare(engine.bridge.Predict(document, engine.configSet));

  // A document made with another page number has no page 1 and keeps
  // nothing that is added.
  void* pageTwo = engine.document(400, 300, kAadhaarBack, 2);
  // pageTwo was created with page number 2, so the added lines are not kept and Predict finds no
  // page to use.
  expectBare(engine.bridge.Predict(pageTwo, engine.classifier));

  // A destroyed document is unknown.
  void* gone = engine.bridge.CreateNewDocument(1, 400, 300);
  // DestroyDocument answers 0 on the first call, on a repeat and on null. AddTextToDocument also
  // answers 0 for the destroyed handle. Only Predict's bare result shows that the document is
  // gone.
  EXPECT_EQ(engine.bridge.DestroyDocument(gone), 0);
  EXPECT_EQ(engine.bridge.DestroyDocument(gone), 0);
  EXPECT_EQ(engine.bridge.DestroyDocument(nullptr), 0);
  EXPECT_EQ(engine.bridge.AddTextToDocument(gone, "TEXT", 0, 0, 10, 10, "", ""), 0);
  expectBare(engine.bridge.Predict(gone, engine.classifier));

  // Null text and null trailing strings are accepted with status 0. The page still classifies as
  // AADHAAR, and ocrQuality stays unset.
  EXPECT_EQ(engine.bridge.AddTextToDocument(document, nullptr, 0, 0, 10, 10, nullptr, nullptr), 0);
  auto result = engine.bridge.Predict(document, engine.classifier);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->classification);
  EXPECT_EQ(result->documentName, "AADHAAR");
  EXPECT_FALSE(result->ocrQuality);
}

TEST_F(Bridge, PredictingAgainGivesTheSameAnswer) {
  Engine engine("bridge_bill");
  void* document = engine.document(400, 300, kBill);
  // Two predictions on the same document must agree field for field. The first must have
  // confidence "2", so predicting leaves the document's state unchanged.
  auto first = engine.bridge.Predict(document, engine.classifier);
  auto second = engine.bridge.Predict(document, engine.classifier);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->confidence, "2");
  expectResult(*second, *first);
}

TEST_F(Bridge, InitialisationIsBuiltOnce) {
  DocumentClassifier bridge;
  int notAHandle = 0;
  // Refused initialisations must not create the shared spell checker as a side effect.
  EXPECT_EQ(bridge.InitClassification(nullptr), nullptr);
  EXPECT_EQ(bridge.InitClassification(&notAHandle), nullptr);
  EXPECT_EQ(GetSpellCheckerHandle(), nullptr);

  void* configSet =
      bridge.getDocConfigsFromFiles(bridgeData("bridge_aadhaar", "DocConfig.json").c_str(),
                                    bridgeData("bridge_aadhaar", "Conf_Entity.json").c_str(),
                                    bridgeData("bridge_aadhaar", "ExtractionConfig.json").c_str());
  // The loader answers the process-wide objDocumentClassifier itself as the config set handle.
  ASSERT_EQ(configSet, objDocumentClassifier);
  void* classifier = bridge.InitClassification(configSet);
  ASSERT_NE(classifier, nullptr);
  EXPECT_EQ(objDocumentClassifier->classifier, classifier);
  // A second InitClassification with the same config set answers the classifier already built
  // rather than a new one.
  EXPECT_EQ(bridge.InitClassification(configSet), classifier);

  // Loading again keeps the configuration that the classifier uses.
  EXPECT_EQ(bridge.getDocConfigsFromFiles("/no/such/file", "/no/such/file", "/no/such/file"),
            configSet);
  // Still 2, the count from the first load, even though the second load named missing files.
  EXPECT_EQ(objDocumentClassifier->docConfigCount, 2);

  // Each dictionary word was added once.
  _SpellChecker* shared = GetSpellCheckerHandle();
  ASSERT_NE(shared, nullptr);
  int32_t count = 0;
  // Exactly one entry for GOVERNMENT with a count of 1 means the two InitClassification calls
  // inserted the dictionary once.
  _search_result** found = shared->search_Exact(shared, "GOVERNMENT", &count, false);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(found[0]->count, 1);
  // The result array must be handed back to the same checker with the same count.
  shared->free_result(shared, found, count);

  // A handle other than the config set is refused with 22 and releases nothing. The next call then
  // tears everything down.
  EXPECT_EQ(bridge.UninitClassification(&notAHandle), 22);
  EXPECT_EQ(bridge.UninitClassification(configSet), 0);
  EXPECT_EQ(GetSpellCheckerHandle(), nullptr);  // one reference was held
  // One successful UninitClassification empties every table on the shared structure.
  EXPECT_EQ(objDocumentClassifier->docConfigs, nullptr);
  EXPECT_EQ(objDocumentClassifier->docConfigCount, 0);
  EXPECT_EQ(objDocumentClassifier->entities, nullptr);
  EXPECT_EQ(objDocumentClassifier->entityCount, 0);
  EXPECT_EQ(objDocumentClassifier->extractionMappings, nullptr);
  EXPECT_EQ(objDocumentClassifier->extractionMappingCount, 0);
  EXPECT_TRUE(objDocumentClassifier->globalExpressions.empty());

  // The old classifier handle is refused from now on.
  void* document = bridge.CreateNewDocument(1, 400, 300);
  bridge.AddTextToDocument(document, "GOVERNMENT OF INDIA", 20, 20, 220, 40, "", "");
  expectBare(bridge.Predict(document, classifier));
  bridge.DestroyDocument(document);
  // A second teardown of an already empty structure still answers 0.
  EXPECT_EQ(bridge.UninitClassification(configSet), 0);
}

TEST_F(Bridge, ConfigurationFilesThatFail) {
  DocumentClassifier bridge;
  const std::string doc = bridgeData("bridge_aadhaar", "DocConfig.json");
  const std::string entity = bridgeData("bridge_aadhaar", "Conf_Entity.json");
  const std::string extraction = bridgeData("bridge_aadhaar", "ExtractionConfig.json");
  const std::string folder = bridgeData("bridge_aadhaar", "");

  EXPECT_EQ(bridge.getDocConfigsFromFiles(nullptr, entity.c_str(), extraction.c_str()), nullptr);
  // A folder given as the document file is refused as well.
  EXPECT_EQ(bridge.getDocConfigsFromFiles(folder.c_str(), entity.c_str(), extraction.c_str()),
            nullptr);
  // Neither refusal above keeps any document record.
  EXPECT_EQ(objDocumentClassifier->docConfigCount, 0);

  // The entity file is read as a document configuration and fails; the
  // document records read before it stay.
  EXPECT_EQ(bridge.getDocConfigsFromFiles(doc.c_str(), doc.c_str(), extraction.c_str()), nullptr);
  // Both document records parsed before the failure remain, while no entities are loaded.
  EXPECT_EQ(objDocumentClassifier->docConfigCount, 2);
  EXPECT_EQ(objDocumentClassifier->entityCount, 0);
  EXPECT_EQ(bridge.getDocConfigsFromFiles(doc.c_str(), entity.c_str(), "/no/such/file"), nullptr);
  // A missing extraction file fails the whole load, yet the four entities read before it stay. The
  // UninitClassification call below clears them.
  EXPECT_EQ(objDocumentClassifier->entityCount, 4);
  EXPECT_EQ(bridge.UninitClassification(objDocumentClassifier), 0);
  EXPECT_EQ(objDocumentClassifier->docConfigCount, 0);
}

// Files an editor saved with a byte-order mark load as without it.
TEST_F(Bridge, ConfigurationFilesWithAByteOrderMark) {
  // Copies of the three configuration files are written to a temporary folder, each prefixed with
  // the UTF-8 byte-order mark.
  const std::string folder = ::testing::TempDir() + "veltrio_byte_order_mark";
  std::filesystem::create_directories(folder);
  std::string paths[3];
  const char* names[3] = {"DocConfig.json", "Conf_Entity.json", "ExtractionConfig.json"};
  for (int i = 0; i < 3; ++i) {
    std::ifstream in(bridgeData("bridge_aadhaar", names[i]), std::ios::binary);
    paths[i] = folder + "/" + names[i];
    // Writes the mark, then streams the whole original file after it.
    std::ofstream(paths[i], std::ios::binary) << "\xEF\xBB\xBF" << in.rdbuf();
  }
  DocumentClassifier bridge;
  ::testing::internal::CaptureStderr();
  void* configSet =
      bridge.getDocConfigsFromFiles(paths[0].c_str(), paths[1].c_str(), paths[2].c_str());
  // Empty standard error means no load diagnostic was printed for the marked files.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(configSet, nullptr);
  EXPECT_EQ(objDocumentClassifier->docConfigCount, 2);
  EXPECT_EQ(objDocumentClassifier->entityCount, 4);
  EXPECT_GT(objDocumentClassifier->extractionMappingCount, 0);
  bridge.UninitClassification(objDocumentClassifier);
  // Removes the copies only after the configuration is torn down.
  std::filesystem::remove_all(folder);
}

// A file that does not load leaves one line on standard error naming the
// file and the reason.
struct LoadFailure {
  const char* name;
  const char* file;      // which of the three is replaced: document, entity or extraction
  const char* contents;  // null: no such file; "/": a folder
  const char* reason;
};

// Makes gtest print only the case name instead of the raw bytes of the struct.
void PrintTo(const LoadFailure& f, std::ostream* out) { *out << f.name; }

class ConfigurationDiagnostics : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(ConfigurationDiagnostics, NameTheFileAndTheReason) {
  const LoadFailure& f = GetParam();
  std::string paths[3] = {bridgeData("bridge_aadhaar", "DocConfig.json"),
                          bridgeData("bridge_aadhaar", "Conf_Entity.json"),
                          bridgeData("bridge_aadhaar", "ExtractionConfig.json")};
  const char* kinds[3] = {"document", "entity", "extraction"};
  // Maps the file field to its index in paths and kinds. Any text other than document or entity
  // selects the extraction file.
  const int which = std::string(f.file) == "document" ? 0 : std::string(f.file) == "entity" ? 1 : 2;
  const std::string bad = ::testing::TempDir() + "veltrio_" + f.name;
  // Clears anything left at this path by an earlier run, so the case starts from a missing path.
  std::filesystem::remove_all(bad);
  // "/" creates a folder at the path, other text is written as the file body, and null leaves the
  // path missing.
  if (f.contents && std::string(f.contents) == "/") {
    std::filesystem::create_directory(bad);
  } else if (f.contents) {
    std::ofstream(bad) << f.contents;
  }
  paths[which] = bad;

  DocumentClassifier bridge;
  ::testing::internal::CaptureStderr();
  void* configSet = bridge.getDocConfigsFromFiles(paths[0].c_str(), paths[1].c_str(),
                                                  paths[2].c_str());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(configSet, nullptr);
  // The diagnostic must be exactly one line: the kind, the path, and the reason given in the case.
  EXPECT_EQ(err, std::string("Error: ") + kinds[which] + " configuration " + bad +
                     " not loaded: " + f.reason + "\n");
  // Clears whatever part of the configuration loaded before the failing file.
  bridge.UninitClassification(objDocumentClassifier);
  std::filesystem::remove_all(bad);
}

// The lambda turns each case name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigurationDiagnostics,
    ::testing::Values(
        LoadFailure{"Missing", "document", nullptr, "missing"},
        LoadFailure{"Folder", "entity", "/", "not a regular file"},
        LoadFailure{"JsonError", "document",
                    "{\n  DocConfigurations: [\n    { DocName: \"A\", }\n  ]\n}",
                    "JSON error at line 3, column 21"},
        LoadFailure{"RootMissing", "extraction", "{ Other: [] }",
                    "process_config_members CONFIG not in json"},
        LoadFailure{"MemberOfTheWrongType", "entity",
                    "{ Entities: [ { Name: \"PIN\", WordCheck: 1 } ] }",
                    "request Entities member WordCheck json type number not allowed"}),
    [](const ::testing::TestParamInfo<LoadFailure>& info) { return std::string(info.param.name); });

TEST_F(Bridge, RepeatedPredictionsDoNotGrowMemory) {
  Engine engine("bridge_bill");
  void* document = engine.document(400, 300, kBill);
  // Each cycle builds a new document, predicts, destroys the document and hands back the result.
  // The result is freed when the returned pointer is dropped.
  auto cycle = [&] {
    void* fresh = engine.bridge.CreateNewDocument(1, 400, 300);
    for (const PageLine& l : kBill)
      engine.bridge.AddTextToDocument(fresh, l.text.c_str(), l.left, l.top, l.right, l.bottom, "",
                                      "");
    auto result = engine.bridge.Predict(fresh, engine.classifier);
    engine.bridge.DestroyDocument(fresh);
    return result;
  };
  // Fifty warm-up rounds of both patterns run before the baseline, so allocations that are made
  // once and then kept are not counted as growth.
  for (int i = 0; i < 50; ++i) {
    engine.bridge.Predict(document, engine.classifier);
    cycle();
  }

  const size_t before = allocatedBytes();
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(engine.bridge.Predict(document, engine.classifier));
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(cycle());
  const size_t after = allocatedBytes();
  // After 10000 predictions on one document and 500 full cycles, the heap may have grown by at
  // most 16 KiB.
  EXPECT_LE(after, before + 16 * 1024) << "grew by " << (after - before) << " bytes";
}

}  // namespace
