// Classification records: hits tied to lines, per-candidate evidence and the
// predicted-document result. The classification itself is done by
// clsDocMarker::predictDocument (DocMarker.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/EntityDetect.h"
#include "engine/PageStore.h"

namespace veltrio {

// A matched identifier phrase or an upper-cased entity name, with the line it
// was found on. The line is borrowed from the page.
struct template_identifier {
  template_identifier(std::string text, clsTextDetails* line)
      : text(std::move(text)), line(line) {}

  std::string text;
  clsTextDetails* line;
};

// Evidence of one candidate (a document kind or a sub-form).
struct _Prediction {
  double average = 0;  // whole number for kinds, real for sub-forms
  int32_t count = 0;   // distinct phrases
  int32_t total = 0;   // sum of their percents
  int32_t strong = 0;  // percent >= 76
  int32_t medium = 0;  // 41 to 75
  int32_t weak = 0;    // 21 to 40
  std::map<std::string, int32_t> phrases;  // phrase -> best whole percent
};

// Candidate name -> evidence, and candidate name -> level (-1 undecided,
// 1 high, 2 medium, 3 low). Byte order of names.
using PredictionMap = std::map<std::string, _Prediction>;
using LevelMap = std::map<std::string, int32_t>;

// Entity evidence of one candidate. `hits` point into the entity records of
// the running prediction.
struct _entity_evidence {
  std::string name;
  int32_t high = 0;
  int32_t low = 0;
  int32_t medium = 0;
  std::vector<_entity_result*> hits;
};

// Outcome of classifying one page. Owned by whoever asked for it; the hit
// records borrow the page's lines, so the page must outlive them.
struct PredictedDocumentResult {
  std::string documentName;       // "" when no kind was chosen
  int32_t level = 0;              // 0 when none
  LevelMap predictedDocs;         // every candidate kind with its level
  int32_t found = 0;              // 1 when a kind was chosen
  std::vector<void*> reserved;    // always empty
  int32_t reservedValue = 0;      // always 0
  std::string subFormName;        // chosen sub-form, default sub-type, or ""
  int32_t subFormLevel = 0;       // 0 when no sub-form was chosen
  std::map<std::string, std::string> keyValues;  // filled by the extraction
  std::vector<template_identifier> identifierHits;  // best phrase per matched line
  std::vector<template_identifier> entityHits;      // one per entity hit
};

// Choice among candidates, visited in name order with their averages cut to
// whole numbers (0 without evidence): a unique level-1 candidate, else a
// unique level-2 one, else a level-3 one that leads every other level-3
// candidate by more than 10 points. Returns "" and sets `level` to 0 when
// there is none.
std::string choosePrediction(const LevelMap& levels, const PredictionMap& evidence,
                             int32_t& level);

}  // namespace veltrio
