// The three JSON answers over arbitrary results (invalid UTF-8, control
// characters, duplicate and absent keys and values): every answer parses
// back as a JSON object with exactly the expected members and values.
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include "VeltrioSDK/DocumentAnswers.h"
#include "fuzz_support.h"

namespace {

using veltrio::KeyValuePair;
using veltrio::ResultDocument;
using veltrio::fuzz::Input;

// When present is false, no input is consumed. Otherwise up to maxLength bytes are read.
std::optional<std::string> maybeText(Input& in, bool present, size_t maxLength) {
  if (!present) return std::nullopt;
  return in.text(maxLength);
}

std::vector<KeyValuePair> pairs(Input& in) {
  // One byte gives 0 to 11 pairs; byte 25 gives 25 % 12 = 1 pair.
  std::vector<KeyValuePair> out(in.byte() % 12);
  for (KeyValuePair& pair : out) {
    // Bit 1 set drops the key and bit 2 set drops the value, so flags 3 gives a pair with neither.
    uint8_t flags = in.byte();
    // Short keys, so that the same key comes again often.
    pair.key = maybeText(in, (flags & 1) == 0, 3);
    pair.value = maybeText(in, (flags & 2) == 0, 24);
  }
  return out;
}

// An absent text compares as an empty string.
QString qText(const std::optional<std::string>& text) {
  std::string bytes = text.value_or("");
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QJsonObject parsed(const std::optional<std::string>& text) {
  // The answer must exist, parse without error and be a JSON object, or the run stops.
  FUZZ_CHECK(text.has_value());
  QJsonParseError error{};
  QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*text), &error);
  FUZZ_CHECK(error.error == QJsonParseError::NoError);
  FUZZ_CHECK(document.isObject());
  return document.object();
}

// Members written at an indentation: each member has a line of its own, so
// a duplicate that a reader would fold away still shows here.
int membersAt(const std::string& text, const std::string& indent) {
  int count = 0;
  // The indent must be followed directly by a quote, so "  " counts only top-level members and
  // never deeper ones; each search restarts one past the last match.
  std::string start = "\n" + indent + "\"";
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    ++count;
  }
  return count;
}

// Keyless pairs are skipped. QMap overwrites, so the last value for a repeated key wins, mapped
// through levelLabel.
QJsonObject expectedDocs(const ResultDocument& r) {
  QMap<QString, QString> docs;
  for (const KeyValuePair& pair : r.predictedDocs) {
    if (pair.key) docs[qText(pair.key)] = QString::fromStdString(veltrio::levelLabel(pair.value));
  }
  QJsonObject out;
  for (auto it = docs.begin(); it != docs.end(); ++it) out.insert(it.key(), it.value());
  return out;
}

// An absent value removes an earlier entry for its key: ("a","1") then ("a",null) leaves no "a",
// while ("a",null) then ("a","2") leaves "a":"2".
QJsonObject expectedKeys(const ResultDocument& r) {
  QMap<QString, QString> keys;
  for (const KeyValuePair& pair : r.keyValue) {
    if (!pair.key) continue;
    if (pair.value) {
      keys[qText(pair.key)] = qText(pair.value);
    } else {
      keys.remove(qText(pair.key));
    }
  }
  QJsonObject out;
  for (auto it = keys.begin(); it != keys.end(); ++it) out.insert(it.key(), it.value());
  return out;
}

void checkDetectionMembers(const QJsonObject& answer, const ResultDocument& r) {
  FUZZ_CHECK(answer.value("STATUS") == QJsonValue(r.classification));
  FUZZ_CHECK(answer.value("DESCRIPTION") == QJsonValue(qText(r.subFormName)));
  FUZZ_CHECK(answer.value("TYPE") == QJsonValue(qText(r.documentName)));
  FUZZ_CHECK(answer.value("CONFIDENCE") ==
             QJsonValue(QString::fromStdString(veltrio::levelLabel(r.confidence))));
  // r.ocrQuality is never set here, yet the answer must say "DEFAULT".
  FUZZ_CHECK(answer.value("OCR_QUALITY") == QJsonValue("DEFAULT"));
  FUZZ_CHECK(answer.value("PREDICTED_DOCS") == QJsonValue(expectedDocs(r)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  // Bit 1 sets classification, bits 2, 4 and 8 drop name, confidence and sub-form, and bit 16 is
  // the verification status.
  uint8_t flags = in.byte();
  ResultDocument r;
  r.classification = flags & 1;
  r.documentName = maybeText(in, (flags & 2) == 0, 32);
  // Confidence texts are at most 4 bytes, so short arbitrary labels reach levelLabel.
  r.confidence = maybeText(in, (flags & 4) == 0, 4);
  r.subFormName = maybeText(in, (flags & 8) == 0, 32);
  r.predictedDocs = pairs(in);
  r.keyValue = pairs(in);

  std::optional<std::string> detection = veltrio::createDetectionJSON(r);
  QJsonObject answer = parsed(detection);
  // The raw line count catches a duplicated member that QJsonObject would fold into one.
  FUZZ_CHECK(answer.size() == 6 && membersAt(*detection, "  ") == 6);
  checkDetectionMembers(answer, r);
  // Members of PREDICTED_DOCS sit at four spaces, one per distinct key.
  FUZZ_CHECK(membersAt(*detection, "    ") == expectedDocs(r).size());

  std::optional<std::string> extraction = veltrio::createExtractionJSON(r);
  answer = parsed(extraction);
  FUZZ_CHECK(answer.size() == 7 && membersAt(*extraction, "  ") == 7);
  checkDetectionMembers(answer, r);
  QJsonObject keys = expectedKeys(r);
  FUZZ_CHECK(answer.value("KEY_VALUES") == QJsonValue(keys));
  // Here both PREDICTED_DOCS and KEY_VALUES members sit at four spaces, so their counts add up.
  FUZZ_CHECK(membersAt(*extraction, "    ") == expectedDocs(r).size() + keys.size());

  // Verification uses only bit 16 and the confidence; of its four members, STATUS and CONFIDENCE
  // are checked by value.
  std::optional<std::string> verification =
      veltrio::createVerificationJSON(flags & 16, r.confidence);
  answer = parsed(verification);
  FUZZ_CHECK(answer.size() == 4 && membersAt(*verification, "  ") == 4);
  FUZZ_CHECK(answer.value("STATUS") == QJsonValue(bool(flags & 16)));
  FUZZ_CHECK(answer.value("CONFIDENCE") ==
             QJsonValue(QString::fromStdString(veltrio::levelLabel(r.confidence))));
  return 0;
}
