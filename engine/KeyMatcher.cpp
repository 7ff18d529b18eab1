/*
 * Scores how closely one recognised line matches each of a set of phrases, using the shared
 * dictionary's fuzzy search. initializeMatcher must run first; in word mode it maps every
 * space-separated phrase word of three bytes or more to the phrases that contain it and adds that
 * word to the dictionary. getMatch then splits the line the same way and searches each word.
 * calculateMatchResult credits the phrases that own each suggested term in the caller's result,
 * and the best phrase is picked from those scores.
 */
#include "engine/KeyMatcher.h"

#include <algorithm>
#include <string_view>

#include "engine/TextHelpers.h"
#include "spelling/SpellChecker.h"

namespace veltrio {

namespace {

// Words shorter than this are neither indexed nor searched, so "AB" in a phrase or a line is
// ignored.
constexpr size_t kMinWordBytes = 3;

// Pieces between space bytes; consecutive spaces give empty pieces.
std::vector<std::string_view> splitAtSpaces(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(' ', start);
    if (pos == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

double basePoints(int32_t distance) {
  switch (distance) {
    case 0: return 100;
    case 1: return 75;
    case 2: return 50;
    default: return 0;
  }
}

// Points of a word that belongs to one phrase only.
double singlePhrasePoints(int32_t distance, size_t termBytes) {
  if (distance != 1) return 150;
  if (termBytes <= 3) return 50;
  if (termBytes == 4) return 70;
  return 100;
}

}  // namespace

clsKeyMatcher::clsKeyMatcher(int32_t mode) : mode_(mode), dictionary_(GetSpellCheckerHandle()) {}

_SpellChecker* clsKeyMatcher::liveDictionary() const {
  // A matcher that outlived the shared dictionary must not touch it.
  return dictionary_ != nullptr && dictionary_ == GetSpellCheckerHandle() ? dictionary_ : nullptr;
}

void clsKeyMatcher::initializeMatcher(std::vector<std::string>& phrases) {
  if (phrases.empty()) return;
  if (mode_ == MODE_WORDS)
    addToSpellCheckerAndDictionary(phrases);
  else
    addToSpellChecker(phrases);
}

// A phrase word is stored with every phrase it occurs in, and the dictionary gets the same word
// once per occurrence.
void clsKeyMatcher::addToSpellCheckerAndDictionary(const std::vector<std::string>& phrases) {
  _SpellChecker* dictionary = liveDictionary();
  for (const std::string& phrase : phrases) {
    phrases_.push_back(phrase);
    for (std::string_view piece : splitAtSpaces(phrase)) {
      if (piece.size() < kMinWordBytes) continue;
      std::string word(piece);
      wordMap_[word].push_back(phrase);
      if (dictionary && dictionary->add) dictionary->add(dictionary, word.c_str());
    }
  }
}

void clsKeyMatcher::addToSpellChecker(std::vector<std::string>& phrases) {
  _SpellChecker* dictionary = liveDictionary();
  const bool canAdd = dictionary && dictionary->add;
  for (std::string& phrase : phrases) {
    // The phrase is copied before the blank-stripping below, so phrases_ keeps the original while
    // the caller's vector is changed.
    phrases_.push_back(phrase);
    switch (mode_) {
      case MODE_WHOLE:
        if (canAdd) dictionary->add(dictionary, phrase.c_str());
        break;
      case MODE_NO_BLANKS:
        phrase.erase(std::remove_if(phrase.begin(), phrase.end(),
                                    [](char c) { return isAsciiSpace(c); }),
                     phrase.end());
        if (canAdd) dictionary->add(dictionary, phrase.c_str());
        break;
      case MODE_PIECES:
        if (canAdd) {
          // Every piece is added, including empty and short ones, unlike word mode.
          for (std::string_view piece : splitAtSpaces(phrase))
            dictionary->add(dictionary, std::string(piece).c_str());
        }
        break;
      default:
        break;
    }
  }
}

// In other modes result is left exactly as passed in.
void clsKeyMatcher::getMatch(const char* line, _result_match& result) const {
  if (mode_ == MODE_WORDS) getMatchText(line, result);
}

void clsKeyMatcher::getMatchText(const char* line, _result_match& result) const {
  std::vector<std::string> words;
  for (std::string_view piece : splitAtSpaces(line ? line : ""))
    if (piece.size() >= kMinWordBytes) words.emplace_back(piece);
  const int32_t lineWords = static_cast<int32_t>(words.size());

  _SpellChecker* dictionary = liveDictionary();
  if (dictionary && dictionary->search) {
    for (const std::string& word : words) {
      int32_t count = 0;
      _search_result** suggestions = dictionary->search(dictionary, word.c_str(), &count);
      if (suggestions) {
        calculateMatchResult(suggestions, count, lineWords, result);
        // Suggestions are only read during scoring, so they can be released right after it.
        if (dictionary->free_result) dictionary->free_result(dictionary, suggestions, count);
      }
    }
  }

  double best = 0;
  const std::string* bestPhrase = nullptr;
  // The comparison is strict, so on a tie the phrase first in byte order wins. If every percent is
  // 0, bestPhrase stays empty while found is still 1.
  for (const auto& [phrase, info] : result.phraseScores) {
    if (info.percent > best) {
      best = info.percent;
      bestPhrase = &phrase;
    }
  }
  result.found = result.phraseScores.empty() ? 0 : 1;
  result.bestPercent = best;
  result.bestPhrase = bestPhrase ? *bestPhrase : std::string();
  result.phraseCount = static_cast<int32_t>(result.phraseScores.size());
}

// The first touch sets the denominator from the phrase's full word count, short words included,
// and the line's count of long words. "TOTAL AMOUNT DUE" against a two-word line gives max(3, 2) *
// 100 = 300.
_term_info& clsKeyMatcher::termFor(const std::string& phrase, int32_t lineWords,
                                   _result_match& result) const {
  auto it = result.phraseScores.find(phrase);
  if (it != result.phraseScores.end()) {
    it->second.hits += 1;
    return it->second;
  }
  _term_info info;
  info.hits = 1;
  info.denominator = static_cast<double>(std::max(countWords(phrase), lineWords)) * 100;
  return result.phraseScores.emplace(phrase, info).first->second;
}

void clsKeyMatcher::calculateMatchResult(_search_result* const* suggestions, int32_t count,
                                         int32_t lineWords, _result_match& result) const {
  if (!suggestions) return;
  // The loop stops at the first null suggestion or at the first term that is not a phrase word, so
  // suggestions after it are not scored.
  for (int32_t i = 0; i < count; ++i) {
    const _search_result* suggestion = suggestions[i];
    if (!suggestion || !suggestion->term) break;
    const double base = basePoints(suggestion->distance);
    auto entry = wordMap_.find(suggestion->term);
    if (entry == wordMap_.end()) break;
    const std::vector<std::string>& owners = entry->second;
    if (owners.size() == 1) {
      _term_info& info = termFor(owners.front(), lineWords, result);
      // Continuing the example, an exact hit on a word owned by that phrase alone adds 150, which
      // gives a percent of 150 / 300 * 100 = 50.
      info.score += singlePhrasePoints(suggestion->distance, entry->first.size());
      info.percent = info.score / info.denominator * 100;
    } else {
      for (const std::string& phrase : owners) {
        _term_info& info = termFor(phrase, lineWords, result);
        // A word shared by several phrases adds the same base points to each of them: 100 exact,
        // 75 or 50 at distance 1 or 2, and 0 beyond.
        info.score += base;
        info.percent = info.score / info.denominator * 100;
      }
    }
  }
}

}  // namespace veltrio
