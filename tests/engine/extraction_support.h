// Fixture for the extraction tests: entity and extraction configuration
// texts loaded into the process-wide structure, a page laid out on a grid
// of 100 x 20 cells, and an extraction object wired to both.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Classification.h"
#include "engine/CompiledExpressions.h"
#include "engine/DataExtraction.h"
#include "engine/DocConfiguration.h"
#include "engine/ImageMatrix.h"
#include "engine/PageStore.h"

namespace veltrio::testing {

// A few entities most tests can share.
inline const char* const kEntities = R"j({ Entities: [
  { Name: "DATE", Pattern: ["\\d{2}/\\d{2}/\\d{4}"], Type: ["NUMERIC_SPECIAL"], MinLength: 10,
    USAGE: "EXTRACTION", Confidence: "LOW" },
  { Name: "date", Pattern: ["NEVER USED"], Type: ["ALPHA"], USAGE: "EXTRACTION" },
  { Name: "PINCODE", Pattern: ["\\b\\d{6}\\b"], Type: ["NUMERIC"], MinLength: 6,
    USAGE: "EXTRACTION", Confidence: "MEDIUM" },
  { Name: "PAN_NUMBER", Pattern: ["[A-Z]{5}\\d{4}[A-Z]"], Type: ["ALPHA_NUMERIC"], MinLength: 10,
    USAGE: "IDENTIFICATION", Confidence: "HIGH" },
  { Name: "YEAR", Pattern: ["(19|20)(\\d{2})"], Type: ["NUMERIC"], MinLength: 2,
    USAGE: "EXTRACTION", Confidence: "LOW" },
  { Name: "LONGDATE", Pattern: ["\\d{2}/\\d{2}/\\d{4}"], Type: ["NUMERIC_SPECIAL"], MinLength: 11 },
  { Name: "SHORT", Pattern: ["\\d+"], Type: ["NUMERIC"], MinLength: 3 },
  { Name: "BROKEN", Pattern: ["(unclosed"], Type: ["ALPHA"], USAGE: "EXTRACTION" }
] })j";

struct Line {
  std::string text;
  double left, top, right, bottom;
};

class ExtractionTest : public ::testing::Test {
 protected:
  ~ExtractionTest() override {
    extraction.reset();
    grid.uninitialize();
    unload();
  }

  // Releases what load made.
  void unload() {
    _DocumentClassifierStructure* config = objDocumentClassifier;
    uninitialize_other_information(config);
    uninitialize_global_expression(config);
    uninitialize_entity_expression(config);
    free_entity_config(&config->entities);
    config->entities = nullptr;
    config->entityCount = 0;
    config->extractionMappings = nullptr;
    config->extractionMappingCount = 0;
  }

  // Loads the entity texts and an extraction configuration.
  void load(const char* extractionText, const char* entityText = kEntities) {
    unload();
    _DocumentClassifierStructure* config = objDocumentClassifier;
    ASSERT_EQ(parse_entity_config(&config->entities, entityText, "../"), 0);
    ASSERT_EQ(parse_extractor_config(&config->extractionMappings, extractionText, "../"), 0);
    initialize_entity_expression(config);
    initialize_global_expression(config);
    initailize_other_information(config);
  }

  // Loads one mapping "T" with one key "K" holding the given rules (JSON
  // objects, comma separated) and answers its first rule.
  _ElementConfig* loadRules(const std::string& rules) {
    const std::string text =
        "{ CONFIG: [ { NAME: \"T\", KEYS: [ { NAME: \"K\", ELEMENTS: [ " + rules + " ] } ] } ] }";
    load(text.c_str());
    return rule(0, 0, 0);
  }

  _ElementConfig* rule(int mapping, int key, int element) {
    _DocumentClassifierStructure* config = objDocumentClassifier;
    if (mapping >= config->extractionMappingCount) return nullptr;
    DocumentMapping& m = config->extractionMappings[mapping];
    if (key >= m.KEYSCount || element >= m.KEYS[key].ELEMENTSCount) return nullptr;
    return &m.KEYS[key].ELEMENTS[element];
  }

  // Page 1 of 1000 x 400 with the lines as given (already cleaned), laid
  // out on cells 100 wide and 20 high: column c spans c*100+1 to c*100+99,
  // row r spans r*20+1 to r*20+19.
  void layout(const std::vector<Line>& lines) {
    document.startNewPage(1, 1000, 400, 1);
    clsPageIdentifier* p = document.getPage(1);
    for (const Line& l : lines)
      p->addPageText(l.text.c_str(), l.left, l.top, l.right, l.bottom, "", "");
    document.completePage(1);
    p->averageWidth = 100;
    p->averageHeight = 20;
    ASSERT_EQ(grid.initialize(&document, 1), 0);
    extraction = std::make_unique<clsDataExtraction>();
    extraction->page = p;
    extraction->grid = &grid;
    extraction->result = &prediction;
  }

  // One line per row from row 1 down, each spanning columns 0 and 1.
  void column(const std::vector<std::string>& texts) {
    std::vector<Line> lines;
    double top = 20;
    for (const std::string& t : texts) {
      lines.push_back({t, 10, top, 150, top + 20});
      top += 20;
    }
    layout(lines);
  }

  clsTextDetails* line(size_t i) { return document.getPage(1)->elements.at(i); }

  clsDocIdentifier document{1};
  clsImageMatrix grid;
  PredictedDocumentResult prediction;
  std::unique_ptr<clsDataExtraction> extraction;
};

}  // namespace veltrio::testing
