/*
 * Provides byte-wise text helpers used by the engine: integer reading, word splitting and
 * counting, trimming, upper-casing, parsing four-number area strings and case-blind comparison. It
 * also wraps the 8-bit PCRE2 API in calls shaped like the older pcre interface. Every match
 * allocates and frees its own match-data block and runs over the whole zero-terminated subject.
 * Match, depth and heap limits are reported as a plain no-match.
 */
#include "engine/TextHelpers.h"

#include <charconv>
#include <iostream>
#include <stdexcept>
#include <string>

namespace veltrio {

namespace {

bool isTrimByte(char c) {
    return c == '.' || c == ' ' || c == ':' || c == ';' || c == '/' || c == '\\';
}

std::string_view viewOf(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// Releases a match-data block when the scope ends.
struct MatchData {
    explicit MatchData(const pcre* code)
        : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* data;
};

int matchWhole(const pcre* code, const char* subject, pcre2_match_data* data) {
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), PCRE2_ZERO_TERMINATED,
                         0, 0, data, nullptr);
    switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
        return PCRE2_ERROR_NOMATCH;
    default:
        return rc;
    }
}

}  // namespace

IntRead readLeadingInt(std::string_view text, int& out) {
    size_t i = 0;
    while (i < text.size() && isAsciiSpace(text[i])) ++i;
    // A '+' is skipped only when a digit follows, since std::from_chars accepts '-' but not '+'. "
    // +42x" reads 42, while a bare "+" reads as noDigits.
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && isAsciiDigit(text[i + 1])) ++i;
    const char* first = text.data() + i;
    const std::from_chars_result r = std::from_chars(first, text.data() + text.size(), out, 10);
    if (r.ec == std::errc::result_out_of_range) return IntRead::outOfRange;
    if (r.ec != std::errc() || r.ptr == first) return IntRead::noDigits;
    return IntRead::ok;
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isAsciiSpace(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !isAsciiSpace(text[i])) ++i;
        // Runs of white space give no empty words, so "  ab  c " yields "ab" and "c".
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

std::string filterString(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && isTrimByte(text[first])) ++first;
    size_t last = text.size();
    while (last > first && isTrimByte(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

std::string filterString(const char* text) { return filterString(viewOf(text)); }

int countWords(std::string_view text) {
    int words = 0;
    bool inWord = false;
    for (char c : text) {
        if (isAsciiSpace(c)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

int countWords(const char* text) { return countWords(viewOf(text)); }

std::string _strupr(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = toAsciiUpper(c);
    return out;
}

std::string _strupr(const char* text) { return _strupr(viewOf(text)); }

std::vector<double> getValuesFromAreaString(std::string_view text) {
    std::vector<double> values;
    bool readable = true;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string_view::npos) end = text.size();
        int value = 0;
        // Each piece between semicolons must begin with a number. Text after the digits is
        // ignored, so "12px" reads 12, while an empty piece such as the middle of "1;;3;4" stops
        // parsing.
        if (readLeadingInt(text.substr(pos, end - pos), value) != IntRead::ok) {
            readable = false;
            break;
        }
        values.push_back(static_cast<double>(value));
        // A single trailing ';' moves pos to the end and ends the loop, so "1;2;3;4;" still gives
        // four values.
        pos = end + 1;
    }
    // Empty text gives no values, and five pieces give too many. Either way the list is emptied
    // and the line is printed.
    if (!readable || values.size() != 4) {
        std::cerr << "Error: Input string does not have four values.\n";
        values.clear();
    }
    return values;
}

pcre* pcre_compile(const char* pattern, int, const char**, int*, const unsigned char*) {
    if (!pattern) return nullptr;
    int error = 0;
    PCRE2_SIZE offset = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0,
                         &error, &offset, nullptr);
}

int pcre_exec(const pcre* code, const void*, const char* subject, int, int, int, int*, int) {
    if (!code || !subject) return PCRE2_ERROR_NOMATCH;
    MatchData md(code);
    if (!md.data) return PCRE2_ERROR_NOMEMORY;
    return matchWhole(code, subject, md.data);
}

void pcre_free(pcre* code) { pcre2_code_free(code); }

int pcre_get_substring_list(const pcre* code, const char* subject, const char*** listptr, int*) {
    // The output is nulled first so that every failure path, including a missing pattern or
    // subject, leaves it null.
    if (listptr) *listptr = nullptr;
    if (!code || !subject) return PCRE2_ERROR_NOMATCH;
    if (!listptr) return PCRE2_ERROR_NULL;
    MatchData md(code);
    if (!md.data) return PCRE2_ERROR_NOMEMORY;
    int rc = matchWhole(code, subject, md.data);
    if (rc < 0) return rc;
    PCRE2_UCHAR** list = nullptr;
    rc = pcre2_substring_list_get(md.data, &list, nullptr);
    // The list is handed over only when PCRE2 reports success with 0.
    if (rc == 0) *listptr = const_cast<const char**>(reinterpret_cast<char**>(list));
    return rc;
}

void pcre_free_substring_list(const char** list) {
    if (list) pcre2_substring_list_free(reinterpret_cast<PCRE2_SPTR*>(list));
}

bool equalsIgnoreCase(const char* a, const char* b) {
    a = orEmpty(a);
    b = orEmpty(b);
    // A mismatch returns false. Equal upper-cased bytes that are both the terminator mean both
    // strings ended together.
    for (;; ++a, ++b) {
        const char ca = toAsciiUpper(*a);
        const char cb = toAsciiUpper(*b);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

}  // namespace veltrio
