// Engine facade: forwarding through the shared bridge object and the
// conversion into the public result classes.
#include <gtest/gtest.h>

#include <string>

#include "VeltrioSDK/VeltrioSDK.h"
#include "engine/DocConfiguration.h"

using namespace veltrio;

namespace {

// Joins the source root given by VELTRIO_SOURCE_DIR with the Aadhaar bridge fixture folder, so the
// configuration files are found whatever the working directory.
std::string data(const char* file) {
  return std::string(VELTRIO_SOURCE_DIR) + "/tests/engine/data/bridge_aadhaar/" + file;
}

// A default ResultDocument holds empty text in each name field. A converted bare ResultDoc below
// leaves those fields absent instead.
TEST(ResultClasses, Defaults) {
  ResultDocument document;
  EXPECT_FALSE(document.classification);
  EXPECT_EQ(document.documentName, "");
  EXPECT_EQ(document.confidence, "");
  EXPECT_EQ(document.ocrQuality, "");
  EXPECT_EQ(document.subFormName, "");
  EXPECT_TRUE(document.predictedDocs.empty());
  EXPECT_TRUE(document.keyValue.empty());

  // A key-value pair keeps its key when the value is absent.
  KeyValuePair pair("K", std::nullopt);
  EXPECT_EQ(pair.key, "K");
  EXPECT_FALSE(pair.value);
}

TEST(Conversion, CopiesFieldsAndListsAsTheyAre) {
  // A null source converts to null rather than to an empty document.
  EXPECT_EQ(convertResultDocToResultDocument(nullptr), nullptr);

  // Absent texts stay absent; absent lists become empty ones.
  auto bare = convertResultDocToResultDocument(std::make_unique<ResultDoc>().get());
  // The assert stops the test before the pointer is used if conversion gave nothing.
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->classification);
  EXPECT_FALSE(bare->documentName || bare->confidence || bare->ocrQuality || bare->subFormName);
  EXPECT_TRUE(bare->predictedDocs.empty() && bare->keyValue.empty());

  // withDefaults converts to empty lists as well, the same as the bare case.
  ResultDoc empty = ResultDoc::withDefaults();
  auto converted = convertResultDocToResultDocument(&empty);
  EXPECT_TRUE(converted->predictedDocs.empty() && converted->keyValue.empty());

  ResultDoc full;
  full.classification = true;
  full.documentName = "PAN";
  full.confidence = "2";
  full.subFormName = "PAN_CARD";
  // Order is kept as given: "A" stays first even though "PAN" is the document name. Entries are
  // not sorted by confidence.
  full.predictedDocs = std::vector<KeyValues>{{"A", "3"}, {"PAN", "2"}};
  // The duplicate NAME keys stay as two separate entries, and the DOB entry with no value keeps
  // its value absent.
  full.keyValue =
      std::vector<KeyValues>{{"NAME", "RAVI"}, {"NAME", "RAVI K"}, {"DOB", std::nullopt}};
  auto document = convertResultDocToResultDocument(&full);
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->classification);
  EXPECT_EQ(document->documentName, "PAN");
  EXPECT_EQ(document->confidence, "2");
  // ocrQuality was never set, so it stays absent after conversion.
  EXPECT_FALSE(document->ocrQuality);
  EXPECT_EQ(document->subFormName, "PAN_CARD");
  ASSERT_EQ(document->predictedDocs.size(), 2u);
  EXPECT_EQ(document->predictedDocs[0].key, "A");
  EXPECT_EQ(document->predictedDocs[1].value, "2");
  ASSERT_EQ(document->keyValue.size(), 3u);
  EXPECT_EQ(document->keyValue[0].value, "RAVI");
  EXPECT_EQ(document->keyValue[1].key, "NAME");
  EXPECT_EQ(document->keyValue[1].value, "RAVI K");
  EXPECT_EQ(document->keyValue[2].key, "DOB");
  EXPECT_FALSE(document->keyValue[2].value);
}

TEST(Facade, ForwardsThroughTheNewestBridgeObject) {
  IDocumentClassifier first;
  // Copying the shared pointer keeps the first bridge alive. This lets the check below see that
  // constructing the second facade replaced `handle`.
  std::shared_ptr<DocumentClassifier> firstBridge = handle;
  ASSERT_TRUE(firstBridge);
  IDocumentClassifier second;
  EXPECT_NE(handle, firstBridge);

  void* configSet =
      first.getDocConfigsFromFiles(data("DocConfig.json").c_str(), data("Conf_Entity.json").c_str(),
                                   data("ExtractionConfig.json").c_str());
  // The configuration call hands back the shared objDocumentClassifier as an opaque pointer.
  ASSERT_EQ(configSet, objDocumentClassifier);
  void* classifier = second.InitClassification(configSet);
  ASSERT_NE(classifier, nullptr);
  // Both facades forward to the one bridge, so initialising again through the first facade returns
  // the same classifier.
  EXPECT_EQ(first.InitClassification(configSet), classifier);

  void* document = first.CreateNewDocument(1, 400, 300);
  // AddTextToDocument returns 0 on success. Text added through either facade goes into the one
  // document.
  EXPECT_EQ(second.AddTextToDocument(document, "Government of India", 20, 20, 220, 40, "", ""), 0);
  EXPECT_EQ(first.AddTextToDocument(document, "2345 6789 0123", 20, 40, 200, 60, "", ""), 0);

  auto viaFirst = first.Predict(document, classifier);
  auto viaSecond = second.Predict(document, classifier);
  ASSERT_TRUE(viaFirst && viaSecond);
  EXPECT_TRUE(viaFirst->classification);
  EXPECT_EQ(viaFirst->documentName, "AADHAAR");
  EXPECT_EQ(viaFirst->confidence, "1");
  EXPECT_FALSE(viaFirst->ocrQuality);
  EXPECT_EQ(viaSecond->documentName, viaFirst->documentName);
  EXPECT_EQ(viaSecond->keyValue.size(), viaFirst->keyValue.size());
  EXPECT_NE(viaFirst, viaSecond);  // a new result per prediction

  // No answer from the engine: null.
  EXPECT_EQ(first.Predict(document, nullptr), nullptr);
  EXPECT_EQ(first.Predict(nullptr, classifier), nullptr);

  // Teardown destroys the document first, then uninitialises the configuration set. The second
  // step clears the bridge's classifier.
  EXPECT_EQ(second.DestroyDocument(document), 0);
  EXPECT_EQ(first.UninitClassification(configSet), 0);
  EXPECT_EQ(objDocumentClassifier->classifier, nullptr);
}

}  // namespace
