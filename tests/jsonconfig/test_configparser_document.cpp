// A descriptor table of the engine's document configuration shape, reading
// relaxed-dialect texts end to end through the parser.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "configparser_fixture.h"
#include "jsonconfig/configparser.h"
#include "jsonconfig/jsonparser.h"

using namespace cfgtest;

namespace {

// One entry of a document's DATAELEMENTS list. Each char* holds its member's text or stays null
// when the member is absent.
struct DataElementRec {
  char* data_element;
  char* data_type;
  char* pattern;
};

struct MarkerRec {
  char* name;
  // A listed member arrives as a pointer to an array, plus its length at the paired count field.
  char** key;
  int32_t key_count;
  char* dir;
  char* area;
  char* data_element;
};

// Every list here is a pointer/count pair; markers points to whole MarkerRec records, not pointers
// to them.
struct SubFormRec {
  char* name;
  char** identification;
  int32_t identification_count;
  char** patterns;
  int32_t pattern_count;
  MarkerRec* markers;
  int32_t marker_count;
  char** table_markers;
  int32_t table_marker_count;
};

// The record built for each entry of DocConfigurations, holding texts, text lists and two lists of
// nested records.
struct DocRec {
  char* doc_name;
  char* default_subtype;
  char* form_type;
  char** identification;
  int32_t identification_count;
  char** patterns;
  int32_t pattern_count;
  DataElementRec* data_elements;
  int32_t data_element_count;
  SubFormRec* form_types;
  int32_t form_type_count;
};

// A single text member with bounds 1 and 100 and no count field. Giving it an array is refused, as
// the DocName case in InvalidFilesFail shows.
#define TEXT(key, rec, f) \
  {key, offsetof(rec, f), 0, CONFIG_CTYPE_TEXT, 0, 0x0010, 1, 100, nullptr, nullptr, nullptr}
// A text list: the third field is the offset of its count, and lo is the shortest length accepted.
// With lo 1, [] is rejected; with lo 0, [] leaves the pointer null and the count 0.
#define TEXTS(key, rec, f, n, lo)                                                          \
  {key, offsetof(rec, f), offsetof(rec, n), CONFIG_CTYPE_TEXT, 0, 0x1010, lo, 100, nullptr, \
   nullptr, nullptr}
// A list of nested records. kind is the name of the config_parser used for each entry, looked up
// among the parsers handed to the fixture.
#define RECORDS(key, rec, f, n, lo, kind)                                                    \
  {key, offsetof(rec, f), offsetof(rec, n), CONFIG_CTYPE_OBJECT, 0, 0x1020, lo, 100, kind, \
   nullptr, nullptr}

// Keys are matched case-sensitively, so these mixed spellings must match the member names in the
// text exactly.
const config_parser_element kDocElements[] = {
    TEXT("DocName", DocRec, doc_name),
    TEXT("DEFAULTSUBTYPE", DocRec, default_subtype),
    TEXT("FORMType", DocRec, form_type),
    TEXTS("IDENTIFICATION", DocRec, identification, identification_count, 1),
    TEXTS("PATTERNS", DocRec, patterns, pattern_count, 1),
    RECORDS("DATAELEMENTS", DocRec, data_elements, data_element_count, 1, "DATAELEMENTS"),
    RECORDS("FormTypes", DocRec, form_types, form_type_count, 1, "FormTypes"),
};
// IDENTIFICATION, PATTERNS and TABLEMARKERS accept an empty list here, unlike at document level.
// KEYVALMARKERS still needs at least one marker.
const config_parser_element kSubFormElements[] = {
    TEXT("NAME", SubFormRec, name),
    TEXTS("IDENTIFICATION", SubFormRec, identification, identification_count, 0),
    TEXTS("PATTERNS", SubFormRec, patterns, pattern_count, 0),
    RECORDS("KEYVALMARKERS", SubFormRec, markers, marker_count, 1, "KEYVALMARKERS"),
    TEXTS("TABLEMARKERS", SubFormRec, table_markers, table_marker_count, 0),
};
// Only Key is a list. A marker without Name, Dir, AREA or DataElement leaves those pointers null.
const config_parser_element kMarkerElements[] = {
    TEXT("Name", MarkerRec, name),
    TEXTS("Key", MarkerRec, key, key_count, 1),
    TEXT("Dir", MarkerRec, dir),
    TEXT("AREA", MarkerRec, area),
    TEXT("DataElement", MarkerRec, data_element),
};
const config_parser_element kDataElementElements[] = {
    TEXT("DataElement", DataElementRec, data_element),
    TEXT("DataType", DataElementRec, data_type),
    TEXT("Pattern", DataElementRec, pattern),
};

// Derives the element count from the array size, so a parser and its table cannot disagree.
#define KIND(name, rec, elements) \
  {name, sizeof(rec), sizeof(elements) / sizeof(elements[0]), elements, nullptr, nullptr}
const config_parser kDocKind = KIND("DocConfigurations", DocRec, kDocElements);
const config_parser kMarkerKind = KIND("KEYVALMARKERS", MarkerRec, kMarkerElements);
const config_parser kSubFormKind = KIND("FormTypes", SubFormRec, kSubFormElements);
const config_parser kDataElementKind = KIND("DATAELEMENTS", DataElementRec, kDataElementElements);
// Registered with the same table under a name that no element gives as its kind.
const config_parser kUnusedDocKind = KIND("Document", DocRec, kDocElements);

// Uses the relaxed dialect: block and line comments, bare and quoted member names, and adjacent
// string literals joined into one ("PERMANENT ACCOUNT" " NUMBER" reads as "PERMANENT ACCOUNT
// NUMBER").
const char kSample[] = R"(
/* Document kinds known to the classifier. */
{
  Version: 2,
  DocConfigurations: [
    {
      DocName: "PAN",
      DEFAULTSUBTYPE: "PAN_FRONT",
      FORMType: "TABULAR",          // takes part in classification
      IDENTIFICATION: ["INCOME TAX DEPARTMENT", "PERMANENT ACCOUNT" " NUMBER"],
      PATTERNS: ["PAN_NUMBER"],
      DATAELEMENTS: [
        { DataElement: "PAN", DataType: "TEXT", Pattern: "[A-Z]{5}[0-9]{4}[A-Z]" }
      ],
      FormTypes: [
        {
          NAME: "PAN_FRONT",
          IDENTIFICATION: [],
          PATTERNS: ["PAN_NUMBER", "DATE"],
          KEYVALMARKERS: [
            { Name: "n1", Key: ["NAME", "FATHER'S NAME"], Dir: "D", AREA: "FULL", DataElement: "NAME" },
            { Key: ["DATE OF BIRTH"], Dir: "R" }
          ],
          TABLEMARKERS: ["TOTAL"],
          Comment: "members without a descriptor are skipped"
        }
      ]
    },
    {
      "DocName": "VOTER_ID",
      "FORMType": "unstructured",
      "IDENTIFICATION": ["ELECTION COMMISSION"],
      "FormTypes": [ { "NAME": "FRONT", "KEYVALMARKERS": [ { "Key": ["ELECTOR"] } ] } ]
    }
  ]
}
)";

struct DocumentConfigTest : ReaderFixture {
  DocumentConfigTest() {
    use({&kDocKind, &kMarkerKind, &kSubFormKind, &kDataElementKind, &kUnusedDocKind}, "../");
    // Lets members that have no descriptor, such as Comment inside FormTypes, be skipped instead
    // of refused.
    ctx.allow_undeclared_members = 1;
  }

  // Parses the text and reads its "DocConfigurations" list.
  int load(const char* text, DocRec** docs, int32_t* count) {
    // The parser writes the error position here; -1 marks them as not yet written.
    int row = -1, col = -1;
    _jsonvalue* tree = parse_json_string(&json_ctx, text, &row, &col);
    if (tree == nullptr) {
      ADD_FAILURE() << "parse error at " << row << ":" << col;
      return -1;
    }
    // Only DocConfigurations is read, so other top-level members such as Version are never
    // examined.
    json_member* root = json_object_namedmember(tree, "DocConfigurations");
    // Stays -1 when the text has no DocConfigurations member.
    int rc = -1;
    if (root != nullptr) {
      void* list = nullptr;
      rc = parse_json_array_config(&ctx, "DocConfigurations", root->value, &list, count);
      *docs = static_cast<DocRec*>(list);
    }
    // The tree is freed before the records are checked, so every text the tests read must live in
    // the reader's arenas, not in the tree.
    json_free_value(&json_ctx, tree);
    return rc;
  }
};

// Absent members read as null pointers and zero counts. Examples are VOTER_ID's DEFAULTSUBTYPE and
// PATTERNS, and the second marker's Name.
TEST_F(DocumentConfigTest, ReadsSampleConfiguration) {
  DocRec* docs = nullptr;
  int32_t count = 0;
  ASSERT_EQ(load(kSample, &docs, &count), 0) << log.all();
  EXPECT_TRUE(log.lines.empty()) << log.all();
  ASSERT_EQ(count, 2);

  const DocRec& pan = docs[0];
  EXPECT_STREQ(pan.doc_name, "PAN");
  EXPECT_STREQ(pan.default_subtype, "PAN_FRONT");
  EXPECT_STREQ(pan.form_type, "TABULAR");
  ASSERT_EQ(pan.identification_count, 2);
  EXPECT_STREQ(pan.identification[0], "INCOME TAX DEPARTMENT");
  EXPECT_STREQ(pan.identification[1], "PERMANENT ACCOUNT NUMBER");
  ASSERT_EQ(pan.pattern_count, 1);
  EXPECT_STREQ(pan.patterns[0], "PAN_NUMBER");
  ASSERT_EQ(pan.data_element_count, 1);
  EXPECT_STREQ(pan.data_elements[0].data_element, "PAN");
  EXPECT_STREQ(pan.data_elements[0].pattern, "[A-Z]{5}[0-9]{4}[A-Z]");
  ASSERT_EQ(pan.form_type_count, 1);

  const SubFormRec& front = pan.form_types[0];
  EXPECT_STREQ(front.name, "PAN_FRONT");
  EXPECT_EQ(front.identification, nullptr);  // [] with lower bound 0
  EXPECT_EQ(front.identification_count, 0);
  ASSERT_EQ(front.pattern_count, 2);
  EXPECT_STREQ(front.patterns[1], "DATE");
  ASSERT_EQ(front.table_marker_count, 1);
  EXPECT_STREQ(front.table_markers[0], "TOTAL");
  ASSERT_EQ(front.marker_count, 2);
  EXPECT_STREQ(front.markers[0].name, "n1");
  ASSERT_EQ(front.markers[0].key_count, 2);
  EXPECT_STREQ(front.markers[0].key[1], "FATHER'S NAME");
  EXPECT_STREQ(front.markers[0].dir, "D");
  EXPECT_STREQ(front.markers[0].area, "FULL");
  EXPECT_STREQ(front.markers[0].data_element, "NAME");
  EXPECT_EQ(front.markers[1].name, nullptr);
  EXPECT_STREQ(front.markers[1].dir, "R");

  const DocRec& voter = docs[1];
  EXPECT_STREQ(voter.doc_name, "VOTER_ID");
  EXPECT_EQ(voter.default_subtype, nullptr);
  EXPECT_EQ(voter.patterns, nullptr);
  EXPECT_EQ(voter.pattern_count, 0);
  ASSERT_EQ(voter.form_type_count, 1);
  EXPECT_STREQ(voter.form_types[0].markers[0].key[0], "ELECTOR");
  // A finished read leaves no base path set behind it.
  EXPECT_EQ(base_path_for_config, nullptr);
}

// Each text parses in the dialect but breaks a descriptor rule, and each read returns 22 with a
// report. The cases are: a list below its lower bound at document level and at form level, a
// repeated member, a list given to a single-text member, a number where text is expected, and a
// non-object list entry, counted from 1 (the 7 is element 2).
TEST_F(DocumentConfigTest, InvalidFilesFail) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({DocConfigurations: [{DocName: "A", IDENTIFICATION: []}]})",
       "parse_json_request request DocConfigurations member IDENTIFICATION array size 0 not "
       "within bounds min 1 max 100"},
      {R"({DocConfigurations: [{DocName: "A", FormTypes: [{NAME: "F", KEYVALMARKERS: []}]}]})",
       "parse_json_request request FormTypes member KEYVALMARKERS array size 0 not within bounds "
       "min 1 max 100"},
      {R"({DocConfigurations: [{DocName: "A", DocName: "B"}]})",
       "parse_json_request request DocConfigurations  member name DocName specified more than "
       "once"},
      {R"({DocConfigurations: [{DocName: ["A", "B"]}]})",
       "parse_json_request request DocConfigurations member DocName array given but the member "
       "has no count field"},
      {R"({DocConfigurations: [{DocName: "A", FormTypes: [{NAME: 5}]}]})",
       "request FormTypes member NAME json type number not allowed"},
      {R"({DocConfigurations: [{DocName: "A"}, 7]})",
       "parse_json_array_config request DocConfigurations 2 element is not an object"},
  };
  for (const Case& c : cases) {
    log.lines.clear();
    DocRec* docs = nullptr;
    int32_t count = 0;
    EXPECT_EQ(load(c.text, &docs, &count), 22) << c.text;
    EXPECT_TRUE(log.has(c.message)) << c.text << "\n got:\n" << log.all();
  }
}

}  // namespace
