/*
 * Builds the three JSON answers as ordered member lists and writes them out by hand rather than
 * through QJsonDocument, so member order is the building order and the indentation is fixed. A
 * member value is a flag, a string or a string-to-string map, and maps come out sorted by key
 * bytes because they are std::map. Every string goes through quoted, which borrows Qt's escaping.
 */
#include "VeltrioSDK/DocumentAnswers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <map>
#include <utility>
#include <variant>
#include <vector>

namespace veltrio {

namespace {

// Members of an object keyed by valid UTF-8, in byte order.
using Map = std::map<std::string, std::string>;
using Value = std::variant<bool, std::string, Map>;
using Members = std::vector<std::pair<std::string, Value>>;

QString toQString(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The text with every invalid UTF-8 sequence replaced by U+FFFD, so that two
// keys that read the same become one member.
std::string validUtf8(const std::string& text) { return toQString(text).toUtf8().toStdString(); }

// A JSON string literal: Qt's escaping, then every slash escaped as well
// (only strings hold slashes, and backslashes come doubled).
std::string quoted(const std::string& text) {
  // Qt escapes text only inside a document, so the text is wrapped in a one-element array and the
  // brackets are cut off: a/b gives ["a/b"], then "a/b" with its quotes, then "a\/b".
  QByteArray array = QJsonDocument(QJsonArray{toQString(text)}).toJson(QJsonDocument::Compact);
  QByteArray literal = array.mid(1, array.size() - 2);
  literal.replace("/", "\\/");
  return literal.toStdString();
}

// A nested map is written with its members indented four spaces and its closing brace at two, to
// match its place inside the top-level object.
std::string written(const Value& value) {
  // Only a flag is written bare, as true or false; every other scalar is a quoted string.
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const std::string* text = std::get_if<std::string>(&value)) return quoted(*text);
  const Map& map = std::get<Map>(value);
  if (map.empty()) return "{}";
  std::string out = "{\n";
  for (auto it = map.begin(); it != map.end(); ++it) {
    out += "    " + quoted(it->first) + " : " + quoted(it->second);
    out += std::next(it) == map.end() ? "\n" : ",\n";
  }
  return out + "  }";
}

std::string written(const Members& members) {
  std::string out = "{\n";
  for (size_t i = 0; i < members.size(); ++i) {
    out += "  " + quoted(members[i].first) + " : " + written(members[i].second);
    out += i + 1 == members.size() ? "\n" : ",\n";
  }
  return out + "}";
}

std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(std::string()); }

Members detectionMembers(const ResultDocument& result) {
  Map predicted;
  for (const KeyValuePair& pair : result.predictedDocs) {
    if (pair.key) predicted[validUtf8(*pair.key)] = levelLabel(pair.value);
  }
  return {{"STATUS", result.classification},       {"DESCRIPTION", orEmpty(result.subFormName)},
          {"TYPE", orEmpty(result.documentName)},  {"CONFIDENCE", levelLabel(result.confidence)},
          {"OCR_QUALITY", std::string("DEFAULT")}, {"PREDICTED_DOCS", std::move(predicted)}};
}

}  // namespace

// An absent level compares unequal to every literal, so it falls through to UNKNOWN.
std::string levelLabel(const std::optional<std::string>& level) {
  if (level == "1") return "HIGH";
  if (level == "2") return "MEDIUM";
  if (level == "3") return "LOW";
  return "UNKNOWN";
}

std::optional<std::string> createDetectionJSON(const ResultDocument& result) {
  return written(detectionMembers(result));
}

std::optional<std::string> createExtractionJSON(const ResultDocument& result) {
  Members members = detectionMembers(result);
  Map keys;
  for (const KeyValuePair& pair : result.keyValue) {
    if (!pair.key) continue;
    std::string key = validUtf8(*pair.key);
    // Assigning and erasing in list order is what lets the last pair of a key decide; for example,
    // key A with "1" and then A with no value leaves A out.
    if (pair.value) {
      keys[key] = *pair.value;
    } else {
      keys.erase(key);
    }
  }
  members.emplace_back("KEY_VALUES", std::move(keys));
  return written(members);
}

std::optional<std::string> createVerificationJSON(bool verified,
                                                  const std::optional<std::string>& confidence) {
  return written(Members{
      {"STATUS", verified},
      {"DESCRIPTION", std::string(verified ? "Verified Successfully" : "Verification Failed")},
      {"CONFIDENCE", levelLabel(confidence)},
      {"OCR_QUALITY", std::string("DEFAULT")}});
}

}  // namespace veltrio
