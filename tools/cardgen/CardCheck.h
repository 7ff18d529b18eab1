// Reads cards as the front end does (recognizer, then the engine bridge with
// the shipped configuration) and scores the answers against the cards' truth,
// per layout and condition, telling recognition losses from rule failures.
#pragma once

#include <QJsonObject>
#include <QRectF>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/DocumentClassifier.h"
#include "platform/Image.h"
#include "platform/TextRecognizer.h"

namespace veltrio::cardgen {

// What the engine answered for one card, with the lines it was given.
struct CardAnswer {
  bool recognised = false;  // false when the recognizer gave an error or no text
  std::string error;        // the recognizer's error, if any
  std::string kind, subform, level;
  std::map<std::string, std::string> fields;
  std::vector<std::string> lines;
  // The classifier's evidence: each line as it was matched, with the kind
  // phrases it scored and the entities it hit, then each kind's phrase tally.
  std::vector<std::string> evidence;
  std::vector<QRectF> numberFrames;  // frames of the lines that hold an Aadhaar-style number
};

class CardReader {
 public:
  // Loads the three configuration files of `configFolder` (DocConfig.json,
  // Conf_Entity.json, ExtractionConfig.json); ok() tells whether they loaded.
  // The engine's configuration is process-wide: one reader at a time.
  explicit CardReader(const QString& configFolder);
  ~CardReader();
  CardReader(const CardReader&) = delete;
  CardReader& operator=(const CardReader&) = delete;

  bool ok() const { return classifier_ != nullptr; }
  // Whether the files loaded; when not, the engine named the file and the
  // reason on standard error.
  bool loaded() const { return configSet_ != nullptr; }
  // Recognises each image (several at once) and runs the engine on each; the
  // answers in the order of the images. Needs a Qt application object; runs
  // its event loop until every recognition has answered.
  std::vector<CardAnswer> read(const std::vector<Image>& images);

 private:
  CardAnswer predict(const Image& image, const RecognizedText& text);
  DocumentClassifier bridge_;
  void* configSet_ = nullptr;
  void* classifier_ = nullptr;
};

// Field comparison: equal ignoring letter case and spaces.
bool sameValue(const std::string& got, const QString& want);

// Tallies of a group of cards.
struct Tally {
  int cards = 0, kindRight = 0, subformRight = 0;
  int high = 0;  // cards of a kind given their kind at HIGH
  int fields = 0, fieldsRight = 0;
  int fieldsLost = 0;                     // wrong and not present in any recognised line
  int negatives = 0, negativesClean = 0;  // pages that are no card; of them, given no kind
  int emptyReads = 0;                     // read without error but with no text
  int numbers = 0, numbersMasked = 0;     // cards with a number; of them, every number
                                          // covered by the frames automatic masking fills
  struct Field {
    int total = 0, right = 0, lost = 0;
  };
  std::map<std::string, Field> byField;  // "KIND.FIELD"
  struct Lines {
    int cards = 0, high = 0;
  };
  // Cards by layout, optional line and whether it is printed ("with" or
  // "without"), and of them at HIGH.
  std::map<std::tuple<std::string, std::string, std::string>, Lines> byOptionalLine;
  // Cards by layout, varied line and how it is printed, and of them at HIGH.
  std::map<std::tuple<std::string, std::string, std::string>, Lines> byWording;
  void add(const Tally& other);
};

// Scores one answer against its truth (a truth object of the generator).
Tally score(const CardAnswer& answer, const QJsonObject& truth);

// Tallies by layout and by condition.
class AccuracyTable {
 public:
  void add(const QString& layout, const QString& condition, const Tally& tally);
  Tally total() const;
  // Markdown tables: by layout, by condition (with the overall row), by field,
  // HIGH by layout for cards with and without each optional line, and HIGH by
  // layout for each way a varied line is printed.
  std::string text() const;

 private:
  std::map<QString, Tally> byLayout_, byCondition_;
};

}  // namespace veltrio::cardgen
