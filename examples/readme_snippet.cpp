// The README's "Using the engine" example as a complete program: loads the
// three configuration files of a folder, runs one page of recognised lines
// through the engine and prints the result, checking every step.
//
//   readme_snippet [folder with DocConfig.json, Conf_Entity.json, ExtractionConfig.json]
#include <cstdio>
#include <memory>
#include <string>

#include "VeltrioSDK/VeltrioSDK.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  veltrio::IDocumentClassifier engine;
  void* config = engine.getDocConfigsFromFiles((folder + "/DocConfig.json").c_str(),
                                               (folder + "/Conf_Entity.json").c_str(),
                                               (folder + "/ExtractionConfig.json").c_str());
  if (!config) {  // the reason is on standard error
    std::fprintf(stderr, "the configuration files in %s could not be loaded\n", folder.c_str());
    return 1;
  }
  void* classifier = engine.InitClassification(config);
  if (!classifier) {
    std::fprintf(stderr, "the classifier could not be built\n");
    engine.UninitClassification(config);
    return 1;
  }

  void* page = engine.CreateNewDocument(1, 400, 260);  // page 1, size in points
  if (!page) {
    std::fprintf(stderr, "out of memory\n");
    engine.UninitClassification(config);
    return 1;
  }
  // One call per recognised line, in reading order: text, then its box
  // (left, top, right, bottom; origin top left, y downwards).
  struct Line {
    const char* text;
    double left, top, right, bottom;
  };
  const Line lines[] = {{"INCOME TAX DEPARTMENT", 20, 20, 260, 40},
                        {"Permanent Account Number Card", 20, 40, 300, 60},
                        {"ABCPE1234F", 20, 60, 140, 80},
                        {"Name", 20, 80, 80, 100},
                        {"RAVI KUMAR", 20, 100, 140, 120}};
  for (const Line& l : lines) {
    const int status =
        engine.AddTextToDocument(page, l.text, l.left, l.top, l.right, l.bottom, "", "");
    if (status != 0) std::fprintf(stderr, "line \"%s\" not added (%d)\n", l.text, status);
  }

  // Null when the engine predicted nothing at all.
  std::shared_ptr<veltrio::ResultDocument> r = engine.Predict(page, classifier);
  if (r) {
    // confidence: "1" high, "2" medium, "3" low, "0" no kind predicted
    std::printf("%s, confidence %s, sub-form %s\n", r->documentName.value_or("").c_str(),
                r->confidence.value_or("").c_str(), r->subFormName.value_or("").c_str());
    for (const veltrio::KeyValuePair& pair : r->keyValue)
      std::printf("  %s: %s\n", pair.key.value_or("").c_str(), pair.value.value_or("").c_str());
  } else {
    std::fprintf(stderr, "no result\n");
  }
  engine.DestroyDocument(page);
  engine.UninitClassification(config);
  return r ? 0 : 1;
}
