/*
 * Reads card images through a text recognizer, hands the recognised lines and their frames to the
 * engine bridge, and scores each answer against the card's truth object. read() starts one
 * recognizer per image and runs a local event loop until every callback has fired; each callback
 * calls predict(), which builds an engine document, runs prediction, records the classifier's
 * per-line evidence and the frames of lines holding a number, and then destroys the document.
 * score() turns one answer into a Tally, Tally::add sums tallies, and AccuracyTable groups them by
 * layout and by condition and renders them as Markdown tables.
 */
#include "tools/cardgen/CardCheck.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QPolygonF>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

#include "engine/DocMarker.h"

namespace veltrio::cardgen {

namespace {

// Removes only ASCII spaces and upper-cases only ASCII letters, so "ab 12" becomes "AB12" while
// tabs and non-ASCII text stay as they are.
std::string squeezed(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The number patterns of automatic masking (four groups of four digits hold
// three).
bool holdsNumber(const std::string& line) {
  // Compiled once; match() searches anywhere in the line, so "No.: 8358 9146 3363" matches the
  // first alternative.
  static const QRegularExpression number(
      R"(\d{4}[ -]?\d{4}[ -]?\d{4}|\d{3}[ -]?\d{3}[ -]?\d{3}[ -]?\d{3}|\d{12})");
  return number.match(QString::fromStdString(line)).hasMatch();
}

// Whether filling `frames` hides the number drawn in `quad` (x, y pairs of
// its corners from the top left, clockwise): points along the middle of the
// number from one end to the other each fall in a frame.
bool covered(const QJsonArray& quad, const std::vector<QRectF>& frames) {
  // A quad with fewer than eight numbers counts as not covered; values past the eighth are
  // ignored.
  if (quad.size() < 8) return false;
  const auto corner = [&](int i) {
    return QPointF(quad[2 * i].toDouble(), quad[2 * i + 1].toDouble());
  };
  // Midpoints of the left edge (corners 0 and 3) and the right edge (corners 1 and 2), so the
  // samples run along the middle of the number's height.
  const QPointF left = (corner(0) + corner(3)) / 2, right = (corner(1) + corner(2)) / 2;
  // With left (100, 50) and right (300, 50), t = 0.25 gives (150, 50); the ends stop at 5% and
  // 95%, inside the quad, and every sample must lie in some frame.
  for (double t : {0.05, 0.25, 0.5, 0.75, 0.95}) {
    const QPointF p = left + (right - left) * t;
    if (std::none_of(frames.begin(), frames.end(),
                     [&](const QRectF& f) { return f.normalized().contains(p); }))
      return false;
  }
  return true;
}

// Bands: 76 and up strong, 41 to 75 medium, 21 to 40 weak; trace() skips anything under 21.
const char* strength(int32_t percent) {
  return percent >= 76 ? "strong" : percent >= 41 ? "medium" : percent >= 21 ? "weak" : "none";
}

// What the classifier counts on a page, line by line, as it counts it: per
// line and kind the phrase of the best percent, per kind and phrase the best
// line, and every entity hit.
std::vector<std::string> trace(const clsDocMarker& classifier,
                               const std::vector<clsTextDetails*>& elements) {
  std::vector<std::string> out;
  // Kind, then phrase, then its best percent over all lines of the page; filled only from lines
  // that pass the 21 cut.
  std::map<std::string, std::map<std::string, int32_t>> kinds;
  for (const clsTextDetails* element : elements) {
    std::string note = "   | " + element->text;
    // Per line, the phrase with the highest percent for each kind; on a tie the phrase met first
    // in phraseScores stays.
    std::map<std::string, std::pair<std::string, double>> lineKinds;
    if (classifier.matcher) {
      _result_match match;
      classifier.matcher->getMatch(element->text.c_str(), match);
      for (const auto& [phrase, info] : match.phraseScores) {
        auto owner = classifier.phraseToKind.find(phrase);
        // Phrases with no kind in phraseToKind are not counted.
        if (owner == classifier.phraseToKind.end()) continue;
        auto [kept, inserted] =
            lineKinds.emplace(owner->second, std::make_pair(phrase, info.percent));
        if (!inserted && info.percent > static_cast<int32_t>(kept->second.second))
          kept->second = {phrase, info.percent};
      }
    }
    for (const auto& [kind, kept] : lineKinds) {
      // Truncated toward zero, so 20.9 becomes 20 and is dropped by the cut below.
      const auto whole = static_cast<int32_t>(kept.second);
      if (whole < 21) continue;
      note += "  <" + kind + ": " + kept.first + " " + std::to_string(whole) + " " +
              strength(whole) + ">";
      // operator[] inserts 0 for a new phrase, so max() keeps the best percent seen.
      int32_t& best = kinds[kind][kept.first];
      best = std::max(best, whole);
    }
    // Entity hits are listed whether or not a phrase matcher exists.
    if (classifier.entityDetect) {
      std::vector<_entity_result> hits;
      classifier.entityDetect->PerformMatch(element->text.c_str(), hits);
      for (const _entity_result& hit : hits)
        note += "  [" + hit.name + " " + std::to_string(hit.level) + "]";
    }
    out.push_back(note);
  }
  // Each phrase counts once, at its best percent: phrases at 80, 45 and 30 give strong 1, medium
  // 1, weak 1.
  for (const auto& [kind, phrases] : kinds) {
    int strong = 0, medium = 0, weak = 0;
    std::string list;
    for (const auto& [phrase, percent] : phrases) {
      strong += percent >= 76;
      medium += percent >= 41 && percent < 76;
      weak += percent >= 21 && percent < 41;
      list += " " + phrase + " " + std::to_string(percent) + ";";
    }
    out.push_back("   = " + kind + ": strong " + std::to_string(strong) + ", medium " +
                  std::to_string(medium) + ", weak " + std::to_string(weak) + ":" + list);
  }
  return out;
}

}  // namespace

// Classification is initialised only from a non-null configuration set, so ok() stays false when
// loading fails.
CardReader::CardReader(const QString& configFolder) {
  const std::string base = configFolder.toStdString() + "/";
  configSet_ = bridge_.getDocConfigsFromFiles((base + "DocConfig.json").c_str(),
                                              (base + "Conf_Entity.json").c_str(),
                                              (base + "ExtractionConfig.json").c_str());
  if (configSet_) classifier_ = bridge_.InitClassification(configSet_);
}

// Uninitialises only when the constructor had a configuration set to initialise from.
CardReader::~CardReader() {
  if (configSet_) bridge_.UninitClassification(configSet_);
}

std::vector<CardAnswer> CardReader::read(const std::vector<Image>& images) {
  // Default answers have recognised false, so an image whose callback brings no text keeps that.
  std::vector<CardAnswer> answers(images.size());
  // Counts callbacks still owed; the callbacks hold references to these locals, so read() must not
  // return before the last one fires.
  std::size_t pending = images.size();
  QEventLoop loop;
  std::vector<std::unique_ptr<TextRecognizer>> recognizers;
  for (std::size_t i = 0; i < images.size(); ++i) {
    recognizers.push_back(makeTextRecognizer());
    // The image with its own orientation, as a full extraction hands it over.
    recognizers.back()->process(
        images[i], images[i].orientation(),
        [this, i, &answers, &pending, &loop, &images](std::optional<RecognizedText> text,
                                                      std::optional<std::string> error) {
          // predict() replaces the whole answer, and any error is set after it, so an answer can
          // carry both.
          if (text) answers[i] = predict(images[i], *text);
          if (error) answers[i].error = *error;
          // Called once per image; the last callback ends the loop.
          if (--pending == 0) loop.quit();
        });
  }
  // If every callback already fired inside process(), pending is 0 and exec() would have nothing
  // to quit it.
  if (pending > 0) loop.exec();
  return answers;
}

CardAnswer CardReader::predict(const Image& image, const RecognizedText& text) {
  CardAnswer answer;
  const QSizeF size = image.size();
  // No classifier, no text, no blocks or an empty image size: the answer stays unrecognised and no
  // document is made.
  if (!classifier_ || text.text.empty() || text.blocks.empty() || size.width() <= 0 ||
      size.height() <= 0)
    return answer;
  answer.recognised = true;
  // The document takes the image size in whole pixels.
  void* document =
      bridge_.CreateNewDocument(1, static_cast<int>(size.width()), static_cast<int>(size.height()));
  for (const RecognizedBlock& block : text.blocks) {
    for (const RecognizedLine& line : block.lines) {
      const std::string t = line.text.value_or("");
      // Normalised so left <= right and top <= bottom whatever extent the recognizer gives.
      const QRectF f = line.frame.normalized();
      // Lines without text still go to the engine, but only non-empty ones enter answer.lines.
      bridge_.AddTextToDocument(document, t.c_str(), f.left(), f.top(), f.right(), f.bottom(), "",
                                "");
      if (!t.empty()) answer.lines.push_back(t);
      // These frames are what covered() tests in score().
      if (holdsNumber(t)) answer.numberFrames.push_back(f);
    }
  }
  std::unique_ptr<ResultDoc> result = bridge_.Predict(document, classifier_);
  // The page's elements are traced before DestroyDocument below, since they belong to the
  // document.
  if (const clsPageIdentifier* page = static_cast<clsDocIdentifier*>(document)->getPage(1))
    answer.evidence = trace(*static_cast<const clsDocMarker*>(classifier_), page->elements);
  bridge_.DestroyDocument(document);
  // With no result the answer keeps its lines, evidence and number frames but no kind.
  if (!result) return answer;
  answer.kind = result->documentName.value_or("");
  answer.subform = result->subFormName.value_or("");
  answer.level = result->confidence.value_or("");
  if (result->keyValue)
    for (const KeyValues& kv : *result->keyValue)
      answer.fields[kv.key.value_or("")] = kv.value.value_or("");
  return answer;
}

bool sameValue(const std::string& got, const QString& want) {
  return squeezed(got) == squeezed(want.toStdString());
}

// Per-field and per-line entries are created on demand, so tallies with different keys merge.
void Tally::add(const Tally& o) {
  cards += o.cards;
  kindRight += o.kindRight;
  subformRight += o.subformRight;
  high += o.high;
  fields += o.fields;
  fieldsRight += o.fieldsRight;
  fieldsLost += o.fieldsLost;
  negatives += o.negatives;
  negativesClean += o.negativesClean;
  emptyReads += o.emptyReads;
  numbers += o.numbers;
  numbersMasked += o.numbersMasked;
  for (const auto& [name, f] : o.byField) {
    Field& mine = byField[name];
    mine.total += f.total;
    mine.right += f.right;
    mine.lost += f.lost;
  }
  for (const auto& [key, l] : o.byOptionalLine) {
    Lines& mine = byOptionalLine[key];
    mine.cards += l.cards;
    mine.high += l.high;
  }
  for (const auto& [key, l] : o.byWording) {
    Lines& mine = byWording[key];
    mine.cards += l.cards;
    mine.high += l.high;
  }
}

Tally score(const CardAnswer& answer, const QJsonObject& truth) {
  Tally t;
  const std::string kind = truth["kind"].toString().toStdString();
  t.cards = 1;
  // A truth with no kind is a page that is no card; it is clean when the engine named no kind
  // either, and then kindRight is 1 too.
  if (kind.empty()) {
    t.negatives = 1;
    t.negativesClean = answer.kind.empty() ? 1 : 0;
  }
  t.kindRight = answer.kind == kind ? 1 : 0;
  // Not recognised yet no error: predict() returned early, e.g. on empty text.
  t.emptyReads = !answer.recognised && answer.error.empty() ? 1 : 0;
  const QJsonArray boxes = truth["aadhaarBoxes"].toArray();
  if (!boxes.isEmpty()) {
    t.numbers = 1;
    // The card counts as masked only if every one of its number boxes is covered.
    t.numbersMasked = std::all_of(boxes.begin(), boxes.end(), [&](const QJsonValue& box) {
      return covered(box["quad"].toArray(), answer.numberFrames);
    });
  }
  // Needs the kind right; for a page that is no card, that alone suffices.
  t.subformRight =
      t.kindRight && (kind.empty() || answer.subform == truth["subform"].toString().toStdString())
          ? 1
          : 0;
  // Pages that are no card never count here, matching the at-HIGH column's cards - negatives
  // divisor.
  t.high = !kind.empty() && t.kindRight && answer.level == "1" ? 1 : 0;  // "1": HIGH
  const QJsonObject optional = truth["optional"].toObject();
  for (auto it = optional.begin(); it != optional.end(); ++it) {
    // Key is (layout, optional line, "with" or "without"), from the line's truth flag.
    Tally::Lines& lines =
        t.byOptionalLine[{truth["layout"].toString().toStdString(), it.key().toStdString(),
                          it.value().toBool() ? "with" : "without"}];
    ++lines.cards;
    lines.high += t.high;
  }
  const QJsonObject wording = truth["wording"].toObject();
  for (auto it = wording.begin(); it != wording.end(); ++it) {
    Tally::Lines& lines =
        t.byWording[{truth["layout"].toString().toStdString(), it.key().toStdString(),
                     it.value().toString().toStdString()}];
    ++lines.cards;
    lines.high += t.high;
  }
  const QJsonObject fields = truth["fields"].toObject();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    ++t.fields;
    // For a page with no kind the key starts with ".".
    Tally::Field& field = t.byField[kind + "." + it.key().toStdString()];
    ++field.total;
    auto got = answer.fields.find(it.key().toStdString());
    if (got != answer.fields.end() && sameValue(got->second, it.value().toString())) {
      ++t.fieldsRight;
      ++field.right;
      continue;
    }
    // Lost in recognition when no line (nor the page read as one text)
    // holds the value.
    std::string want = squeezed(it.value().toString().toStdString()), page;
    bool seen = false;
    for (const std::string& line : answer.lines) {
      page += squeezed(line);
      if (squeezed(line).find(want) != std::string::npos) seen = true;
    }
    if (!seen && page.find(want) == std::string::npos) {
      ++t.fieldsLost;
      ++field.lost;
    }
  }
  return t;
}

// Each tally goes into both maps, so total() sums only byLayout_ to count each card once.
void AccuracyTable::add(const QString& layout, const QString& condition, const Tally& tally) {
  byLayout_[layout].add(tally);
  byCondition_[condition].add(tally);
}

Tally AccuracyTable::total() const {
  Tally all;
  for (const auto& [key, tally] : byLayout_) all.add(tally);
  return all;
}

namespace {

// One decimal, e.g. 3 of 8 gives "37.5"; "-" when there is nothing to divide by.
std::string percent(int part, int whole) {
  if (whole == 0) return "-";
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.1f", 100.0 * part / whole);
  return buffer;
}

// Used as an snprintf format: %% prints a percent sign and %-15s takes the first column's name.
const char* kHeader =
    "| %-15s | cards | kind %% | at HIGH %% | sub-form %% | fields %% | wrong | lost in OCR | "
    "negatives w/o kind | number masked | empty reads |\n"
    "|-----------------|------:|-------:|----------:|-----------:|---------:|------:|------------:|"
    "-------------------:|--------------:|------------:|\n";

// "3/4", or "-" when the group had none.
std::string fraction(int part, int whole) {
  return whole ? std::to_string(part) + "/" + std::to_string(whole) : "-";
}

// "wrong" counts every field not exactly right, lost ones included; text past the buffer is cut
// off by snprintf.
std::string row(const std::string& name, const Tally& t) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                "| %-15s | %5d | %6s | %9s | %10s | %8s | %5d | %11d | %18s | %13s | %11d |\n",
                name.c_str(), t.cards, percent(t.kindRight, t.cards).c_str(),
                percent(t.high, t.cards - t.negatives).c_str(),
                percent(t.subformRight, t.cards).c_str(), percent(t.fieldsRight, t.fields).c_str(),
                t.fields - t.fieldsRight, t.fieldsLost,
                fraction(t.negativesClean, t.negatives).c_str(),
                fraction(t.numbersMasked, t.numbers).c_str(), t.emptyReads);
  return buffer;
}

std::string header(const char* first) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, kHeader, first);
  return buffer;
}

}  // namespace

std::string AccuracyTable::text() const {
  std::string out = header("layout");
  for (const auto& [name, tally] : byLayout_) out += row(name.toStdString(), tally);
  out += '\n';
  out += header("condition");
  for (const auto& [name, tally] : byCondition_) out += row(name.toStdString(), tally);
  const Tally all = total();
  // The overall row closes the condition table.
  out += row("ALL", all);
  out +=
      "\n| field                      | cards | exact % | lost in OCR |\n"
      "|----------------------------|------:|--------:|------------:|\n";
  for (const auto& [name, f] : all.byField) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "| %-26s | %5d | %7s | %11d |\n", name.c_str(), f.total,
                  percent(f.right, f.total).c_str(), f.lost);
    out += buffer;
  }
  if (!all.byOptionalLine.empty()) {
    out +=
        "\n| layout          | optional line            | with | at HIGH % | without | at HIGH % "
        "|\n"
        "|-----------------|--------------------------|-----:|----------:|--------:|----------:|\n";
    // Joins the "with" and "without" entries of one layout and line into a single row; a missing
    // side shows 0 cards and "-".
    std::map<std::pair<std::string, std::string>, std::pair<Tally::Lines, Tally::Lines>> rows;
    for (const auto& [key, l] : all.byOptionalLine) {
      auto& [with, without] = rows[{std::get<0>(key), std::get<1>(key)}];
      (std::get<2>(key) == "with" ? with : without) = l;
    }
    for (const auto& [key, pair] : rows) {
      char buffer[256];
      std::snprintf(buffer, sizeof buffer, "| %-15s | %-24s | %4d | %9s | %7d | %9s |\n",
                    key.first.c_str(), key.second.c_str(), pair.first.cards,
                    percent(pair.first.high, pair.first.cards).c_str(), pair.second.cards,
                    percent(pair.second.high, pair.second.cards).c_str());
      out += buffer;
    }
  }
  if (!all.byWording.empty()) {
    out +=
        "\n| layout          | varied line     | printed as                                  | "
        "cards | at HIGH % |\n"
        "|-----------------|-----------------|---------------------------------------------|"
        "------:|----------:|\n";
    for (const auto& [key, l] : all.byWording) {
      char buffer[512];
      std::snprintf(buffer, sizeof buffer, "| %-15s | %-15s | %-43s | %5d | %9s |\n",
                    std::get<0>(key).c_str(), std::get<1>(key).c_str(), std::get<2>(key).c_str(),
                    l.cards, percent(l.high, l.cards).c_str());
      out += buffer;
    }
  }
  return out;
}

}  // namespace veltrio::cardgen
