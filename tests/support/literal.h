// Prints a test case's text the way its C++ literal reads: quoted, with
// quotes, backslashes and bytes outside printable ASCII escaped, so a case
// shows on one line and can be found in its test file.
#pragma once

#include <cstdio>
#include <ostream>

namespace veltrio_test {

inline void printLiteral(const char* text, std::ostream* os) {
  *os << '"';
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
    switch (*p) {
      case '"':
        *os << "\\\"";
        break;
      case '\\':
        *os << "\\\\";
        break;
      case '\n':
        *os << "\\n";
        break;
      case '\r':
        *os << "\\r";
        break;
      case '\t':
        *os << "\\t";
        break;
      default:
        if (*p < 0x20 || *p >= 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", *p);
          *os << hex;
        } else {
          *os << static_cast<char>(*p);
        }
    }
  }
  *os << '"';
}

}  // namespace veltrio_test
