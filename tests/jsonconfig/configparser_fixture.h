// Helpers for the configuration reader tests: a JSON tree builder, a logger
// that keeps every message, and a context over two fresh arenas.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "jsonconfig/configparser.h"
#include "jsonconfig/json.h"
#include "jsonconfig/memcache.h"

namespace cfgtest {

using JV = _jsonvalue*;

// Every builder below allocates through this one global json_ctx, so a tree built with them must
// be released with json_free_value on the same context, which is what Tree does.
inline struct json_ctx* C() { return &json_ctx; }

inline JV jnull() { return json_new_number(C(), JSON_NULL, 0); }
// The stored number matches the type: 1 with JSON_TRUE and 0 with JSON_FALSE.
inline JV jbool(bool b) { return json_new_number(C(), b ? JSON_TRUE : JSON_FALSE, b ? 1 : 0); }
inline JV jint(int64_t n) { return json_new_number(C(), JSON_INTEGER, n); }
inline JV jdbl(double d) { return json_new_double(C(), d); }
inline JV jstr(const char* s) { return json_new_string(C(), s, 0); }

// Items are appended in argument order, so JSON index i is the i-th argument and the reader's
// 1-based element numbers in log messages count from the first argument.
inline JV jarr(std::initializer_list<JV> items) {
  JV a = json_new_array(C(), 0);
  for (JV v : items) json_array_add(C(), a, v);
  return a;
}

// Members are appended in order with no check for repeated names, which lets tests build objects
// that name a member twice.
inline JV jobj(std::initializer_list<std::pair<const char*, JV>> members) {
  JV o = json_new_object(C(), 0);
  for (const auto& [name, v] : members) json_object_add_char_name(C(), o, name, v);
  return o;
}

// Owns a tree for the length of a test.
struct Tree {
  JV v;
  explicit Tree(JV value) : v(value) {}
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  // Copying is deleted so each tree is freed exactly once, through the same context that built it.
  ~Tree() { json_free_value(C(), v); }
  // The implicit conversion lets a Tree be passed straight to reader functions that take a JV.
  operator JV() const { return v; }
};

struct CaptureLog {
  // The logger carries this as its user data, so print can find the owning CaptureLog; a copied
  // CaptureLog's logger would still point at the original.
  config_parser_logger logger{&CaptureLog::print, this};
  std::vector<std::string> lines;

  // The size is measured first on a va_copy because a va_list can be walked only once. The second
  // pass writes exactly n characters plus the terminator into std::string's trailing null slot. A
  // negative n from a format error yields an empty line.
  __attribute__((format(printf, 2, 3))) static void print(config_parser_logger* lg,
                                                          const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, ap);
    va_end(ap);
    static_cast<CaptureLog*>(lg->user_data)->lines.push_back(line);
  }

  // Matches whole lines only; a message that is merely contained in a longer line does not count.
  bool has(const std::string& line) const {
    for (const auto& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  // Joins every captured line with newlines, used as the failure text in assertions.
  std::string all() const {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
};

// A reader context over fresh arenas and a capturing logger.
struct ReaderFixture : ::testing::Test {
  CaptureLog log;
  mem_cache* strings = mem_cache_create(1024, 512, 0);
  // Records and lists come from this arena; ArrayOfRecords checks that a record list from it is
  // 16-byte aligned.
  mem_cache* records = mem_cache_create(1024, 512, 16);
  // Owns the pointer array that ctx.parsers points into, so it must live as long as ctx is used.
  std::vector<const config_parser*> kinds;
  _config_parser_context ctx{};

  // Resets every context field, so a test that broke one field can call it again to start clean.
  // Reassigning kinds may move its storage, which is why parsers and num_parsers are refreshed
  // here each time.
  void use(std::initializer_list<const config_parser*> parsers, const char* base = ".") {
    kinds.assign(parsers);
    ctx.reserved = 0;
    ctx.string_mem = strings;
    ctx.other_mem = records;
    ctx.logger = &log.logger;
    ctx.base_path = base;
    ctx.parsers = kinds.data();
    ctx.num_parsers = static_cast<int32_t>(kinds.size());
    ctx.allow_undeclared_members = 0;
  }

  // Freeing the arenas invalidates every string, list and pair the reader stored into records
  // during the test.
  ~ReaderFixture() override {
    mem_cache_free(strings);
    mem_cache_free(records);
  }
};

}  // namespace cfgtest
