// Text helpers and the thin regular-expression layer of the engine.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <string>
#include <string_view>
#include <vector>

namespace veltrio {

// Compiled regular expression (8-bit PCRE2 code).
using pcre = pcre2_code;

// Null reads as the empty text.
inline const char* orEmpty(const char* text) { return text ? text : ""; }

// Byte-wise ASCII character tests and case mapping, the same under every
// locale: bytes of 0x80 and above are never space, digits or letters.
constexpr bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr char toAsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
constexpr char toAsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Leading decimal integer as std::stoi reads it in the C locale: ASCII
// blanks, an optional sign, digits up to the first other byte.
enum class IntRead { ok, noDigits, outOfRange };
IntRead readLeadingInt(std::string_view text, int& out);

// Words split at ASCII white space, as a stream extraction in the C locale
// reads them.
std::vector<std::string> splitWords(std::string_view text);

// Equality without regard to ASCII letter case; null reads as "".
bool equalsIgnoreCase(const char* a, const char* b);

// The text less every leading and trailing '.', ' ', ':', ';', '/' and '\\'.
std::string filterString(std::string_view text);
std::string filterString(const char* text);  // null reads as ""

// Number of maximal runs of bytes that are not ASCII white space.
int countWords(std::string_view text);
int countWords(const char* text);  // null reads as ""

// Upper-cased copy (ASCII letters only).
std::string _strupr(std::string_view text);
std::string _strupr(const char* text);  // null reads as ""

// Four integers separated by ';' as doubles; empty (and a line on stderr)
// unless exactly four numbers could be read.
std::vector<double> getValuesFromAreaString(std::string_view text);

// Compiles the whole pattern with no options; the other arguments are
// accepted for call compatibility and not used. Null when the pattern is
// refused.
pcre* pcre_compile(const char* pattern, int options = 0,
                   const char** errptr = nullptr, int* erroffset = nullptr,
                   const unsigned char* tableptr = nullptr);

// Matches over the whole subject from offset 0. A positive count on a match,
// -1 when there is no match (also for a null pattern or subject, and when a
// match limit is hit), another negative PCRE2 code on other errors. Only
// `code` and `subject` are used.
int pcre_exec(const pcre* code, const void* extra, const char* subject,
              int length = 0, int startoffset = 0, int options = 0,
              int* ovector = nullptr, int ovecsize = 0);

// Releases a compiled pattern; null is accepted.
void pcre_free(pcre* code);

// Matches like pcre_exec and, on a match, stores the captured substrings
// (whole match first, null-terminated list) through `listptr`; returns 0 then.
// Otherwise a negative code and `*listptr` is set to null. The list belongs to
// the caller and goes back through pcre_free_substring_list. `count` is not
// written.
int pcre_get_substring_list(const pcre* code, const char* subject,
                            const char*** listptr, int* count = nullptr);

// Releases a list made by pcre_get_substring_list; null is accepted.
void pcre_free_substring_list(const char** list);

}  // namespace veltrio
