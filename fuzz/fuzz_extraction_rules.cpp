// Extraction rules from an arbitrary extraction configuration, run over fixed
// classified pages: the text is loaded as the extraction configuration, next
// to the fixed sample entities, and every key of the predicted kind of each
// page is computed through the layout grid; then everything is released.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config_support.h"
#include "engine/CompiledExpressions.h"
#include "engine/DataExtraction.h"
#include "engine/DocConfiguration.h"
#include "engine/DocMarker.h"
#include "engine/ImageMatrix.h"
#include "engine/PageStore.h"
#include "fuzz_support.h"
#include "spelling/SpellChecker.h"

using namespace veltrio;

namespace {

// One text line of a sample page, with its box as left, top, right and bottom coordinates.
struct PageLine {
  const char* text;
  double left, top, right, bottom;
};

// Four fixed pages, each a list of lines; each page must be classified as one of the configured
// kinds at 181.
const std::vector<std::vector<PageLine>> kPages = {
    {
        {"INCOME TAX DEPARTMENT", 40, 20, 600, 60},
        {"GOVT. OF INDIA", 620, 20, 900, 60},
        {"Permanent Account Number Card", 40, 80, 700, 120},
        {"ABCPE1234F", 40, 130, 300, 170},
        {"Name", 40, 200, 200, 230},
        {"RAHUL KUMAR", 40, 235, 400, 270},
        {"Father's Name", 40, 300, 300, 330},
        {"SURESH KUMAR", 40, 335, 400, 370},
        {"Date of Birth", 40, 400, 300, 430},
        {"01/01/1990", 40, 435, 260, 470},
        {"Signature", 600, 600, 800, 640},
    },
    {
        {"GOVERNMENT OF INDIA", 100, 20, 700, 60},
        {"Priya Sharma", 200, 120, 600, 160},
        {"DOB: 12/05/1988", 200, 170, 600, 210},
        {"FEMALE", 200, 220, 500, 260},
        {"2345 6789 0123", 200, 400, 600, 450},
        {"MERA AADHAAR MERI PEHCHAN", 100, 500, 800, 540},
    },
    {
        {"UNIQUE IDENTIFICATION AUTHORITY OF INDIA", 50, 20, 800, 60},
        {"AADHAAR", 50, 62, 300, 90},
        {"Address:", 50, 100, 300, 140},
        {"12 MG ROAD, BANGALORE", 50, 150, 600, 190},
        {"KARNATAKA 560001", 50, 200, 600, 240},
        {"2345 6789 0123", 50, 300, 600, 340},
        {"help@uidai.gov.in", 50, 500, 600, 540},
    },
    {
        {"UNION OF INDIA DRIVING LICENCE", 20, 20, 600, 60},
        {"TRANSPORT DEPARTMENT", 20, 80, 600, 120},
        {"DL No MH12 20110012345", 20, 140, 700, 180},
        {"VALID TILL", 20, 200, 300, 240},
        {"31-12-2030", 320, 200, 600, 240},
        {"Date of Issue 01-01-2011", 20, 260, 300, 300},
    },
};

// The page's lines stay owned by document, and prediction keeps the page's classification for the
// later extraction runs.
struct ClassifiedPage {
  std::unique_ptr<clsDocIdentifier> document;
  std::unique_ptr<PredictedDocumentResult> prediction;
};

// The entity text is kept so that each input reloads the entities from the same text.
struct Fixture {
  std::string entityText;
  std::vector<ClassifiedPage> pages;
};

// Any file that cannot be read stops the process, since no input can run without the sample
// configuration.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::abort();
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample entity text must parse; its expressions and other information are built after
// parsing, and releaseAll undoes them in reverse order.
void loadEntities(_DocumentClassifierStructure* config, const std::string& text) {
  if (parse_entity_config(&config->entities, text.c_str(), "../") != 0) std::abort();
  initialize_entity_expression(config);
  initailize_other_information(config);
}

// Reverses loadEntities and frees the extraction records; the pointers and counts are then cleared
// so the shared configuration points at no freed memory and the next load starts from empty.
void releaseAll(_DocumentClassifierStructure* config) {
  uninitialize_other_information(config);
  uninitialize_entity_expression(config);
  free_extractor_config(&config->extractionMappings);  // all three share the arenas
  config->docConfigs = nullptr;
  config->docConfigCount = 0;
  config->entities = nullptr;
  config->entityCount = 0;
  config->extractionMappings = nullptr;
  config->extractionMappingCount = 0;
}

// Classifies the pages once with the sample configuration; the predictions
// keep only texts and the pages' own lines, so the records can go after.
Fixture& fixture() {
  // Built on the first call only and kept for the life of the process.
  static Fixture* f = [] {
    auto* made = new Fixture;
    const std::string dir = VELTRIO_FUZZ_DATA_DIR;
    made->entityText = readFile(dir + "/Conf_Entity.json");
    const std::string docText = readFile(dir + "/DocConfig.json");

    // The process-wide classifier configuration, also used by each input run.
    _DocumentClassifierStructure* config = objDocumentClassifier;
    if (parse_document_config(&config->docConfigs, docText.c_str(), "../") != 0) std::abort();
    loadEntities(config, made->entityText);
    // Global expressions are set up for classification here only; the input runs rely on the
    // entity expressions alone.
    initialize_global_expression(config);
    // The spell checker is up only while the pages are classified and is shut down at 185.
    SpellCheckerInitialize(0, 0, 0);
    {
      // Scoped to this block, so the classifier is gone before the spell checker shuts down and
      // the records are released.
      clsDocMarker classifier("", config->entities, config->entityCount);
      for (int32_t i = 0; i < config->docConfigCount; ++i)
        classifier.addDocConfig(&config->docConfigs[i]);
      // Called only after every document configuration has been added.
      classifier.initializeForMatch(1);
      for (const auto& lines : kPages) {
        ClassifiedPage page;
        page.document = std::make_unique<clsDocIdentifier>(1);
        page.document->startNewPage(1, 1000, 700, 1);
        for (const PageLine& l : lines)
          page.document->addPageText(1, l.text, l.left, l.top, l.right, l.bottom, "", "");
        page.document->completePage(1);
        page.prediction = page.document->predictPage(1, &classifier);
        if (!page.prediction) std::abort();
        // Each page stands for one configured kind; the rules need it.
        if (page.prediction->documentName.empty()) std::abort();
        made->pages.push_back(std::move(page));
      }
    }
    SpellCheckerUnInitialize();
    // Only the texts and lines kept in the fixture survive this release.
    releaseAll(config);
    return made;
  }();
  return *f;
}

}  // namespace

// Builds the fixture before the first input, so a setup failure aborts at start-up rather than
// during an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fixture();
  return 0;
}

// Each input reloads the sample entities, loads the input text as the extraction configuration,
// runs extraction over every page when that succeeds, and releases everything afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = fixture();
  _DocumentClassifierStructure* config = objDocumentClassifier;
  loadEntities(config, f.entityText);

  const std::string text(reinterpret_cast<const char*>(data), size);
  // A parse error only skips extraction; the partly filled records are still released at 226.
  const int rc = parse_extractor_config(&config->extractionMappings, text.c_str(), "../");
  if (rc == 0) {
    fuzz::touchMappings(fuzz::LoadedList{config->extractionMappings,
                                         config->extractionMappingCount});
    for (ClassifiedPage& page : f.pages) {
      // A copy, so changes made during extraction never reach the stored prediction used by the
      // next inputs.
      PredictedDocumentResult prediction = *page.prediction;
      clsImageMatrix grid;
      // A fresh grid per page; when it fails to initialize, the page is skipped but uninitialize
      // still runs.
      if (grid.initialize(page.document.get(), 1) == 0) {
        clsDataExtraction extraction;
        const std::map<std::string, std::string> keys =
            extraction.exportData(page.document.get(), 1, &grid, &prediction);
        // Reads every value's size so that each returned text is touched.
        for (const auto& [key, value] : keys) (void)value.size();
      }
      grid.uninitialize();
      // The found key texts served this page only.
      for (int32_t m = 0; m < config->extractionMappingCount; ++m)
        for (int32_t k = 0; k < config->extractionMappings[m].KEYSCount; ++k)
          for (int32_t e = 0; e < config->extractionMappings[m].KEYS[k].ELEMENTSCount; ++e)
            FUZZ_CHECK(config->extractionMappings[m].KEYS[k].ELEMENTS[e].foundText == nullptr);
    }
  }
  // Runs whatever the parse result, so every input starts from empty configuration lists.
  releaseAll(config);
  return 0;
}
