// Filling the spelling index from text: frequency lists, running text and
// word-pair counts.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "spelling/SymSpell.h"

namespace veltrio {

namespace {

// Each loader stages for this many delete entries.
constexpr int32_t kStagingSize = 16384;

bool IsSpace(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

// The fields of line: the pieces before each separator, and the rest when it
// is not empty. An empty line has no fields.
void SplitFields(std::string_view line, char separator, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t start = 0;
  for (size_t at = line.find(separator); at != std::string_view::npos;
       at = line.find(separator, start)) {
    fields.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  if (start < line.size()) fields.push_back(line.substr(start));
}

// The signed decimal at the start of field (after white space, with an
// optional sign, up to the first non-digit). False when there is no digit or
// the value does not fit in 64 bits.
bool ParseCount(std::string_view field, int64_t& count) {
  size_t i = 0;
  while (i < field.size() && IsSpace(static_cast<unsigned char>(field[i]))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  const size_t digits = i;
  // Accumulated as a negative number, whose range reaches INT64_MIN.
  int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    const int digit = field[i] - '0';
    if (value < (INT64_MIN + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (i == digits) return false;
  if (!negative) {
    if (value == INT64_MIN) return false;
    value = -value;
  }
  count = value;
  return true;
}

// Whether fields reaches index.
bool Has(const std::vector<std::string_view>& fields, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < fields.size();
}

bool IsWordByte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
         b == '_' || b == '\'' || b == '-' || b == '[' || b == ']' ||
         b == 0xE2 || b == 0x80 || b == 0x99;  // the bytes of U+2019, each on its own
}

}  // namespace

std::vector<std::string> SymSpell::ParseWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

bool SymSpell::LoadDictionary(const std::string& path, int32_t termIndex, int32_t countIndex,
                              char separator) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return false;
  return LoadDictionary(file, termIndex, countIndex, separator);
}

bool SymSpell::LoadDictionary(std::istream& stream, int32_t termIndex, int32_t countIndex,
                              char separator) {
  SuggestionStage staging(kStagingSize);
  try {
    std::string line;
    std::vector<std::string_view> fields;
    while (std::getline(stream, line)) {
      SplitFields(line, separator, fields);
      if (fields.size() < 2) {
        CreateDictionaryEntry(line, 1, &staging);
        continue;
      }
      int64_t count = 0;
      if (!Has(fields, termIndex) || !Has(fields, countIndex) ||
          !ParseCount(fields[static_cast<size_t>(countIndex)], count))
        continue;
      CreateDictionaryEntry(fields[static_cast<size_t>(termIndex)], count, &staging);
    }
  } catch (...) {
    // Whatever was added stays consistent: its deletes go in too.
    CommitStaged(&staging);
    throw;
  }
  CommitStaged(&staging);
  return EntryCount() > 0;
}

bool SymSpell::CreateDictionary(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return false;
  return CreateDictionary(file);
}

bool SymSpell::CreateDictionary(std::istream& stream) {
  SuggestionStage staging(kStagingSize);
  try {
    std::string line;
    while (std::getline(stream, line)) {
      for (const std::string& word : ParseWords(line)) CreateDictionaryEntry(word, 1, &staging);
    }
  } catch (...) {
    CommitStaged(&staging);
    throw;
  }
  CommitStaged(&staging);
  return EntryCount() > 0;
}

bool SymSpell::LoadBigramDictionary(const std::string& path, int32_t termIndex,
                                    int32_t countIndex, char separator) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return false;
  return LoadBigramDictionary(file, termIndex, countIndex, separator);
}

bool SymSpell::LoadBigramDictionary(std::istream& stream, int32_t termIndex,
                                    int32_t countIndex, char separator) {
  // With blank separators a pair spans two fields.
  const bool pairSpansTwoFields = separator == ' ';
  const size_t minimumFields = pairSpansTwoFields ? 3 : 2;
  std::string line;
  std::string key;
  std::vector<std::string_view> fields;
  while (std::getline(stream, line)) {
    SplitFields(line, separator, fields);
    int64_t count = 1;
    if (fields.size() < minimumFields) {
      key = line;
    } else {
      if (!Has(fields, termIndex) || !Has(fields, countIndex) ||
          (pairSpansTwoFields && !Has(fields, termIndex + 1)))
        continue;
      const std::string_view countField = fields[static_cast<size_t>(countIndex)];
      if (!ParseCount(countField, count)) {
        std::fputs("Cannot convert ", stdout);
        std::fwrite(countField.data(), 1, countField.size(), stdout);
        std::fputs(" to integer\n", stdout);
        continue;
      }
      key.assign(fields[static_cast<size_t>(termIndex)]);
      if (pairSpansTwoFields) {
        key.push_back(' ');
        key.append(fields[static_cast<size_t>(termIndex) + 1]);
      }
    }
    bigrams.try_emplace(key, count);
    bigramCountMin = std::min(bigramCountMin, count);
  }
  return !bigrams.empty();
}

}  // namespace veltrio
