// File names as the command and the tools put them into their one-line
// messages. A name may hold any byte but '/' and NUL; written raw, a newline
// in it would start a second line that looks like the program's own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrio::tools {

namespace quoting {

// The length of the UTF-8 sequence of a printable character at `at`; 0 for a
// control character (C0, DEL, C1) or bytes that are no UTF-8.
inline std::size_t printableLength(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x20 || lead == 0x7F) return 0;
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4) return 0;
  unsigned long code = lead & (0x7F >> length);
  if (at + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF || (code >= 0x80 && code <= 0x9F)) return 0;
  return length;
}

// \a \b \t \n \v \f \r for bytes 7 to 13, else \ooo.
inline void appendEscape(std::string& out, unsigned char c) {
  constexpr std::string_view kLetters = "abtnvfr";
  out += '\\';
  if (c >= 7 && c <= 13) {
    out += kLetters[c - 7];
  } else {
    out += char('0' + (c >> 6));
    out += char('0' + ((c >> 3) & 7));
    out += char('0' + (c & 7));
  }
}

}  // namespace quoting

// `name` as a message shows it: as it is when it is UTF-8 without control
// characters; else quoted as $'...' (the form ls and stat use, which a shell
// reads back), with \a \b \t \n \v \f \r for those characters, \ooo for
// every other control character or byte that is no UTF-8, and \\ and \' for
// the quoting's own. A name that starts with $' is quoted too.
inline std::string quotedName(std::string_view name) {
  bool plain = !name.starts_with("$'");
  for (std::size_t i = 0; plain && i < name.size();) {
    const std::size_t n = quoting::printableLength(name, i);
    plain = n > 0;
    i += n;
  }
  if (plain) return std::string(name);
  std::string out = "$'";
  for (std::size_t i = 0; i < name.size();) {
    if (const std::size_t n = quoting::printableLength(name, i)) {
      if (name[i] == '\\' || name[i] == '\'') out += '\\';
      out.append(name.substr(i, n));
      i += n;
    } else {
      quoting::appendEscape(out, static_cast<unsigned char>(name[i++]));
    }
  }
  return out + "'";
}

// `text` (a library's message, say) with its C0 control characters and DEL
// escaped as quotedName() escapes them, the rest as it is: one line.
inline std::string withControlsEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      quoting::appendEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace veltrio::tools
