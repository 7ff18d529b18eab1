// Small document and entity configurations built in code for the classifier
// tests, installed into the process-wide configuration structure together
// with a fresh shared dictionary.
#pragma once

// The specs below are written with designated initializers that leave most
// members at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/CompiledExpressions.h"
#include "engine/DocConfiguration.h"
#include "engine/DocMarker.h"
#include "engine/PageStore.h"
#include "spelling/SpellChecker.h"

namespace veltrio::testing {

using Texts = std::vector<std::string>;

// One key-value marker: the label texts to look for, the data element it fills, and a direction
// that defaults to "R".
struct MarkerSpec {
  Texts keys;
  std::string dataElement;
  std::string dir = "R";
};

struct FormSpec {
  std::string name;
  Texts identification;
  Texts patterns;
  std::vector<MarkerSpec> markers;
  Texts tables;
};

// An unset name, form type or default subtype becomes a null pointer in the record, and the form
// type defaults to "TABULAR".
struct KindSpec {
  std::optional<std::string> name;
  std::optional<std::string> formType = "TABULAR";
  std::optional<std::string> defaultSubtype;
  Texts identification;
  Texts patterns;
  Texts dataElements;
  std::vector<FormSpec> forms;
};

// Usage and confidence become null pointers when set to nullopt; otherwise they default to
// "IDENTIFICATION" and "HIGH".
struct EntitySpec {
  std::string name;
  Texts patterns;
  Texts types;
  int32_t minLength = 0;
  std::optional<std::string> usage = "IDENTIFICATION";
  std::optional<std::string> confidence = "HIGH";
};

// Owns the records and their texts; installs them into the configuration
// structure and undoes everything when it goes.
class Configuration {
 public:
  Configuration() = default;
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;

  // Only an installed configuration is undone. The three expression sets are released in the
  // reverse of install's order, then the pointers and counts are cleared so the shared structure
  // never points into this object's storage after it goes.
  ~Configuration() {
    if (!installed_) return;
    uninitialize_other_information(objDocumentClassifier);
    uninitialize_global_expression(objDocumentClassifier);
    uninitialize_entity_expression(objDocumentClassifier);
    objDocumentClassifier->docConfigs = nullptr;
    objDocumentClassifier->docConfigCount = 0;
    objDocumentClassifier->entities = nullptr;
    objDocumentClassifier->entityCount = 0;
  }

  // Specs are read only by install; changes made after it have no effect on the records.
  std::vector<KindSpec> kinds;
  std::vector<EntitySpec> entities;

  // Builds the records, compiles the expressions and fills the structure.
  void install() {
    // assign value-initialises each record, so every member a spec leaves out stays null or zero.
    docs_.assign(kinds.size(), _DocumentConfiguration{});
    for (size_t i = 0; i < kinds.size(); ++i) fillKind(kinds[i], docs_[i]);
    ents_.assign(entities.size(), _Entity{});
    for (size_t i = 0; i < entities.size(); ++i) fillEntity(entities[i], ents_[i]);

    // An empty spec list is installed as a null array with a count of 0.
    objDocumentClassifier->docConfigs = docs_.empty() ? nullptr : docs_.data();
    objDocumentClassifier->docConfigCount = static_cast<int32_t>(docs_.size());
    objDocumentClassifier->entities = ents_.empty() ? nullptr : ents_.data();
    objDocumentClassifier->entityCount = static_cast<int32_t>(ents_.size());
    // The compile steps read the arrays through the structure, so they run only after the pointers
    // and counts are set.
    initialize_entity_expression(objDocumentClassifier);
    initialize_global_expression(objDocumentClassifier);
    initailize_other_information(objDocumentClassifier);
    installed_ = true;
  }

  // The classifier as the engine builds it over the installed records.
  std::unique_ptr<clsDocMarker> buildClassifier(int32_t flag = 1) {
    // The classifier holds the addresses of the entities and of the records in docs_, so it must
    // not outlive this Configuration.
    auto classifier = std::make_unique<clsDocMarker>("", objDocumentClassifier->entities,
                                                     objDocumentClassifier->entityCount);
    for (auto& record : docs_) classifier->addDocConfig(&record);
    classifier->initializeForMatch(flag);
    return classifier;
  }

  // at() throws std::out_of_range for an index past the kinds.
  _DocumentConfiguration& record(size_t i) { return docs_.at(i); }

 private:
  // Each string lives in a deque, which never moves its existing elements on emplace_back, so
  // earlier data() pointers stay valid even for short strings.
  char* text(const std::optional<std::string>& value) {
    if (!value) return nullptr;
    return texts_.emplace_back(*value).data();
  }

  // The count is written even for an empty list, whose pointer is null.
  char** list(const Texts& values, int32_t& count) {
    count = static_cast<int32_t>(values.size());
    if (values.empty()) return nullptr;
    // The list's data() is taken only after every push_back, and the vector is never touched
    // again, so the pointer handed out stays valid.
    auto& slots = lists_.emplace_back();
    for (const auto& v : values) slots.push_back(texts_.emplace_back(v).data());
    return slots.data();
  }

  void fillKind(const KindSpec& spec, _DocumentConfiguration& doc) {
    doc.DocName = text(spec.name);
    doc.DEFAULTSUBTYPE = text(spec.defaultSubtype);
    doc.FORMType = text(spec.formType);
    doc.IDENTIFICATION = list(spec.identification, doc.IDENTIFICATIONCount);
    doc.PATTERNS = list(spec.patterns, doc.PATTERNSCount);
    // With no data elements, DATAELEMENTS stays null and its count stays 0 from the
    // value-initialised record.
    if (!spec.dataElements.empty()) {
      auto& elements = elements_.emplace_back(spec.dataElements.size(), _DataElement{});
      for (size_t i = 0; i < spec.dataElements.size(); ++i)
        elements[i].DataElement = text(spec.dataElements[i]);
      doc.DATAELEMENTS = elements.data();
      doc.DATAELEMENTSCount = static_cast<int32_t>(elements.size());
    }
    if (!spec.forms.empty()) {
      auto& forms = forms_.emplace_back(spec.forms.size(), FormTypes{});
      for (size_t f = 0; f < spec.forms.size(); ++f) {
        const FormSpec& fs = spec.forms[f];
        FormTypes& form = forms[f];
        form.NAME = text(fs.name);
        form.IDENTIFICATION = list(fs.identification, form.IDENTIFICATIONCount);
        form.PATTERNS = list(fs.patterns, form.PATTERNSCount);
        form.TABLEMARKERS = list(fs.tables, form.TABLEMARKERSCount);
        if (!fs.markers.empty()) {
          auto& markers = markers_.emplace_back(fs.markers.size(), KeyValMarkers{});
          for (size_t m = 0; m < fs.markers.size(); ++m) {
            markers[m].Key = list(fs.markers[m].keys, markers[m].KeyCount);
            markers[m].DataElement = text(fs.markers[m].dataElement);
            markers[m].Dir = text(fs.markers[m].dir);
          }
          form.KEYVALMARKERS = markers.data();
          form.KEYVALMARKERSCount = static_cast<int32_t>(markers.size());
        }
      }
      doc.FormTypes = forms.data();
      doc.FormTypesCount = static_cast<int32_t>(forms.size());
    }
  }

  void fillEntity(const EntitySpec& spec, _Entity& entity) {
    entity.Name = text(spec.name);
    entity.Pattern = list(spec.patterns, entity.PatternCount);
    entity.Type = list(spec.types, entity.TypeCount);
    entity.MinLength = spec.minLength;
    entity.USAGE = text(spec.usage);
    entity.Confidence = text(spec.confidence);
  }

  bool installed_ = false;
  std::deque<std::string> texts_;
  std::deque<std::vector<char*>> lists_;
  std::deque<std::vector<_DataElement>> elements_;
  std::deque<std::vector<KeyValMarkers>> markers_;
  std::deque<std::vector<FormTypes>> forms_;
  // The shared structure points into this vector, which install alone reassigns.
  std::vector<_DocumentConfiguration> docs_;
  std::vector<_Entity> ents_;
};

// Fresh shared dictionary per test.
class SharedDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A handle left behind by an earlier test fails here rather than leaking into this one.
    ASSERT_EQ(GetSpellCheckerHandle(), nullptr);
    SpellCheckerInitialize(82765, 2, 3);
    ASSERT_NE(GetSpellCheckerHandle(), nullptr);
  }
  void TearDown() override {
    // Repeats the call while it returns a positive value, so the next SetUp finds no handle.
    while (SpellCheckerUnInitialize() > 0) {
    }
  }
};

// A page of already cleaned lines, each on its own row.
class Page {
 public:
  explicit Page(const Texts& lines) {
    double top = 0;
    for (const auto& line : lines) {
      elements_.push_back(std::make_unique<clsTextDetails>(line.c_str(), 10, top, 200, top + 20, "", ""));
      top += 30;
    }
    // The raw view is built after all elements exist; the pointers are owned by elements_ and live
    // as long as the Page.
    for (auto& e : elements_) view_.push_back(e.get());
  }
  const std::vector<clsTextDetails*>& elements() const { return view_; }
  clsTextDetails* at(size_t i) const { return view_.at(i); }

 private:
  std::vector<std::unique_ptr<clsTextDetails>> elements_;
  std::vector<clsTextDetails*> view_;
};

}  // namespace veltrio::testing
