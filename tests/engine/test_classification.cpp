/*
 * Tests of the classifier that turns phrase percentages and entity hits into a level for each kind
 * and sub-form, picks at most one candidate, and classifies whole pages. Most fixtures fill a
 * Configuration, call install and then buildClassifier to get a clsDocMarker.
 * LoadedConfigurationTest instead parses JSON files into the shared structure and runs the
 * initialise steps in a fixed order, undoing them in reverse in TearDown. checkedPredict wraps
 * every page prediction and checks the fields each result must leave empty or consistent.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classify_support.h"
#include "engine/Classification.h"
#include "engine/DocMarker.h"

namespace veltrio {
namespace {

using testing::Configuration;
using testing::EntitySpec;
using testing::KindSpec;
using testing::Page;
using testing::SharedDictionaryTest;
using Texts = std::vector<std::string>;

// ---- Levels from evidence --------------------------------------------------

class LevelTest : public SharedDictionaryTest {
 protected:
  // The base SetUp runs before install and buildClassifier. K's patterns name an entity for every
  // level plus a lower-case "none_e", while FRONT accepts only the LOW and MED entities, which the
  // sub-form tests rely on.
  void SetUp() override {
    SharedDictionaryTest::SetUp();
    config.kinds = {{.name = "K",
                     .identification = {"KIND"},
                     .patterns = {"HIGH_E", "MED_E", "LOW_E", "ZERO_E", "none_e"},
                     .forms = {{.name = "FRONT", .patterns = {"LOW_E", "MED_E"}}}}};
    config.install();
    classifier = config.buildClassifier();
  }

  // Entity records of the given levels, named after their level.
  static std::vector<_entity_result> entityRecords(const std::vector<int32_t>& levels) {
    // Indexed by level, so levels passed in must be 0 to 3. For example, level 2 gives MED_E,
    // which is a pattern of both K and FRONT.
    static const char* const kNames[] = {"ZERO_E", "HIGH_E", "MED_E", "LOW_E"};
    std::vector<_entity_result> records;
    for (int32_t level : levels) {
      _entity_result record;
      record.name = kNames[level];
      record.level = level;
      records.push_back(record);
    }
    return records;
  }

  // Each percent becomes its own phrase (P0, P1, ...), so no value replaces another; a repeated
  // phrase keeps only its best percent, as KeepsBestWholePercentPerPhrase shows.
  PredictionMap evidenceOf(const std::string& candidate, const std::vector<int32_t>& percents) {
    PredictionMap evidence;
    for (size_t i = 0; i < percents.size(); ++i)
      classifier->addDocPrediction(evidence, candidate, "P" + std::to_string(i), percents[i]);
    return evidence;
  }

  Configuration config;
  std::unique_ptr<clsDocMarker> classifier;
};

TEST_F(LevelTest, KindLevelsFromPhrasesAndEntities) {
  struct Case {
    std::vector<int32_t> percents;
    std::vector<int32_t> entityLevels;
    int32_t level;  // -1: the kind leaves the candidates
  };
  // Worked cases: {61, 30} totals 91, whose whole average of 45 is not above 45, so the kind drops
  // out, while {62, 30} averages 46 and reaches level 3. A lone 90 drops out, but any entity hit,
  // even of level 0, lifts it to 3. A HIGH entity (level 1) lifts {90, 30} to level 1.
  const Case cases[] = {
      {{80, 77}, {}, 1},
      {{90, 30, 30, 30, 30}, {}, 2},
      {{90, 50, 50}, {}, 2},
      {{90, 30}, {}, 3},
      {{90, 50}, {}, 3},
      {{90}, {}, -1},
      {{90}, {3}, 3},
      {{90}, {0}, 3},  // a hit of no level still counts as a hit
      {{50, 41}, {}, 3},
      {{30, 30, 30, 30}, {}, 3},
      {{30, 30, 30}, {}, -1},
      {{61, 30}, {}, -1},  // average 45 is not above 45
      {{62, 30}, {}, 3},   // average 46
      {{20, 10}, {}, -1},
      {{90, 30, 30, 30, 30}, {3, 3}, 2},
      {{90, 30}, {2}, 2},
      {{80, 77}, {2, 3}, 1},
      {{90, 30}, {1}, 1},
      {{10}, {2}, 2},
  };
  for (const Case& c : cases) {
    // The trace prints both inputs so a failing row can be identified among the others.
    SCOPED_TRACE(::testing::PrintToString(c.percents) + " " +
                 ::testing::PrintToString(c.entityLevels));
    PredictionMap evidence = evidenceOf("K", c.percents);
    auto records = entityRecords(c.entityLevels);
    LevelMap levels;
    classifier->computePrediction(evidence, levels, records);
    if (c.level < 0) {
      EXPECT_TRUE(levels.empty());
    } else {
      EXPECT_EQ(levels, (LevelMap{{"K", c.level}}));
    }
    // Every record name here is one of K's patterns, so each record must be used exactly once,
    // whatever level results.
    for (const auto& record : records) EXPECT_EQ(record.useCount, 1);
  }
}

TEST_F(LevelTest, KindAverageIsWholeSubFormAverageIsReal) {
  PredictionMap kinds = evidenceOf("K", {61, 30});
  std::vector<_entity_result> none;
  LevelMap kindLevels;
  classifier->computePrediction(kinds, kindLevels, none);
  // For kinds the average is whole: 91 / 2 gives 45, so the kind does not pass the above-45 rule.
  EXPECT_EQ(kinds.at("K").average, 45.0);
  EXPECT_EQ(kinds.at("K").count, 2);
  EXPECT_EQ(kinds.at("K").total, 91);
  EXPECT_EQ(kinds.at("K").medium, 1);
  EXPECT_EQ(kinds.at("K").weak, 1);
  EXPECT_TRUE(kindLevels.empty());

  PredictionMap forms = evidenceOf("FRONT", {61, 30});
  LevelMap formLevels;
  classifier->computesubtypePrediction("K", forms, formLevels, none);
  // The same phrases give a real average of 45.5 for a sub-form, which is above 45, so FRONT
  // reaches level 3 where K did not.
  EXPECT_EQ(forms.at("FRONT").average, 45.5);
  EXPECT_EQ(formLevels, (LevelMap{{"FRONT", 3}}));
}

TEST_F(LevelTest, EvidenceWithoutPhrasesIsHarmless) {
  PredictionMap evidence;
  // operator[] creates entries with no phrases. Both computations must then produce no level and
  // leave the average at 0.
  evidence["K"];
  evidence["FRONT"];
  std::vector<_entity_result> none;
  LevelMap levels;
  classifier->computePrediction(evidence, levels, none);
  classifier->computesubtypePrediction("K", evidence, levels, none);
  EXPECT_TRUE(levels.empty());
  EXPECT_EQ(evidence.at("K").average, 0);
}

TEST_F(LevelTest, SubFormEntityEvidenceUsesItsOwnPatterns) {
  PredictionMap forms = evidenceOf("FRONT", {90});
  // HIGH_E and MED_E records; only MED_E is in FRONT's patterns, so only the second record is
  // marked used.
  auto records = entityRecords({1, 2});
  LevelMap levels;
  classifier->computesubtypePrediction("K", forms, levels, records);
  EXPECT_EQ(levels, (LevelMap{{"FRONT", 2}}));  // the HIGH entity is not one of its patterns
  EXPECT_EQ(records[0].useCount, 0);
  EXPECT_EQ(records[1].useCount, 1);
}

TEST_F(LevelTest, KeepsBestWholePercentPerPhrase) {
  PredictionMap evidence;
  // The same phrase given 40, 60 and 50 keeps 60, the highest, regardless of order.
  for (int32_t percent : {40, 60, 50}) classifier->addDocPrediction(evidence, "K", "P", percent);
  classifier->addDocPrediction(evidence, "K", "Q", 10);
  EXPECT_EQ(evidence.at("K").phrases, (std::map<std::string, int32_t>{{"P", 60}, {"Q", 10}}));
}

TEST_F(LevelTest, EntitySearchCountsOnlyNamedRecords) {
  // Records are HIGH_E, MED_E, LOW_E, ZERO_E and HIGH_E. The copy renamed NONE_E fails to match
  // because the configured pattern is the lower-case "none_e".
  auto records = entityRecords({1, 2, 3, 0, 1});
  records.push_back(records[0]);
  records.back().name = "NONE_E";  // named in PATTERNS in lower case only

  // The kind is found from the lower-case "k", and the result keeps the name as passed. The form
  // search below instead returns the configured "FRONT".
  _entity_evidence kind = classifier->searchglobalpattern("k", records);
  EXPECT_EQ(kind.name, "k");
  EXPECT_EQ(kind.high, 2);
  EXPECT_EQ(kind.medium, 1);
  EXPECT_EQ(kind.low, 1);
  EXPECT_EQ(kind.hits.size(), 5u);  // the level-0 record joins without counting
  EXPECT_EQ(records.back().useCount, 0);

  _entity_evidence form = classifier->SubTypeEntitySearch("front", records);
  EXPECT_EQ(form.name, "FRONT");
  EXPECT_EQ(form.medium, 1);
  EXPECT_EQ(form.low, 1);
  EXPECT_EQ(form.hits.size(), 2u);

  EXPECT_TRUE(classifier->searchglobalpattern("", records).hits.empty());
  EXPECT_TRUE(classifier->searchglobalpattern("OTHER", records).hits.empty());
  EXPECT_TRUE(classifier->SubTypeEntitySearch("", records).hits.empty());
}

// ---- Choice among candidates -----------------------------------------------

TEST(ChoosePrediction, FollowsLevelAndTieRules) {
  // A candidate with a negative average gets no evidence entry at all, not an entry with average
  // 0.
  struct Candidate {
    std::string name;
    int32_t level;
    double average;  // < 0: no phrase evidence
  };
  struct Case {
    std::vector<Candidate> candidates;
    std::string chosen;
    int32_t level;
  };
  // Lower level numbers are better, and a lone best candidate wins. With two at the best level,
  // the cases choose the later one in map order only when its whole average exceeds the earlier's
  // by more than 10: 60.9 against 71.0 is 60 against 71, so B wins, but 60.2 against 70.9 is 60
  // against 70, so nothing is chosen. A missing average behaves like 0, so B at 11 beats A. Three
  // tied candidates give nothing.
  const Case cases[] = {
      {{}, "", 0},
      {{{"A", 3, 60}}, "A", 3},
      {{{"A", 3, 60}, {"B", 3, 71}}, "B", 3},
      {{{"A", 3, 60}, {"B", 3, 70}}, "", 0},
      {{{"A", 3, 71}, {"B", 3, 60}}, "", 0},
      {{{"A", 3, 50}, {"B", 3, 55}, {"C", 3, 70}}, "", 0},
      {{{"A", 3, 60.9}, {"B", 3, 71.0}}, "B", 3},
      {{{"A", 3, 60.2}, {"B", 3, 70.9}}, "", 0},
      {{{"b", 3, 60}, {"C", 3, 71}}, "", 0},  // byte order: C comes first
      {{{"A", 3, -1}, {"B", 3, -1}}, "", 0},
      {{{"A", 3, -1}, {"B", 3, 11}}, "B", 3},
      {{{"A", 1, 80}, {"B", 2, 60}}, "A", 1},
      {{{"A", 2, 80}, {"B", 1, 60}}, "B", 1},
      {{{"A", 1, 80}, {"B", 1, 90}, {"C", 2, 60}}, "", 0},
      {{{"A", 2, 60}, {"B", 2, 60}, {"C", 3, 60}}, "", 0},
      {{{"A", 2, 60}, {"B", 3, 60}, {"C", 3, 60}}, "A", 2},
  };
  for (const Case& c : cases) {
    LevelMap levels;
    PredictionMap evidence;
    std::string trace;
    for (const Candidate& candidate : c.candidates) {
      levels[candidate.name] = candidate.level;
      if (candidate.average >= 0) evidence[candidate.name].average = candidate.average;
      trace += candidate.name + ":" + std::to_string(candidate.level) + " ";
    }
    SCOPED_TRACE(trace);
    // Starts at -7 so the test proves the level is written even when nothing is chosen.
    int32_t level = -7;
    EXPECT_EQ(choosePrediction(levels, evidence, level), c.chosen);
    EXPECT_EQ(level, c.level);
  }
}

// ---- Whole pages -------------------------------------------------------------

// Prediction with the invariants every result keeps.
std::unique_ptr<PredictedDocumentResult> checkedPredict(const clsDocMarker& classifier,
                                                        const Page& page) {
  // Every result must leave reserved and keyValues empty and reservedValue at 0. found is 1
  // exactly when a document name was chosen.
  auto result = classifier.predictDocument(page.elements());
  EXPECT_NE(result, nullptr);
  if (result) {
    EXPECT_TRUE(result->reserved.empty());
    EXPECT_EQ(result->reservedValue, 0);
    EXPECT_TRUE(result->keyValues.empty());
    EXPECT_EQ(result->found, result->documentName.empty() ? 0 : 1);
  }
  return result;
}

// Keeps hit order, so comparisons below also check the order of hits.
Texts hitTexts(const std::vector<template_identifier>& hits) {
  Texts out;
  for (const auto& hit : hits) out.push_back(hit.text);
  return out;
}

using OnePhrasePerLineTest = SharedDictionaryTest;

TEST_F(OnePhrasePerLineTest, LineKeepsOnePhrasePerKind) {
  Configuration config;
  config.kinds = {{.name = "K", .identification = {"ALPHA BETA", "ALPHA GAMMA"}}};
  config.install();
  auto classifier = config.buildClassifier();

  // Both phrases score 250/300 on this line, but the kind keeps only one.
  Page onePage({"ALPHA BETA GAMMA"});
  // A single strong phrase is not enough for a level, so no kind is predicted.
  auto one = checkedPredict(*classifier, onePage);
  EXPECT_EQ(one->documentName, "");
  EXPECT_TRUE(one->predictedDocs.empty());

  // The later phrase (83.33 > 83) replaced the first on that line; the second
  // line brings the first one back: two strong phrases.
  Page twoPage({"ALPHA BETA GAMMA", "ALPHA BETA"});
  auto two = checkedPredict(*classifier, twoPage);
  EXPECT_EQ(two->documentName, "K");
  EXPECT_EQ(two->level, 1);
  EXPECT_EQ(two->subFormName, "");
}

class PredictTest : public SharedDictionaryTest {
 protected:
  // The lower-case "pan" record adds only the PAN_OLD default sub-type. The nameless and
  // empty-named records carry phrases that never produce a kind.
  void SetUp() override {
    SharedDictionaryTest::SetUp();
    config.kinds = {
        {.name = "PAN",
         .defaultSubtype = "PAN_CARD",
         .identification = {"INCOME TAX DEPARTMENT", "PERMANENT ACCOUNT NUMBER"},
         .patterns = {"PAN_NUMBER"},
         .forms = {{.name = "PAN_CARD",
                    .identification = {"SIGNATURE"},
                    .patterns = {"DATE"},
                    .markers = {{.keys = {"NAME"}, .dataElement = "NAME"}}}}},
        {.name = "AADHAAR",
         .formType = "UNSTRUCTURED",
         .defaultSubtype = "FRONT",
         .identification = {"GOVERNMENT OF INDIA", "UNIQUE IDENTIFICATION AUTHORITY OF INDIA"},
         .patterns = {"AADHAAR_NUMBER"},
         .forms = {{.name = "FRONT", .identification = {"MALE", "FEMALE"}, .patterns = {"AADHAAR_NUMBER"}},
                   {.name = "BACK", .identification = {"ADDRESS"}}}},
        {.name = "VOTER",
         .defaultSubtype = "VOTER_FRONT",
         .identification = {"ELECTION COMMISSION", "ELECTORS PHOTO"},
         .patterns = {"epic_number"}},
        // Counts only for the default sub-type of PAN.
        {.name = "pan", .formType = "PRINTED", .defaultSubtype = "PAN_OLD"},
        // Never a kind.
        {.name = std::nullopt, .identification = {"SECRET PHRASE"}},
        {.name = "", .identification = {"HIDDEN PHRASE"}, .patterns = {"PAN_NUMBER"}},
    };
    // EPIC_NUMBER is in upper case here while VOTER lists "epic_number", so it never counts for
    // VOTER. AADHAAR_NUMBER is MEDIUM and DATE is LOW.
    config.entities = {
        {.name = "PAN_NUMBER", .patterns = {"[A-Z]{5}\\d{4}[A-Z]"}, .types = {"ALPHA_NUMERIC"},
         .minLength = 10},
        {.name = "AADHAAR_NUMBER", .patterns = {"\\d{4} \\d{4} \\d{4}"}, .types = {"NUMERIC"},
         .minLength = 12, .confidence = "MEDIUM"},
        {.name = "DATE", .patterns = {"\\d{2}/\\d{2}/\\d{4}"}, .types = {"NUMERIC_SPECIAL"},
         .confidence = "LOW"},
        {.name = "EPIC_NUMBER", .patterns = {"^[A-Z]{3}\\d{7}$"}, .types = {"ALPHA_NUMERIC"}},
    };
    config.install();
    classifier = config.buildClassifier();
  }

  std::unique_ptr<PredictedDocumentResult> predict(const Page& page) {
    return checkedPredict(*classifier, page);
  }

  static Texts texts(const std::vector<template_identifier>& hits) { return hitTexts(hits); }

  Configuration config;
  std::unique_ptr<clsDocMarker> classifier;
};

TEST_F(PredictTest, PanPageWithDefaultSubType) {
  Page page({"INCOME TAX DEPARTMENT", "RAHUL KUMAR", "PERMANENT ACCOUNT NUMBER", "ABCDE1234F",
             "SIGNATURE"});
  auto result = predict(page);
  EXPECT_EQ(result->documentName, "PAN");
  EXPECT_EQ(result->level, 1);
  EXPECT_EQ(result->predictedDocs, (LevelMap{{"PAN", 1}}));
  // SIGNATURE is strong evidence for the sub-form but alone gives no level,
  // and no DATE hit helps: the last record named PAN gives the default.
  EXPECT_EQ(result->subFormName, "PAN_OLD");
  EXPECT_EQ(result->subFormLevel, 0);

  EXPECT_EQ(texts(result->identifierHits),
            (Texts{"INCOME TAX DEPARTMENT", "PERMANENT ACCOUNT NUMBER", "SIGNATURE"}));
  // Each hit points at the page element it came from; RAHUL KUMAR and the number line give no
  // identifier hit.
  EXPECT_EQ(result->identifierHits[0].line, page.at(0));
  EXPECT_EQ(result->identifierHits[1].line, page.at(2));
  EXPECT_EQ(result->identifierHits[2].line, page.at(4));
  ASSERT_EQ(texts(result->entityHits), (Texts{"PAN_NUMBER"}));
  EXPECT_EQ(result->entityHits[0].line, page.at(3));
}

TEST_F(PredictTest, SubFormChosenByEntityEvidence) {
  Page page({"INCOME TAX DEPARTMENT", "PERMANENT ACCOUNT NUMBER", "SIGNATURE", "01/01/1990"});
  auto result = predict(page);
  EXPECT_EQ(result->documentName, "PAN");
  // The LOW DATE hit added to the SIGNATURE phrase gives PAN_CARD level 3, replacing the PAN_OLD
  // default.
  EXPECT_EQ(result->subFormName, "PAN_CARD");
  EXPECT_EQ(result->subFormLevel, 3);
  EXPECT_EQ(texts(result->entityHits), (Texts{"DATE"}));
}

TEST_F(PredictTest, FuzzyPhraseAndMediumEntity) {
  // GOVERNMENT OF INDIA scores 250/300 (INDIA is shared with the other phrase);
  // one strong phrase alone gives no level, the MEDIUM number gives 2.
  Page page({"GOVERNMENT OF INDIA", "1234 5678 9012", "MALF"});
  auto result = predict(page);
  EXPECT_EQ(result->documentName, "AADHAAR");
  EXPECT_EQ(result->level, 2);
  EXPECT_EQ(result->predictedDocs, (LevelMap{{"AADHAAR", 2}}));
  EXPECT_EQ(result->subFormName, "FRONT");
  EXPECT_EQ(result->subFormLevel, 2);
  // The hit reports the configured phrase, so the misread MALF line appears as MALE.
  EXPECT_EQ(texts(result->identifierHits), (Texts{"GOVERNMENT OF INDIA", "MALE"}));
  EXPECT_EQ(texts(result->entityHits), (Texts{"AADHAAR_NUMBER"}));
}

// No phrase matches, so both kinds rest on entities alone: PAN_NUMBER gives PAN level 1 and the
// MEDIUM number gives AADHAAR level 3. The lower level wins, and the sub-form falls back to
// PAN_OLD.
TEST_F(PredictTest, EntityOnlyFallback) {
  Page page({"ABCDE1234F", "1234 5678 9012", "RANDOM WORDS"});
  auto result = predict(page);
  EXPECT_EQ(result->predictedDocs, (LevelMap{{"AADHAAR", 3}, {"PAN", 1}}));
  EXPECT_EQ(result->documentName, "PAN");
  EXPECT_EQ(result->level, 1);
  EXPECT_EQ(result->subFormName, "PAN_OLD");
  EXPECT_TRUE(result->identifierHits.empty());
  EXPECT_EQ(texts(result->entityHits), (Texts{"PAN_NUMBER", "AADHAAR_NUMBER"}));
}

// Both kinds reach level 1 with no averages far enough apart, so nothing is chosen, yet all four
// phrase hits are still reported.
TEST_F(PredictTest, DoubledHighPredictsNothing) {
  Page page({"INCOME TAX DEPARTMENT", "PERMANENT ACCOUNT NUMBER", "GOVERNMENT OF INDIA",
             "UNIQUE IDENTIFICATION AUTHORITY OF INDIA"});
  auto result = predict(page);
  EXPECT_EQ(result->predictedDocs, (LevelMap{{"AADHAAR", 1}, {"PAN", 1}}));
  EXPECT_EQ(result->documentName, "");
  EXPECT_EQ(result->level, 0);
  EXPECT_EQ(result->subFormName, "");
  EXPECT_EQ(result->subFormLevel, 0);
  EXPECT_EQ(result->identifierHits.size(), 4u);
}

TEST_F(PredictTest, PagesWithoutEvidence) {
  const Texts pages[] = {
      {},
      {"RAHUL KUMAR", "12"},
      {"SIGNATURE", "ADDRESS"},      // sub-form phrases say nothing about kinds
      {"SECRET PHRASE"},             // phrases of unnamed kinds are not taken in
      {"HIDDEN PHRASE"},
      {"ABC1234567"},                // named in PATTERNS in lower case only
      {"INCOME TAX DEPARTMENT"},     // one strong phrase and no entity
  };
  for (const Texts& lines : pages) {
    SCOPED_TRACE(::testing::PrintToString(lines));
    Page page(lines);
    auto result = predict(page);
    EXPECT_EQ(result->documentName, "");
    EXPECT_EQ(result->level, 0);
    EXPECT_TRUE(result->predictedDocs.empty());
    EXPECT_EQ(result->subFormName, "");
  }
}

TEST_F(PredictTest, RepeatedPredictionsGiveTheSameAnswer) {
  Page page({"GOVERNMENT OF INDIA", "1234 5678 9012", "MALE", "ABCDE1234F"});
  auto first = predict(page);
  // ASSERT stops at the first repeat that differs from the first prediction.
  for (int i = 0; i < 1000; ++i) {
    auto again = classifier->predictDocument(page.elements());
    ASSERT_EQ(again->documentName, first->documentName);
    ASSERT_EQ(again->predictedDocs, first->predictedDocs);
    ASSERT_EQ(again->subFormName, first->subFormName);
    ASSERT_EQ(again->entityHits.size(), first->entityHits.size());
  }
}

TEST_F(PredictTest, ThroughTheDocumentStore) {
  clsDocIdentifier document(1);
  document.startNewPage(1, 600, 800, 1);
  // Lower-case text with surrounding spaces and punctuation still gives PAN at level 1 below.
  for (const char* line : {" income tax department: ", "Permanent Account Number.", "x", "abcde1234f"})
    document.addPageText(1, line, 0, 0, 100, 20, "", "");
  std::unique_ptr<PredictedDocumentResult> result = document.predictPage(1, classifier.get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->documentName, "PAN");
  EXPECT_EQ(result->level, 1);
  EXPECT_EQ(hitTexts(result->entityHits), (Texts{"PAN_NUMBER"}));
  // The hit points into the store's own element list for the page.
  EXPECT_EQ(result->entityHits[0].line, document.getPage(1)->elements[2]);
  // Page 2 was never started, so there is nothing to predict.
  EXPECT_EQ(document.predictPage(2, classifier.get()), nullptr);
  document.destroyPage(1);
}

TEST_F(PredictTest, SkipsMissingElements) {
  Page page({"ABCDE1234F"});
  // Null entries around the real element are skipped, and the remaining line still predicts PAN.
  std::vector<clsTextDetails*> elements{nullptr, page.at(0), nullptr};
  auto result = classifier->predictDocument(elements);
  EXPECT_EQ(result->documentName, "PAN");
}

// ---- Configuration read from files -------------------------------------------

std::string readData(const char* name) {
  // A missing file leaves the result empty, which makes the parse assertions in SetUp fail.
  std::ifstream in(std::string(VELTRIO_SOURCE_DIR) + "/tests/engine/data/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class LoadedConfigurationTest : public SharedDictionaryTest {
 protected:
  void SetUp() override {
    SharedDictionaryTest::SetUp();
    _DocumentClassifierStructure* s = objDocumentClassifier;
    // Each step depends on the previous ones: parse both files, compile entity patterns, build the
    // character-class expressions and derive type codes and levels. Only then is the marker built
    // over the entities, and every document configuration is added before initializeForMatch.
    ASSERT_EQ(parse_document_config(&s->docConfigs, readData("classify_doc.json").c_str(), "../"), 0);
    ASSERT_EQ(parse_entity_config(&s->entities, readData("classify_entity.json").c_str(), "../"), 0);
    ASSERT_EQ(s->docConfigCount, 3);
    ASSERT_EQ(s->entityCount, 3);
    initialize_entity_expression(s);
    initialize_global_expression(s);
    initailize_other_information(s);
    classifier = std::make_unique<clsDocMarker>("", s->entities, s->entityCount);
    for (int32_t i = 0; i < s->docConfigCount; ++i) classifier->addDocConfig(&s->docConfigs[i]);
    classifier->initializeForMatch(1);
  }

  // The classifier is dropped first, then the steps are undone in reverse. Pointers and counts are
  // reset so the next test starts from an empty structure.
  void TearDown() override {
    classifier.reset();
    _DocumentClassifierStructure* s = objDocumentClassifier;
    uninitialize_other_information(s);
    uninitialize_global_expression(s);
    uninitialize_entity_expression(s);
    free_document_config(&s->docConfigs);
    s->docConfigs = nullptr;
    s->docConfigCount = 0;
    s->entities = nullptr;
    s->entityCount = 0;
    SharedDictionaryTest::TearDown();
  }

  std::unique_ptr<clsDocMarker> classifier;
};

TEST_F(LoadedConfigurationTest, ClassifiesPages) {
  struct Case {
    Texts lines;
    const char* kind;
    int32_t level;
    const char* subForm;
    int32_t subFormLevel;
  };
  const Case cases[] = {
      {{"INCOME TAX DEPARTMENT", "PERMANENT ACCOUNT NUMBER", "ABCDE1234F", "SIGNATURE",
        "01/01/1990"},
       "PAN", 1, "PAN_CARD", 3},
      {{"GOVERNMENT OF INDIA", "1234 5678 9012", "MALE"}, "AADHAAR", 2, "FRONT", 2},
      {{"UNIQUE IDENTIFICATION AUTHORITY OF INDIA", "GOVERNMENT OF INDIA"}, "AADHAAR", 1, "FRONT", 0},
      {{"NAMELESS KIND"}, "", 0, "", 0},
  };
  // Three configurations are parsed but only two become kinds; the "NAMELESS KIND" row below shows
  // the third yields no result.
  ASSERT_EQ(classifier->kinds.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    Page page(c.lines);
    auto result = checkedPredict(*classifier, page);
    EXPECT_EQ(result->documentName, c.kind);
    EXPECT_EQ(result->level, c.level);
    EXPECT_EQ(result->subFormName, c.subForm);
    EXPECT_EQ(result->subFormLevel, c.subFormLevel);
  }
}

}  // namespace
}  // namespace veltrio
