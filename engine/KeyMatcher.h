// Fuzzy phrase matcher: scores how well one recognised line matches each of
// a set of phrases, allowing one-letter errors per word. Phrase words live in
// the process-wide shared dictionary.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct _SpellChecker;
struct _search_result;

namespace veltrio {

// Score of one phrase for one line.
struct _term_info {
  double hits = 0;         // suggestion steps that touched the phrase
  double score = 0;        // points collected
  double percent = 0;      // score / denominator * 100
  double denominator = 0;  // max(words of the phrase, long words of the line) * 100
};

// Outcome of scoring one line. Created empty by the caller, who owns it.
struct _result_match {
  int32_t found = 0;         // 1 when at least one phrase was scored
  double bestPercent = 0;    // percent of the best phrase
  std::string bestPhrase;    // "" when nothing was scored
  int32_t phraseCount = 0;   // number of phrases scored
  std::map<std::string, _term_info> phraseScores;  // byte order of phrases
};

class clsKeyMatcher {
 public:
  // Mode 4 matches word by word; 1, 2 and 3 only build (they never score).
  enum : int32_t { MODE_WHOLE = 1, MODE_NO_BLANKS = 2, MODE_PIECES = 3, MODE_WORDS = 4 };

  explicit clsKeyMatcher(int32_t mode);
  clsKeyMatcher(const clsKeyMatcher&) = delete;
  clsKeyMatcher& operator=(const clsKeyMatcher&) = delete;

  // Builds the matcher over the phrases. Mode 2 strips the white space of
  // the caller's phrases in place (the matcher keeps the originals).
  void initializeMatcher(std::vector<std::string>& phrases);
  void addToSpellCheckerAndDictionary(const std::vector<std::string>& phrases);
  void addToSpellChecker(std::vector<std::string>& phrases);

  // Scores a line into `result` (mode 4 only; otherwise it stays not found).
  void getMatch(const char* line, _result_match& result) const;
  void getMatchText(const char* line, _result_match& result) const;

  // Scores the suggestions of one line word; `lineWords` is the number of
  // line words of three bytes or more.
  void calculateMatchResult(_search_result* const* suggestions, int32_t count,
                            int32_t lineWords, _result_match& result) const;

  int32_t mode() const { return mode_; }
  const std::vector<std::string>& phrases() const { return phrases_; }
  const std::map<std::string, std::vector<std::string>>& wordMap() const { return wordMap_; }

 private:
  _SpellChecker* liveDictionary() const;
  _term_info& termFor(const std::string& phrase, int32_t lineWords, _result_match& result) const;

  int32_t mode_;
  _SpellChecker* dictionary_;  // shared, not owned; null when there is none
  std::vector<std::string> phrases_;
  std::map<std::string, std::vector<std::string>> wordMap_;
};

}  // namespace veltrio
