/*
 * Tests how the document classifier is built from a Configuration. It checks which kinds are
 * admitted, the upper-cased identifier phrases and the phrase-to-kind map, case-insensitive
 * lookup, the markers, keys and fields of each kind, how the shared spelling dictionary is filled,
 * and the building-mode flag. Each test fills config.kinds, calls install() before
 * buildClassifier(), then inspects the classifier's public members. The fixture supplies the
 * process-wide dictionary that dictionaryCount queries. The last test runs without the fixture and
 * expects no dictionary handle at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classify_support.h"
#include "engine/DocMarker.h"
#include "spelling/SpellChecker.h"

namespace veltrio {
namespace {

using testing::Configuration;
using testing::FormSpec;
using testing::KindSpec;
using testing::MarkerSpec;
using testing::SharedDictionaryTest;
using Texts = std::vector<std::string>;

// Fixture over SharedDictionaryTest, so every test here builds against the same process-wide
// dictionary handle.
class DocMarkerTest : public SharedDictionaryTest {
 protected:
  // Collects the admitted kinds' names in classifier order, so a single comparison checks both
  // which kinds were kept and their order.
  static Texts kindNames(const clsDocMarker& classifier) {
    Texts names;
    for (const auto& kind : classifier.kinds) names.push_back(kind->name);
    return names;
  }

  // Count of an exact dictionary word, 0 when it is not there.
  static int64_t dictionaryCount(const char* word) {
    _SpellChecker* shared = GetSpellCheckerHandle();
    int32_t n = 0;
    // search_Exact reports the number of hits through n; only a single hit at distance 0 is taken
    // as the exact word, and anything else counts as absent.
    _search_result** found = shared->search_Exact(shared, word, &n, false);
    int64_t count = (n == 1 && found[0]->distance == 0) ? found[0]->count : 0;
    // The result array is released with the same n on every path, including when the count is 0.
    shared->free_result(shared, found, n);
    return count;
  }
};

// Form types compare ignoring case: TABULAR, tabular and Unstructured are admitted, while TABLE
// and an absent form type are not. Only the admitted kinds' phrases reach identifierPhrases and
// phraseToKind.
TEST_F(DocMarkerTest, OnlyNamedTabularAndUnstructuredKindsTakePart) {
  Configuration config;
  config.kinds = {
      {.name = "A", .formType = "TABULAR", .identification = {"ALPHA"}},
      {.name = "B", .formType = "tabular", .identification = {"BRAVO"}},
      {.name = "C", .formType = "Unstructured", .identification = {"CHARLIE"}},
      {.name = "D", .formType = "TABLE", .identification = {"DELTA"}},
      {.name = "E", .formType = std::nullopt, .identification = {"ECHO"}},
      // Kinds without a name never take part.
      {.name = std::nullopt, .formType = "TABULAR", .identification = {"FOXTROT"}},
      {.name = "", .formType = "TABULAR", .identification = {"GOLF"}},
  };
  config.install();
  auto classifier = config.buildClassifier();
  EXPECT_EQ(kindNames(*classifier), (Texts{"A", "B", "C"}));
  EXPECT_EQ(classifier->identifierPhrases, (Texts{"ALPHA", "BRAVO", "CHARLIE"}));
  EXPECT_EQ(classifier->phraseToKind.size(), 3u);
  // FOXTROT belongs to a rejected kind, so none of its words are added to the dictionary.
  EXPECT_EQ(dictionaryCount("FOXTROT"), 0);

  // Record 6 is the kind with the empty name; feeding it to addTabularConfig directly still adds
  // no kind.
  classifier->addTabularConfig(&config.record(6));
  EXPECT_EQ(classifier->kinds.size(), 3u);
}

// identifierPhrases keeps every listing, upper-cased, in order: A's own phrase, then its form's
// two, then B's two. That gives five entries, with PAN CARD three times.
TEST_F(DocMarkerTest, IdentifierPhrasesAndTheirKinds) {
  Configuration config;
  config.kinds = {
      {.name = "A",
       .identification = {"PAN CARD"},
       .forms = {{.name = "FRONT", .identification = {"Front Side", "PAN CARD"}}}},
      {.name = "B", .identification = {"Pan Card", "income"}},
  };
  config.install();
  auto classifier = config.buildClassifier();
  EXPECT_EQ(classifier->identifierPhrases,
            (Texts{"PAN CARD", "FRONT SIDE", "PAN CARD", "PAN CARD", "INCOME"}));
  // Only kind-level phrases enter the map, so FRONT SIDE is absent; PAN CARD stays with A even
  // though B lists it as Pan Card later.
  EXPECT_EQ(classifier->phraseToKind,
            (std::map<std::string, std::string>{{"INCOME", "B"}, {"PAN CARD", "A"}}));
  // A phrase listed by several kinds or forms is listed once per listing.
  EXPECT_EQ(classifier->matcher->wordMap().at("CARD").size(), 3u);
  // A kind's identifiers are stored upper-cased, while a sub-form's identification keeps the text
  // as written.
  EXPECT_EQ(classifier->kinds[0]->identifiers, (Texts{"PAN CARD"}));
  EXPECT_EQ(classifier->kinds[0]->subForms[0]->identification, (Texts{"Front Side", "PAN CARD"}));
}

// Kind names match ignoring case but must match in full: PANX finds nothing, and a null name gives
// null.
TEST_F(DocMarkerTest, LooksUpKindsAndSubFormsIgnoringCase) {
  Configuration config;
  config.kinds = {
      {.name = "PAN", .identification = {"X1"}, .forms = {{.name = "front"}}},
      {.name = "AADHAAR", .identification = {"X2"}, .forms = {{.name = "BACK"}, {.name = "FRONT"}}},
  };
  config.install();
  auto classifier = config.buildClassifier();
  EXPECT_EQ(classifier->GetClassifierObject("pan"), classifier->kinds[0].get());
  EXPECT_EQ(classifier->GetClassifierObject("Aadhaar"), classifier->kinds[1].get());
  EXPECT_EQ(classifier->GetClassifierObject("PANX"), nullptr);
  EXPECT_EQ(classifier->GetClassifierObject(nullptr), nullptr);
  // Sub-form lookup walks the kinds in order, so FRONT finds PAN's "front" before AADHAAR's FRONT.
  EXPECT_EQ(classifier->GetSubTypeObject("FRONT"), classifier->kinds[0]->subForms[0].get());
  EXPECT_EQ(classifier->GetSubTypeObject("back"), classifier->kinds[1]->subForms[0].get());
  EXPECT_EQ(classifier->GetSubTypeObject("SIDE"), nullptr);
}

// Builds one kind with two sub-forms and checks the markers, key phrases, fields and data elements
// derived from them.
TEST_F(DocMarkerTest, BuildsMarkersKeysAndFields) {
  Configuration config;
  config.kinds = {{
      .name = "K",
      .identification = {"KIND"},
      .patterns = {"NUM", "DATE"},
      .dataElements = {"NAME", "DOB", "NAME"},
      .forms = {{.name = "F1",
                 .identification = {"F1 ID"},
                 .markers = {{.keys = {"NAME", "DOB"}, .dataElement = "NAME"},
                             {.keys = {"NAME"}, .dataElement = "FATHER", .dir = "D"}},
                 .tables = {"T"}},
                {.name = "F2", .markers = {{.keys = {"DOB"}, .dataElement = "DOB"}}}},
  }};
  config.install();
  auto classifier = config.buildClassifier();
  const clsTabularMarker& kind = *classifier->kinds.at(0);

  // Key phrases are the form identification followed by marker keys, each kept once; the DOB keys
  // from F1 and F2 appear a single time.
  EXPECT_EQ(kind.keyPhrases, (Texts{"F1 ID", "NAME", "DOB"}));
  // Fields interleave each sub-form's name with the data elements of its key markers, in build
  // order.
  EXPECT_EQ(kind.fields, (Texts{"F1", "NAME", "FATHER", "F2", "DOB"}));
  EXPECT_EQ(kind.globalPatterns, (Texts{"NUM", "DATE"}));
  EXPECT_EQ(kind.getGlobalPattern(), kind.globalPatterns);
  ASSERT_EQ(kind.subForms.size(), 2u);
  // After building, currentSubForm is left on the last sub-form, here F2.
  EXPECT_EQ(kind.currentSubForm, kind.subForms[1].get());

  const auto& f1 = kind.subForms[0]->markers;
  ASSERT_EQ(f1.size(), 3u);
  EXPECT_EQ(f1[0]->name, "F1");
  // A form with identification phrases gets an FI marker first, named after the form and with an
  // empty direction.
  EXPECT_EQ(f1[0]->kind, "FI");
  EXPECT_EQ(f1[0]->direction, "");
  EXPECT_EQ(f1[1]->kind, "KV");
  // Key-value markers default to direction R when the spec gives none; the second marker's D is
  // kept as given.
  EXPECT_EQ(f1[1]->direction, "R");
  EXPECT_EQ(f1[2]->direction, "D");
  for (const auto& marker : f1) EXPECT_EQ(marker->subFormName, "F1");
  // A marker's referenceCount equals its number of keys, one per markersByKey entry: 2 for
  // NAME+DOB and 1 for NAME alone.
  EXPECT_EQ(f1[1]->referenceCount, 2);
  EXPECT_EQ(f1[2]->referenceCount, 1);
  // The second form has no identification phrases: no "FI" marker.
  ASSERT_EQ(kind.subForms[1]->markers.size(), 1u);

  const clsMarker* dob = kind.subForms[1]->markers[0].get();
  // markersByKey lists, per key, the KV markers of every sub-form in build order; FI markers are
  // never registered.
  EXPECT_EQ(kind.markersByKey.at("NAME"), (std::vector<clsMarker*>{f1[1].get(), f1[2].get()}));
  EXPECT_EQ(kind.markersByKey.at("DOB"), (std::vector<clsMarker*>{f1[1].get(), const_cast<clsMarker*>(dob)}));

  // The later data element of a name replaces the earlier one.
  ASSERT_EQ(kind.dataElements.size(), 2u);
  // DATAELEMENTS[2] is the second NAME entry, so only two names remain in the map.
  EXPECT_EQ(kind.dataElements.at("NAME"), &config.record(0).DATAELEMENTS[2]);
}

TEST_F(DocMarkerTest, FillsTheSharedDictionary) {
  Configuration config;
  config.kinds = {
      {.name = "A",
       .identification = {"Pan Card"},
       .forms = {{.name = "F",
                  .identification = {"Front Side"},
                  .markers = {{.keys = {"Father Name", "DOB"}, .dataElement = "FATHER"}}}}},
      {.name = "B", .identification = {"PAN OF INDIA"}},
  };
  config.install();
  auto classifier = config.buildClassifier();

  // A word is counted once per phrase that holds it: PAN appears in one phrase of A and one of B.
  EXPECT_EQ(dictionaryCount("PAN"), 2);    // both kinds' identifier phrases
  EXPECT_EQ(dictionaryCount("CARD"), 1);
  EXPECT_EQ(dictionaryCount("FRONT"), 1);  // sub-form phrase, upper-cased
  EXPECT_EQ(dictionaryCount("Front"), 1);  // the same phrase as a key, as written
  EXPECT_EQ(dictionaryCount("Father"), 1);
  EXPECT_EQ(dictionaryCount("DOB"), 1);
  EXPECT_EQ(dictionaryCount("OF"), 0);
  // Marker keys are added as written (Father), and data element names such as FATHER are not added
  // at all.
  EXPECT_EQ(dictionaryCount("FATHER"), 0);
  // Near matches work: the dictionary was committed.
  _result_match result;
  classifier->matcher->getMatch("PAN CARF", result);
  EXPECT_EQ(result.bestPhrase, "PAN CARD");

  // The classifier's matcher knows only identifier words.
  EXPECT_EQ(classifier->matcher->wordMap().count("Father"), 0u);
  // The kind's own matcher is built from its key phrases as written, so it does know Father.
  EXPECT_EQ(classifier->kinds[0]->matcher->wordMap().count("Father"), 1u);
}

// A kind with no forms still gets a matcher, but it holds no phrases and currentSubForm stays
// null.
TEST_F(DocMarkerTest, KindWithoutSubForms) {
  Configuration config;
  config.kinds = {{.name = "K", .identification = {"ONLY KIND"}}};
  config.install();
  auto classifier = config.buildClassifier();
  const clsTabularMarker& kind = *classifier->kinds.at(0);
  EXPECT_TRUE(kind.subForms.empty());
  EXPECT_TRUE(kind.keyPhrases.empty());
  EXPECT_EQ(kind.currentSubForm, nullptr);
  ASSERT_NE(kind.matcher, nullptr);
  EXPECT_TRUE(kind.matcher->phrases().empty());
}

// With flag 0, the classifier's matcher reports mode 2 and each kind's matcher mode 1.
TEST_F(DocMarkerTest, BuildingModesFollowTheFlag) {
  Configuration config;
  config.kinds = {{.name = "K",
                   .identification = {"GOVT OF INDIA"},
                   .forms = {{.name = "F", .markers = {{.keys = {"NAME"}, .dataElement = "N"}}}}}};
  config.install();
  auto classifier = config.buildClassifier(0);
  EXPECT_EQ(classifier->matcher->mode(), 2);
  EXPECT_EQ(classifier->kinds[0]->matcher->mode(), 1);
  // The no-blanks variant rewrites the phrases it is handed.
  EXPECT_EQ(classifier->identifierPhrases, (Texts{"GOVTOFINDIA"}));
  _result_match result;
  // The stored phrase lost its blanks, so spaced input matches nothing.
  classifier->matcher->getMatch("GOVT OF INDIA", result);
  EXPECT_EQ(result.found, 0);
}

// Runs outside the fixture: with no dictionary handle, building still succeeds. predictDocument
// returns a result with found 0 even for a page holding the exact phrase.
TEST(DocMarkerWithoutDictionary, BuildsAndMatchesNothing) {
  ASSERT_EQ(GetSpellCheckerHandle(), nullptr);
  Configuration config;
  config.kinds = {{.name = "K", .identification = {"KIND PHRASE"}}};
  config.install();
  auto classifier = config.buildClassifier();
  Texts lines{"KIND PHRASE"};
  testing::Page page(lines);
  auto result = classifier->predictDocument(page.elements());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->found, 0);
}

}  // namespace
}  // namespace veltrio
