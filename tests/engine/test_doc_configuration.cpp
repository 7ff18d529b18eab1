/*
 * Checks the three JSON configuration loaders: document, entity and extractor files. Each reads
 * its own root member into a record list and count, returning 0 on success and 22 on failure.
 * Tests cover the shipped sample files, the global classifier structure, and the rules for member
 * types, duplicates, empty lists, null entries, list bounds and records kept after a failure.
 * Records live in shared arenas: any release call frees every file, so each fixture tears down
 * with free_document_config(nullptr). The last tests drive the root member scan directly with a
 * collecting logger, then check root lookup and the names in each descriptor set.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/literal.h"
#include "engine/DocConfiguration.h"
#include "jsonconfig/json.h"
#include "jsonconfig/jsonctx.h"
#include "jsonconfig/jsonparser.h"
#include "jsonconfig/memcache.h"

namespace veltrio {
namespace {

// Reads a sample file from the source tree into a string. If the file cannot be opened, the string
// comes back empty and the loader call fails.
std::string read_data(const char* name) {
  std::ifstream in(std::string(VELTRIO_SOURCE_DIR) + "/tests/engine/data/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A list pointer followed by its count, the shape the loaders write into. The first test checks
// the same shape in the global structure, with each count one pointer after its list.
template <typename Record>
struct Output {
  Record* list = nullptr;
  int32_t count = 0;
};

// Shows a null entry as "<null>", so a test can tell it apart from an empty text.
std::string text_at(char** list, int32_t index) {
  return list[index] == nullptr ? "<null>" : list[index];
}

// Every test starts and ends without configuration arenas.
class ConfigTest : public ::testing::Test {
 protected:
  // Passing null still releases every arena, as FirstReleaseFreesEveryFile shows, so no test sees
  // records left by another.
  void TearDown() override { free_document_config(nullptr); }
};

using LoaderFn = int (*)(void*, const char*, const char*);

// --- the shipped sample files ---------------------------------------------

TEST_F(ConfigTest, SampleFilesLoadIntoTheStructureAndRelease) {
  // objDocumentClassifier must point at gblDocumentClassifier. The offsets below confirm that each
  // count field sits right after its list pointer, so the loaders can be handed &s.docConfigs and
  // similar.
  _DocumentClassifierStructure& s = *objDocumentClassifier;
  ASSERT_EQ(&s, &gblDocumentClassifier);
  EXPECT_EQ(reinterpret_cast<char*>(&s.docConfigCount) - reinterpret_cast<char*>(&s.docConfigs),
            static_cast<ptrdiff_t>(sizeof(void*)));
  EXPECT_EQ(reinterpret_cast<char*>(&s.entityCount) - reinterpret_cast<char*>(&s.entities),
            static_cast<ptrdiff_t>(sizeof(void*)));
  EXPECT_EQ(reinterpret_cast<char*>(&s.extractionMappingCount) -
                reinterpret_cast<char*>(&s.extractionMappings),
            static_cast<ptrdiff_t>(sizeof(void*)));

  for (int round = 0; round < 2; ++round) {  // the second load uses fresh arenas
    // Each loader is given the address of the list field and writes the count next to it.
    ASSERT_EQ(parse_document_config(&s.docConfigs, read_data("DocConfig.json").c_str(), "../"), 0);
    ASSERT_EQ(parse_entity_config(&s.entities, read_data("Conf_Entity.json").c_str(), "../"), 0);
    ASSERT_EQ(parse_extractor_config(&s.extractionMappings,
                                     read_data("ExtractionConfig.json").c_str(), "../"),
              0);

    ASSERT_EQ(s.docConfigCount, 4);
    const _DocumentConfiguration& aadhaar = s.docConfigs[0];
    EXPECT_STREQ(aadhaar.DocName, "AADHAAR");
    EXPECT_STREQ(aadhaar.DEFAULTSUBTYPE, "FRONT");
    EXPECT_STREQ(aadhaar.FORMType, "UNSTRUCTURED");
    ASSERT_EQ(aadhaar.IDENTIFICATIONCount, 4);
    EXPECT_STREQ(aadhaar.IDENTIFICATION[1], "UNIQUE IDENTIFICATION AUTHORITY OF INDIA");
    ASSERT_EQ(aadhaar.DATAELEMENTSCount, 5);
    EXPECT_STREQ(aadhaar.DATAELEMENTS[0].Pattern, "\\d{4}\\s\\d{4}\\s\\d{4}");
    // A data element without a Pattern member keeps a null pointer, not an empty text.
    EXPECT_EQ(aadhaar.DATAELEMENTS[1].Pattern, nullptr);
    ASSERT_EQ(aadhaar.FormTypesCount, 2);
    const FormTypes& front = aadhaar.FormTypes[0];
    EXPECT_STREQ(front.NAME, "FRONT");
    ASSERT_EQ(front.KEYVALMARKERSCount, 2);
    EXPECT_STREQ(front.KEYVALMARKERS[0].Name, "dob");
    ASSERT_EQ(front.KEYVALMARKERS[0].KeyCount, 3);
    EXPECT_STREQ(front.KEYVALMARKERS[0].Key[2], "YEAR OF BIRTH");
    EXPECT_STREQ(front.KEYVALMARKERS[0].Dir, "R");
    EXPECT_STREQ(front.KEYVALMARKERS[0].AREA, "0;0;100;20");
    EXPECT_STREQ(front.KEYVALMARKERS[0].DataElement, "DOB");
    EXPECT_EQ(front.TABLEMARKERS, nullptr);  // [] with lower bound 0
    EXPECT_EQ(front.TABLEMARKERSCount, 0);
    EXPECT_STREQ(s.docConfigs[2].FORMType, "tabular");
    const _DocumentConfiguration& passport = s.docConfigs[3];
    // A document without FormTypes or PATTERNS keeps null lists and zero counts.
    EXPECT_EQ(passport.FormTypes, nullptr);
    EXPECT_EQ(passport.FormTypesCount, 0);
    EXPECT_EQ(passport.PATTERNS, nullptr);

    ASSERT_EQ(s.entityCount, 8);
    const _Entity& number = s.entities[0];
    EXPECT_STREQ(number.Name, "AADHAAR_NUMBER");
    ASSERT_EQ(number.PatternCount, 2);
    EXPECT_STREQ(number.Pattern[1], "\\b[2-9]\\d{3}-\\d{4}-\\d{4}\\b");
    ASSERT_EQ(number.TypeCount, 2);
    EXPECT_STREQ(number.Type[1], "NUMERIC_SPECIAL");
    EXPECT_EQ(number.MinLength, 12);
    // WordCheck is stored as 0 or 1. The sample's third entity shows the 1 case.
    EXPECT_EQ(number.WordCheck, 0);
    EXPECT_STREQ(number.USAGE, "IDENTIFICATION,EXTRACTION");
    EXPECT_STREQ(number.Confidence, "HIGH");
    // Compiled patterns, type codes and level are not filled by the loader; they stay null or zero
    // after parsing.
    EXPECT_EQ(number.compiledPatterns, nullptr);
    EXPECT_EQ(number.typeCodes, nullptr);
    EXPECT_EQ(number.level, 0);
    EXPECT_EQ(s.entities[2].WordCheck, 1);
    EXPECT_STREQ(s.entities[2].Validation, "[A-Z]{5}[0-9]{4}[A-Z]");

    ASSERT_EQ(s.extractionMappingCount, 3);
    const DocumentMapping& aadhaar_map = s.extractionMappings[0];
    EXPECT_STREQ(aadhaar_map.NAME, "AADHAAR");
    ASSERT_EQ(aadhaar_map.KEYSCount, 5);
    const KeyElements& dob = aadhaar_map.KEYS[1];
    EXPECT_STREQ(dob.NAME, "DOB");
    ASSERT_EQ(dob.SUPPORTED_SUBFORMATCount, 1);
    EXPECT_STREQ(dob.SUPPORTED_SUBFORMAT[0], "FRONT");
    ASSERT_EQ(dob.ELEMENTSCount, 2);
    const _ElementConfig& rule = dob.ELEMENTS[0];
    EXPECT_STREQ(rule.ITYPE, "TEXT");
    EXPECT_STREQ(rule.STYPE, "INLINE");
    EXPECT_STREQ(rule.VALUE, "DOB");
    // JSON booleans land in integer fields as 1 or 0.
    EXPECT_EQ(rule.FILT_TXT, 1);
    EXPECT_EQ(rule.FILT_VPATTERN, 1);
    EXPECT_EQ(rule.MULTILINE, 0);
    EXPECT_EQ(rule.MOVEMENT, nullptr);
    ASSERT_EQ(rule.VPATTERNCount, 1);
    EXPECT_STREQ(rule.VPATTERN[0], "DATE");
    // A freshly loaded rule has no found text until the extraction sets one.
    EXPECT_EQ(rule.foundText, nullptr);
    const _ElementConfig& address = aadhaar_map.KEYS[4].ELEMENTS[0];
    EXPECT_EQ(address.MULTILINE, 1);
    ASSERT_EQ(address.STOP_CRITERIACount, 1);
    EXPECT_STREQ(address.STOP_CRITERIA[0], "PINCODE");
    EXPECT_STREQ(s.extractionMappings[2].KEYS[0].ELEMENTS[0].FILT_FUNC,
                 "SUBSTRING(INDEXOF(DL NO),ADD(INDEXOF(DL NO),21))");

    // The extraction keeps its own copy of a found key text until release.
    element_set_found_text(&s.extractionMappings[1].KEYS[1].ELEMENTS[0], "NAME");
    EXPECT_STREQ(element_found_text(&s.extractionMappings[1].KEYS[1].ELEMENTS[0]), "NAME");

    // Release order of the bridge: the first call frees all three files.
    EXPECT_EQ(free_entity_config(&s.entities), 0);
    // The other two release calls find nothing left and still return 0.
    EXPECT_EQ(free_document_config(&s.docConfigs), 0);
    EXPECT_EQ(free_extractor_config(&s.extractionMappings), 0);
  }
  // The arenas are gone, so the global fields are reset to keep them from pointing into freed
  // memory.
  s.docConfigs = nullptr;
  s.docConfigCount = 0;
  s.entities = nullptr;
  s.entityCount = 0;
  s.extractionMappings = nullptr;
  s.extractionMappingCount = 0;
}

// Works on a local output through a minimal extractor file of one mapping, one key and one rule.
TEST_F(ConfigTest, FoundTextCopiesAreReplacedAndCleared) {
  Output<DocumentMapping> out;
  ASSERT_EQ(parse_extractor_config(
                &out, "{CONFIG:[{NAME:\"A\",KEYS:[{ELEMENTS:[{ITYPE:\"TEXT\"}]}]}]}", "../"),
            0);
  _ElementConfig* rule = &out.list[0].KEYS[0].ELEMENTS[0];
  // No found text reads as "", not null.
  EXPECT_STREQ(element_found_text(rule), "");
  element_set_found_text(rule, "FIRST");
  element_set_found_text(rule, "SECOND");
  // Setting a text again replaces the earlier copy.
  EXPECT_STREQ(element_found_text(rule), "SECOND");
  element_set_found_text(rule, "");
  // Setting "" stores null rather than an empty copy.
  EXPECT_EQ(rule->foundText, nullptr);
  element_set_found_text(rule, "THIRD");  // released with the arenas
  // A null rule also reads as "".
  EXPECT_STREQ(element_found_text(nullptr), "");
}

// --- root member ----------------------------------------------------------

struct RootCase {
  const char* text;
  int result;
  // Number of records expected in the output after the call, even when the call fails.
  int32_t count;
};

// Lets gtest name each case by its JSON text.
void PrintTo(const RootCase& c, std::ostream* os) { veltrio_test::printLiteral(c.text, os); }

class RootMemberTest : public ConfigTest, public ::testing::WithParamInterface<RootCase> {};

// A zero count must always come with a null list.
TEST_P(RootMemberTest, DocumentRoot) {
  Output<_DocumentConfiguration> out;
  EXPECT_EQ(parse_document_config(&out, GetParam().text, "../"), GetParam().result);
  EXPECT_EQ(out.count, GetParam().count);
  if (out.count == 0) {
    EXPECT_EQ(out.list, nullptr);
  }
}

// Undeclared root members such as Version are skipped, while a root without DocConfigurations
// fails. A null, boolean or number list gives zero records and succeeds, and so does [null].
// However, a null after an object, an element that is not an object, and an object or text in
// place of the list all fail. A non-object root, malformed JSON or empty text also fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootMemberTest,
    ::testing::Values(
        RootCase{"{\"DocConfigurations\": []}", 0, 0}, RootCase{"{\"Other\": 1}", 22, 0},
        RootCase{"{\"DocConfigurations\": [], \"Version\": 2}", 0, 0},
        RootCase{"{Version: 2, DocConfigurations: [{DocName: \"A\"}]}", 0, 1},
        RootCase{"{\"docconfigurations\": []}", 22, 0},  // names are case-sensitive
        RootCase{"{\"DocConfigurations\": null}", 0, 0},
        RootCase{"{\"DocConfigurations\": true}", 0, 0},
        RootCase{"{\"DocConfigurations\": 7}", 0, 0},
        RootCase{"{\"DocConfigurations\": [null]}", 0, 0},
        RootCase{"{\"DocConfigurations\": [{}, null]}", 22, 0},
        RootCase{"{\"DocConfigurations\": [5]}", 22, 0},
        // Neither an object nor a text can stand for the list.
        RootCase{"{\"DocConfigurations\": {\"DocName\": \"A\"}}", 22, 0},
        RootCase{"{\"DocConfigurations\": {}}", 22, 0},
        RootCase{"{\"DocConfigurations\": \"DocName\"}", 22, 0},
        // A later occurrence replaces the earlier output.
        RootCase{"{DocConfigurations: [{DocName: \"A\"}], DocConfigurations: [{}, {}]}", 0, 2},
        // An empty list after a failed occurrence does not hide the failure.
        RootCase{"{DocConfigurations: [{DocName: 5}], DocConfigurations: []}", 22, 1},
        RootCase{"[{\"DocConfigurations\": []}]", 22, 0},
        RootCase{"{\"DocConfigurations\": [}", 22, 0}, RootCase{"", 22, 0}));

// Each loader returns 22 when either the text or the output pointer is null.
TEST_F(ConfigTest, NullArgumentsAreRefused) {
  Output<_DocumentConfiguration> out;
  const LoaderFn loaders[] = {parse_document_config, parse_entity_config, parse_extractor_config};
  for (LoaderFn load : loaders) {
    EXPECT_EQ(load(&out, nullptr, "../"), 22);
    EXPECT_EQ(load(nullptr, "{}", "../"), 22);
  }
}

// Only the entity loader prints the parse error position to stdout. The other two fail silently
// with the same result.
TEST_F(ConfigTest, ParseErrorIsPrintedOnlyForTheEntityFile) {
  Output<_Entity> entities;
  testing::internal::CaptureStdout();
  EXPECT_EQ(parse_entity_config(&entities, "#", "../"), 22);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "parse_config error parsing json at row 0 col 0");

  Output<_DocumentConfiguration> docs;
  Output<DocumentMapping> maps;
  testing::internal::CaptureStdout();
  EXPECT_EQ(parse_document_config(&docs, "#", "../"), 22);
  EXPECT_EQ(parse_extractor_config(&maps, "#", "../"), 22);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A file whose root member belongs to another loader fails. The count is then written only by the
// successful call.
TEST_F(ConfigTest, EachFileReadsOnlyItsOwnRoot) {
  Output<_Entity> entities;
  EXPECT_EQ(parse_entity_config(&entities, "{\"DocConfigurations\": []}", "../"), 22);
  EXPECT_EQ(parse_entity_config(&entities, "{\"Entities\": [{Name: \"X\"}]}", "../"), 0);
  EXPECT_EQ(entities.count, 1);
  Output<DocumentMapping> maps;
  EXPECT_EQ(parse_extractor_config(&maps, "{\"Entities\": []}", "../"), 22);
  EXPECT_EQ(parse_extractor_config(&maps, "{\"CONFIG\": [{NAME: \"X\"}]}", "../"), 0);
  EXPECT_EQ(maps.count, 1);
}

// --- members of the records -----------------------------------------------

struct MemberCase {
  LoaderFn load;
  const char* text;
  // 0 when the record should load, 22 when it should be rejected.
  int result;
};

void PrintTo(const MemberCase& c, std::ostream* os) { veltrio_test::printLiteral(c.text, os); }

class MemberFormTest : public ConfigTest, public ::testing::WithParamInterface<MemberCase> {};

// Any output type will do, since only the return value is checked.
TEST_P(MemberFormTest, Result) {
  Output<char> out;  // only the result matters here
  EXPECT_EQ(GetParam().load(&out, GetParam().text, "../"), GetParam().result) << GetParam().text;
}

// The six macros wrap a record text in the root list of one loader and fix the expected result: 0
// for the plain names, 22 for the _BAD ones.
#define DOC(x) \
  MemberCase { parse_document_config, "{DocConfigurations: [" x "]}", 0 }
#define DOC_BAD(x) \
  MemberCase { parse_document_config, "{DocConfigurations: [" x "]}", 22 }
#define ENT(x) \
  MemberCase { parse_entity_config, "{Entities: [" x "]}", 0 }
#define ENT_BAD(x) \
  MemberCase { parse_entity_config, "{Entities: [" x "]}", 22 }
#define EXT(x) \
  MemberCase { parse_extractor_config, "{CONFIG: [" x "]}", 0 }
#define EXT_BAD(x) \
  MemberCase { parse_extractor_config, "{CONFIG: [" x "]}", 22 }
// SUB places the text as one sub-form of a document. RULE places it as one rule in one key of a
// mapping.
#define SUB(x) "{FormTypes: [" x "]}"
#define RULE(x) "{KEYS: [{ELEMENTS: [" x "]}]}"

// Unknown members are skipped at every level, whatever their type. At the document level, empty
// IDENTIFICATION, PATTERNS, DATAELEMENTS or FormTypes lists are rejected, but a sub-form accepts
// empty IDENTIFICATION, PATTERNS and TABLEMARKERS. KEYVALMARKERS and a marker's Key must not be
// empty, a repeated member fails, and a plain text given as an array or a number fails.
INSTANTIATE_TEST_SUITE_P(
    Document, MemberFormTest,
    ::testing::Values(
        DOC("{DocName: \"A\", Comment: \"skipped\", Extra: [1, {x: 2}]}"),
        DOC_BAD("{IDENTIFICATION: []}"), DOC_BAD("{PATTERNS: []}"),
        DOC_BAD("{IDENTIFICATION: \"A\"}"),  // must be an array
        DOC_BAD("{IDENTIFICATION: [\"A\", 5]}"), DOC_BAD("{DocName: \"A\", DocName: \"B\"}"),
        DOC_BAD("{DocName: [\"A\"]}"),  // plain texts never take arrays
        DOC_BAD("{DEFAULTSUBTYPE: []}"), DOC_BAD("{FORMType: [\"TABULAR\", \"X\"]}"),
        DOC_BAD("{DocName: 5}"), DOC_BAD("{DATAELEMENTS: []}"), DOC_BAD("{FormTypes: []}"),
        DOC_BAD("{FormTypes: {NAME: \"F\"}}"), DOC_BAD("{DATAELEMENTS: [{DataElement: [\"X\"]}]}"),
        DOC(SUB("{NAME: \"F\", IDENTIFICATION: [], PATTERNS: [], TABLEMARKERS: [], Note: 1}")),
        DOC(SUB("{KEYVALMARKERS: [{Key: [\"K\"], Comment: true}]}")),
        DOC_BAD(SUB("{NAME: [\"F\"]}")), DOC_BAD(SUB("{KEYVALMARKERS: []}")),
        DOC_BAD(SUB("{KEYVALMARKERS: [{Key: []}]}")),
        DOC_BAD(SUB("{KEYVALMARKERS: [{Dir: [\"R\"]}]}")),
        DOC_BAD(SUB("{KEYVALMARKERS: [{AREA: 5}]}"))));

// WordCheck must be a JSON boolean, so 1 fails. MinLength must be an integer, so 3.0, "3" and [3]
// fail. Every list member rejects an empty list, and each plain text rejects an array.
INSTANTIATE_TEST_SUITE_P(
    Entity, MemberFormTest,
    ::testing::Values(ENT("{Name: \"A\", WordCheck: true, MinLength: 3, Comment: \"x\"}"),
                      ENT_BAD("{WordCheck: 1}"), ENT_BAD("{MinLength: 3.0}"),
                      ENT_BAD("{MinLength: \"3\"}"), ENT_BAD("{MinLength: [3]}"),
                      ENT_BAD("{WordCheck: [true]}"), ENT_BAD("{MinLength: []}"),
                      ENT_BAD("{Validation: []}"), ENT_BAD("{Pattern: []}"), ENT_BAD("{Type: []}"),
                      ENT_BAD("{Name: [\"A\"]}"), ENT_BAD("{USAGE: [\"IDENTIFICATION\"]}"),
                      ENT_BAD("{Confidence: [\"HIGH\"]}")));

// Unlike the document and entity files, the extractor file accepts empty KEYS, ELEMENTS and
// SUPPORTED_SUBFORMAT lists, but ITYPE: [] still fails. Scalars given as arrays fail, FILT_TXT
// must be a boolean, MULTILINE cannot be a text, a list entry cannot itself be a list, and
// ELEMENTS cannot be an object.
INSTANTIATE_TEST_SUITE_P(
    Extraction, MemberFormTest,
    ::testing::Values(EXT("{NAME: \"A\", KEYS: [], Comment: 1}"),
                      EXT("{KEYS: [{NAME: \"K\", ELEMENTS: [], SUPPORTED_SUBFORMAT: []}]}"),
                      EXT(RULE("{ITYPE: \"TEXT\", FILT_FUNC: \"ADD(1,2)\", Comment: {}}")),
                      EXT_BAD("{NAME: [\"A\"]}"), EXT_BAD("{KEYS: [{NAME: [\"K\"]}]}"),
                      EXT_BAD(RULE("{ITYPE: [\"TEXT\"]}")), EXT_BAD(RULE("{STYPE: [\"INLINE\"]}")),
                      EXT_BAD(RULE("{VALUE: [\"DOB\"]}")), EXT_BAD(RULE("{MOVEMENT: [\"1D\"]}")),
                      EXT_BAD(RULE("{FILT_FUNC: [\"ADD(1,2)\"]}")), EXT_BAD(RULE("{FILT_TXT: 1}")),
                      EXT_BAD(RULE("{FILT_VPATTERN: [false]}")), EXT_BAD(RULE("{ITYPE: []}")),
                      EXT_BAD(RULE("{MULTILINE: \"true\"}")),
                      EXT_BAD(RULE("{VPATTERN: [\"A\", [\"B\"]]}")),
                      EXT_BAD("{KEYS: [{ELEMENTS: {}}]}")));

TEST_F(ConfigTest, ListBoundsAreHundredEntries) {
  // Builds "P0","P1",… with a comma before every entry but the first.
  auto list_of = [](int n) {
    std::string items;
    for (int i = 0; i < n; ++i) items += (i ? ",\"P" : "\"P") + std::to_string(i) + "\"";
    return "{DocConfigurations: [{IDENTIFICATION: [" + items + "]}]}";
  };
  Output<_DocumentConfiguration> out;
  EXPECT_EQ(parse_document_config(&out, list_of(100).c_str(), "../"), 0);
  EXPECT_EQ(out.list[0].IDENTIFICATIONCount, 100);
  // One entry past the bound fails the whole file.
  EXPECT_EQ(parse_document_config(&out, list_of(101).c_str(), "../"), 22);
}

// A null entry in a text list reads as "" in document and extractor lists and in the entity Type
// list. The entity Pattern list keeps it as null instead. A plain text member given as null is
// left unset.
TEST_F(ConfigTest, NullInTextListsReadsAsEmptyText) {
  Output<_DocumentConfiguration> docs;
  ASSERT_EQ(parse_document_config(
                &docs,
                "{DocConfigurations: [{IDENTIFICATION: [null, \"PAN\"], FormTypes: [{"
                "IDENTIFICATION: [null], KEYVALMARKERS: [{Key: [\"K\", null]}], TABLEMARKERS: "
                "[null]}]}]}",
                "../"),
            0);
  const _DocumentConfiguration& doc = docs.list[0];
  ASSERT_EQ(doc.IDENTIFICATIONCount, 2);
  EXPECT_EQ(text_at(doc.IDENTIFICATION, 0), "");
  EXPECT_EQ(text_at(doc.IDENTIFICATION, 1), "PAN");
  EXPECT_EQ(text_at(doc.FormTypes[0].IDENTIFICATION, 0), "");
  EXPECT_EQ(text_at(doc.FormTypes[0].KEYVALMARKERS[0].Key, 1), "");
  EXPECT_EQ(text_at(doc.FormTypes[0].TABLEMARKERS, 0), "");
  EXPECT_EQ(doc.DocName, nullptr);  // a plain text given as null stays absent

  Output<_Entity> entities;
  ASSERT_EQ(
      parse_entity_config(
          &entities, "{Entities: [{Pattern: [null, \"\\\\d\"], Type: [\"ALPHA\", null]}]}", "../"),
      0);
  ASSERT_EQ(entities.list[0].PatternCount, 2);
  EXPECT_EQ(entities.list[0].Pattern[0], nullptr);  // stays without a pattern
  EXPECT_EQ(text_at(entities.list[0].Pattern, 1), "\\d");
  EXPECT_EQ(text_at(entities.list[0].Type, 1), "");

  Output<DocumentMapping> maps;
  ASSERT_EQ(parse_extractor_config(
                &maps,
                "{CONFIG: [{KEYS: [{SUPPORTED_SUBFORMAT: [null, \"FRONT\"], ELEMENTS: [{"
                "VPATTERN: [null], STOP_CRITERIA: [\"PINCODE\", null]}]}]}]}",
                "../"),
            0);
  const KeyElements& key = maps.list[0].KEYS[0];
  EXPECT_EQ(text_at(key.SUPPORTED_SUBFORMAT, 0), "");
  EXPECT_EQ(text_at(key.SUPPORTED_SUBFORMAT, 1), "FRONT");
  EXPECT_EQ(text_at(key.ELEMENTS[0].VPATTERN, 0), "");
  EXPECT_EQ(text_at(key.ELEMENTS[0].STOP_CRITERIA, 1), "");
}

// For SUPPORTED_SUBFORMAT and VPATTERN, a single string is accepted in place of a list. A key that
// omits ELEMENTS keeps a null list.
TEST_F(ConfigTest, TextOrListMembers) {
  Output<DocumentMapping> maps;
  ASSERT_EQ(parse_extractor_config(
                &maps,
                "{CONFIG: [{KEYS: [{SUPPORTED_SUBFORMAT: \"FRONT\", ELEMENTS: [{VPATTERN: "
                "\"DATE\", STOP_CRITERIA: [\"PINCODE\", \"YEAR\"]}]}, {SUPPORTED_SUBFORMAT: "
                "[\"FRONT\", \"BACK\"]}]}]}",
                "../"),
            0);
  const KeyElements& single = maps.list[0].KEYS[0];
  // A single string lands in the list field as a plain text with no entries.
  EXPECT_EQ(single.SUPPORTED_SUBFORMATCount, 0);
  // The list pointer actually holds the text itself, so it is read through a cast.
  EXPECT_STREQ(reinterpret_cast<const char*>(single.SUPPORTED_SUBFORMAT), "FRONT");
  EXPECT_EQ(single.ELEMENTS[0].VPATTERNCount, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(single.ELEMENTS[0].VPATTERN), "DATE");
  ASSERT_EQ(single.ELEMENTS[0].STOP_CRITERIACount, 2);
  EXPECT_STREQ(single.ELEMENTS[0].STOP_CRITERIA[1], "YEAR");
  const KeyElements& listed = maps.list[0].KEYS[1];
  ASSERT_EQ(listed.SUPPORTED_SUBFORMATCount, 2);
  EXPECT_STREQ(listed.SUPPORTED_SUBFORMAT[1], "BACK");
  EXPECT_EQ(listed.ELEMENTS, nullptr);
}

// The second document fails on its empty PATTERNS list. Both records and the count stay in the
// output even though the call returns 22.
TEST_F(ConfigTest, FailedFileKeepsWhatWasRead) {
  Output<_DocumentConfiguration> out;
  EXPECT_EQ(
      parse_document_config(
          &out, "{DocConfigurations: [{DocName: \"A\"}, {DocName: \"B\", PATTERNS: []}]}", "../"),
      22);
  ASSERT_EQ(out.count, 2);
  EXPECT_STREQ(out.list[0].DocName, "A");
  EXPECT_STREQ(out.list[1].DocName, "B");
}

// --- release --------------------------------------------------------------

TEST_F(ConfigTest, FirstReleaseFreesEveryFile) {
  Output<_DocumentConfiguration> docs;
  Output<_Entity> entities;
  // Two files are loaded into separate outputs before any release.
  ASSERT_EQ(parse_document_config(&docs, "{DocConfigurations: [{DocName: \"A\"}]}", "../"), 0);
  ASSERT_EQ(parse_entity_config(&entities, "{Entities: [{Name: \"E\"}]}", "../"), 0);
  // This single call frees the entity arena as well.
  EXPECT_EQ(free_document_config(&docs), 0);
  EXPECT_EQ(free_entity_config(&entities), 0);  // finds nothing left
  // Releasing with nothing loaded, or with a null output, still returns 0.
  EXPECT_EQ(free_extractor_config(nullptr), 0);
  // The next load starts fresh arenas.
  ASSERT_EQ(parse_entity_config(&entities, "{Entities: [{Name: \"F\"}]}", "../"), 0);
  // The new record proves that loading after a full release works on new arenas.
  EXPECT_STREQ(entities.list[0].Name, "F");
}

// --- root scan and lookup -------------------------------------------------

std::vector<std::string> messages;

// Logger callback that formats each message into a 512-byte buffer, so longer messages are cut
// short, and appends it to messages.
void collect(config_parser_logger*, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  messages.emplace_back(line);
}

class RootScanTest : public ::testing::Test {
 protected:
  // Builds by hand the parser context that parse_document_config would otherwise set up: two
  // memory caches, the collecting logger, the base path, the document descriptor set, and
  // permission for undeclared members.
  void SetUp() override {
    messages.clear();
    ctx_.string_mem = mem_cache_create(1024, 512, 0);
    ctx_.other_mem = mem_cache_create(1024, 512, 16);
    ctx_.logger = &logger_;
    ctx_.base_path = "../";
    ctx_.parsers = config_parser_set_for_document;
    ctx_.num_parsers = num_config_parser_set_for_document;
    ctx_.allow_undeclared_members = 1;
    json_ctx_functions(&json_ctx);
  }
  void TearDown() override {
    mem_cache_free(ctx_.string_mem);
    mem_cache_free(ctx_.other_mem);
  }
  // Parses the text, scans it against config_elements1 as the only root and frees the tree,
  // returning the scan result.
  int scan(const char* text) {
    _jsonvalue* tree = parse_json_string(&json_ctx, text, nullptr, nullptr);
    const int rc = process_config_members(&ctx_, tree, &out_, &config_elements1, 1);
    json_free_value(&json_ctx, tree);
    return rc;
  }

  config_parser_logger logger_{collect, nullptr};
  _config_parser_context ctx_{};
  Output<_DocumentConfiguration> out_;
};

TEST_F(RootScanTest, ReportsThroughTheLogger) {
  EXPECT_EQ(scan("[]"), 22);
  EXPECT_EQ(scan("{Version: 1}"), 22);
  EXPECT_EQ(scan("{DocConfigurations: \"x\"}"), 22);
  EXPECT_EQ(scan("{DocConfigurations: [{DocName: \"A\"}]}"), 0);
  EXPECT_STREQ(out_.list[0].DocName, "A");
  // The second scan logs two messages, one for the undeclared Version member and one for the
  // missing DocConfigurations, so three failing scans give four lines.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "process_config_members value is not an object",
                          "process_config_members Version unknown element",
                          "process_config_members DocConfigurations not in json",
                          "process_config_members DocConfigurations must be an array"}));
}

// The lookup returns the first entry with the exact name: config_elements at index 1, not its
// repeat at index 3. It only searches the given count, matches case-sensitively, and returns null
// for a null name.
TEST(RootLookup, FindsTheFirstExactName) {
  const _config_root_element roots[] = {config_elements1, config_elements,
                                        ExtractorMapping_elements, config_elements};
  EXPECT_EQ(find_root_config_element("Entities", roots, 4), &roots[1]);
  EXPECT_EQ(find_root_config_element("CONFIG", roots, 4), &roots[2]);
  EXPECT_EQ(find_root_config_element("CONFIG", roots, 2), nullptr);
  EXPECT_EQ(find_root_config_element("entities", roots, 4), nullptr);
  EXPECT_EQ(find_root_config_element(nullptr, roots, 4), nullptr);
  EXPECT_EQ(config_elements.kind, 0);
  EXPECT_EQ(config_elements1.kind, 1);
  EXPECT_STREQ(ExtractorMapping_elements.record_kind, "CONFIG");
}

TEST(DescriptorSets, NameTheRecordKinds) {
  // Collects the name of each descriptor in a set, in order.
  auto names = [](const config_parser* const* set, int32_t n) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) out.emplace_back(set[i]->name);
    return out;
  };
  EXPECT_EQ(names(config_parser_set_for_document, num_config_parser_set_for_document),
            (std::vector<std::string>{"DocConfigurations", "KEYVALMARKERS", "FormTypes",
                                      "DATAELEMENTS", "Document"}));
  EXPECT_EQ(names(config_parser_set, num_config_parser_set),
            (std::vector<std::string>{"Entities"}));
  EXPECT_EQ(names(config_parser_set_for_ExtractorMAP, num_config_parser_set_for_ExtractorMAP),
            (std::vector<std::string>{"CONFIG", "KEYS", "ELEMENTS"}));
}

}  // namespace
}  // namespace veltrio
