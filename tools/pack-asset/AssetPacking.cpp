/*
 * Checks a configuration text the way the engine loads it, and rewrites it as plain JSON.
 * engineRefusal parses the text and runs the kind's engine loader from loaderOf. When the loader
 * refuses, PlaceWalker re-tokenises the text into a Node tree of line and column places that runs
 * parallel to the parsed _jsonvalue tree. Locator then replays the engine's descriptor tables,
 * record by record and member by member, to find the first member that fails. nonUtf8Text walks
 * the same pair of trees with a PCRE2 UTF check, while plainJson, realText and quoted write a tree
 * back out and sameTree compares two trees. Every parse uses the shared json_ctx, which
 * json_ctx_functions sets up again before each use.
 */
#include "tools/pack-asset/AssetPacking.h"

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/DocConfiguration.h"
#include "jsonconfig/configparser.h"
#include "jsonconfig/json.h"
#include "jsonconfig/jsonctx.h"
#include "jsonconfig/jsonparser.h"
#include "jsonconfig/jsontokeniser.h"
#include "jsonconfig/memcache.h"

namespace veltrio::packing {
namespace {

// The base path the engine's bridge hands its loaders.
constexpr const char* kBasePath = "../";

// Entry points and descriptor tables of one configuration kind. load fills an Output from a text
// and a base path and returns nonzero on refusal, and release frees what load filled. parsers,
// count and root are the tables Locator replays member by member.
struct Loader {
  int (*load)(void*, const char*, const char*);
  int (*release)(void*);
  const config_parser* const* parsers;
  int32_t count;
  const _config_root_element* root;
};

// ConfigKind::extraction, and any value outside the enum, falls out of the switch to the
// extractor's loader after it.
Loader loaderOf(ConfigKind kind) {
  switch (kind) {
    case ConfigKind::document:
      return {parse_document_config, free_document_config, config_parser_set_for_document,
              num_config_parser_set_for_document, &config_elements1};
    case ConfigKind::entity:
      return {parse_entity_config, free_entity_config, config_parser_set, num_config_parser_set,
              &config_elements};
    case ConfigKind::extraction:
      break;
  }
  return {parse_extractor_config, free_extractor_config, config_parser_set_for_ExtractorMAP,
          num_config_parser_set_for_ExtractorMAP, &ExtractorMapping_elements};
}

// The list pointer and count a loader fills.
struct Output {
  // kindList casts list to an array of the kind's records; count is the number of entries in it.
  void* list = nullptr;
  int32_t count = 0;
};

// Frees through the same shared json_ctx that parse allocated with, so a Tree is released the way
// it was made.
struct TreeFree {
  void operator()(_jsonvalue* v) const { json_free_value(&json_ctx, v); }
};
using Tree = std::unique_ptr<_jsonvalue, TreeFree>;

// json_ctx_functions runs before every parse. When parsing fails, row and col receive the parser's
// 0-based place of the error, which engineRefusal hands to placeInText. Callers that do not want
// the place pass null, as nonUtf8Text does.
Tree parse(const std::string& text, int* row, int* col) {
  json_ctx_functions(&json_ctx);
  return Tree(parse_json_string(&json_ctx, text.c_str(), row, col));
}

// --- places of the source's values ----------------------------------------

struct Place {
  int line = 0;
  int column = 0;
};

// A loader's complaint as the packer shows it: without the name of the
// reader's function that leads it ("parse_json_request request KEYS member
// ..."), since what it says is about the source, where the function is about
// the engine; and with one blank, not the reader's two, after the record
// kind ("request KEYS  member name ...").
std::string tidiedComplaint(const std::string& complaint) {
  // Example: "parse_json_request request KEYS  member name" loses its first word, and then one of
  // the two blanks after KEYS, which gives "request KEYS member name".
  std::string text = complaint;
  const size_t space = text.find(' ');
  if (space != std::string::npos) {
    const std::string_view first(text.data(), space);
    // The first word counts as a reader's name only when it holds an underscore and nothing but
    // lowercase letters and underscores, so a first word such as "request" or "KEYS" is kept.
    const bool readerName = first.find('_') != std::string_view::npos &&
                            std::all_of(first.begin(), first.end(),
                                        [](char c) { return c == '_' || (c >= 'a' && c <= 'z'); });
    if (readerName) text.erase(0, space + 1);
  }
  constexpr std::string_view kRequest = "request ";
  if (text.starts_with(kRequest)) {
    const size_t afterKind = text.find(' ', kRequest.size());
    // Here afterKind is the blank that ends the record kind, searched for from just past "request
    // ". Only a doubled blank at that spot is cut, so single blanks and later double blanks stay
    // as they are.
    if (afterKind != std::string::npos && text.compare(afterKind, 2, "  ") == 0) {
      text.erase(afterKind, 1);
    }
  }
  return text;
}

// The 1-based place of the parser's 0-based line and column, within the
// text: at the end of a text its column can run past the last line.
Place placeInText(const std::string& text, int row, int column) {
  size_t start = 0;
  int line = 0;
  for (; line < row; ++line) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Without a newline after start, find gives npos and the min clamps end to the text's size.
  const size_t end = std::min(text.find('\n', start), text.size());
  return {line + 1,
          static_cast<int>(std::min<size_t>(size_t(std::max(column, 0)), end - start)) + 1};
}

// The places of one value and, for containers, of its parts (for objects
// also of each member's name), in the tree's order.
struct Node {
  // For objects, names holds each member's name place, parallel to parts; for arrays names stays
  // empty, and for scalars both stay empty.
  Place at;
  std::vector<Place> names;
  std::vector<Node> parts;
};

// Walks the tokens of a text that parsed, noting where each value starts.
class PlaceWalker {
 public:
  // text_ borrows the caller's string, which must outlive the walker. If the tokeniser cannot be
  // allocated, tokeniser_ stays null and walk yields nothing. Unquoted member names are switched
  // on so the walker accepts JSON_TOKEN_NAME member names. next() loads the first token so that
  // value() starts on it.
  explicit PlaceWalker(const std::string& text) : text_(text.c_str()) {
    json_ctx_functions(&json_ctx);
    tokeniser_ = json_tokeniser_alloc(&json_ctx);
    if (tokeniser_ == nullptr) return;
    json_tokeniser_targets(tokeniser_, &string_, &number_, &token_);
    json_tokeniser_integer_target(tokeniser_, &integer_);
    json_tokeniser_prepare(tokeniser_, text.c_str());
    json_tokeniser_unquoted_membernames(tokeniser_, 1);
    next();
  }
  ~PlaceWalker() { json_tokeniser_free(tokeniser_); }
  PlaceWalker(const PlaceWalker&) = delete;
  PlaceWalker& operator=(const PlaceWalker&) = delete;

  // Yields nothing when the tokeniser is missing or the token stream breaks the grammar value()
  // accepts, so engineRefusal then leaves its refusal unplaced.
  std::optional<Node> walk() {
    Node root;
    if (tokeniser_ == nullptr || !value(root, 0)) return std::nullopt;
    return root;
  }

 private:
  // The token's line, and its column counted in bytes from its line's start.
  void next() {
    // The column is found by scanning back from the token's first byte to the previous newline.
    // Example: a token after two blanks on a line gives column 3. A token with no start pointer is
    // measured from the text's start, which gives column 1 there.
    code_ = json_get_token(tokeniser_);
    const char* start = token_.start != nullptr ? token_.start : text_;
    const char* line = start;
    while (line > text_ && line[-1] != '\n') --line;
    here_ = {token_.line + 1, static_cast<int>(start - line) + 1};
  }

  bool value(Node& node, int depth) {
    // Past 1000 nested levels the walk gives up instead of recursing deeper.
    if (depth > 1000) return false;
    node.at = here_;
    if (code_ == JSON_TOKEN_LBRACE) {
      next();
      // The comma operator steps past the closing token and then reports success, so the caller
      // sees the token that follows the container.
      if (code_ == JSON_TOKEN_RBRACE) return next(), true;
      for (;;) {
        // A member name may be a quoted string or a bare name. Its place is pushed before its
        // value's Node, keeping names[i] and parts[i] paired.
        if (code_ != JSON_TOKEN_STRING && code_ != JSON_TOKEN_NAME) return false;
        node.names.push_back(here_);
        next();
        if (code_ != JSON_TOKEN_COLON) return false;
        next();
        node.parts.emplace_back();
        if (!value(node.parts.back(), depth + 1)) return false;
        if (code_ == JSON_TOKEN_RBRACE) return next(), true;
        if (code_ != JSON_TOKEN_COMMA) return false;
        next();
      }
    }
    if (code_ == JSON_TOKEN_LBRACKET) {
      next();
      if (code_ == JSON_TOKEN_RBRACKET) return next(), true;
      for (;;) {
        node.parts.emplace_back();
        if (!value(node.parts.back(), depth + 1)) return false;
        if (code_ == JSON_TOKEN_RBRACKET) return next(), true;
        if (code_ != JSON_TOKEN_COMMA) return false;
        next();
      }
    }
    // Any other token ends the value: codes that sort below JSON_TOKEN_NULL and bare names are
    // refused as values, and every other code is taken as one scalar token.
    if (code_ < JSON_TOKEN_NULL || code_ == JSON_TOKEN_NAME) return false;
    next();
    return true;
  }

  // string_, number_ and integer_ are the targets the tokeniser writes token values into; code_ is
  // the current token and here_ is its place.
  const char* text_;
  json_tokeniser* tokeniser_ = nullptr;
  json_token token_{};
  char* string_ = nullptr;
  double number_ = 0;
  int64_t integer_ = 0;
  int code_ = JSON_TOKEN_ILLEGAL;
  Place here_;
};

// --- the member a refusal is about ------------------------------------------

// Reads records with the engine's descriptor tables, quietly, to find the
// first member whose reading fails, the way the whole load met it.
class Locator {
 public:
  // Two memory caches, one for strings and one for records, back every parse_json_config call this
  // Locator makes. The context takes its parser table from the loader, uses the same base path as
  // the load, and allows undeclared members.
  explicit Locator(const Loader& loader)
      : strings_(mem_cache_create(1024, 512, 0)), records_(mem_cache_create(1024, 512, 16)) {
    context_.string_mem = strings_;
    context_.other_mem = records_;
    context_.logger = &logger_;
    context_.base_path = kBasePath;
    context_.parsers = loader.parsers;
    context_.num_parsers = loader.count;
    context_.allow_undeclared_members = 1;
  }
  ~Locator() {
    mem_cache_free(strings_);
    mem_cache_free(records_);
  }
  Locator(const Locator&) = delete;
  Locator& operator=(const Locator&) = delete;

  // The place of the first failing member under the root member `root`.
  std::optional<Place> inFile(const _jsonvalue* tree, const Node& node,
                              const _config_root_element& root) {
    // A root that is not an object is placed at the whole value. The loop is bounded by both
    // trees' counts, so a Node tree shorter than the parsed tree cannot be indexed past its end.
    if (tree->type != JSON_OBJECT) return node.at;
    for (uint64_t i = 0; i < tree->value.set->count && i < node.parts.size(); ++i) {
      const json_member* member = json_object_member(tree, i);
      if (std::strcmp(member->name->text, root.root_name) != 0) continue;
      const _jsonvalue* list = member->value;
      // An object or a string where the root member's list belongs is placed at that member's
      // name. Other non-array values are skipped, and a later member with the same name is still
      // tried.
      if (list->type == JSON_OBJECT || list->type == JSON_STRING) return node.names[i];
      if (list->type != JSON_ARRAY) continue;
      if (std::optional<Place> p = inRecords(root.record_kind, list, node.parts[i])) return p;
    }
    return std::nullopt;
  }

 private:
  // Linear search of the context's parsers by exact name; null when no parser has that name.
  const config_parser* parser(const char* kind) const {
    for (int32_t i = 0; i < context_.num_parsers; ++i) {
      if (std::strcmp(context_.parsers[i]->name, kind) == 0) return context_.parsers[i];
    }
    return nullptr;
  }

  bool fails(const char* kind, const _jsonvalue* object) {
    const config_parser* p = parser(kind);
    // An unknown record kind counts as failing. Each try reads into a fresh zeroed buffer of
    // record_size plus 16 bytes.
    if (p == nullptr) return true;
    std::vector<unsigned char> record(static_cast<size_t>(p->record_size) + 16);
    return parse_json_config(&context_, kind, object, record.data()) != 0;
  }

  // The first failing record of a list (a null among others fails too).
  std::optional<Place> inRecords(const char* kind, const _jsonvalue* list, const Node& node) {
    const uint64_t n = list->value.set->count;
    for (uint64_t e = 0; e < n && e < node.parts.size(); ++e) {
      const _jsonvalue* element = json_array_element(list, e);
      // A lone null in the list is skipped. A null among other elements, like any other non-object
      // element, is placed at that element.
      if (element->type == JSON_NULL && n == 1) continue;
      if (element->type != JSON_OBJECT) return node.parts[e].at;
      if (fails(kind, element)) return inRecord(kind, element, node.parts[e]);
    }
    return std::nullopt;
  }

  // The member that makes a record fail: the last of the shortest failing
  // run of its first members (so a repeated member is met at its repeat),
  // or the failing record inside it.
  Place inRecord(const char* kind, const _jsonvalue* object, const Node& node) {
    // Tries growing prefixes of the record's members until one fails. Example: for members a, b,
    // a, the prefixes {a} and {a, b} pass and {a, b, a} fails, so the place is the second a's
    // name.
    const json_set* set = object->value.set;
    const uint64_t n = set->count;
    for (uint64_t j = 0; j < n && j < node.names.size(); ++j) {
      // The run shares the record's items and only shows its first j+1 members, so no member is
      // copied and the record's own set is untouched.
      json_set run{set->capacity, j + 1, set->items};
      _jsonvalue first{};
      first.type = JSON_OBJECT;
      first.value.set = &run;
      if (!fails(kind, &first)) continue;
      const json_member* member = json_object_member(object, j);
      const config_parser* p = parser(kind);
      // Looks up the descriptor of the blamed member. Only object-typed members with a validator
      // are searched further: an array through inRecords, an object through inRecord when it fails
      // by itself. Otherwise the place is the member's name.
      for (int32_t d = 0; p != nullptr && d < p->num_elements; ++d) {
        const config_parser_element& element = p->elements[d];
        if (std::strcmp(element.name, member->name->text) != 0) continue;
        if (element.ctype != CONFIG_CTYPE_OBJECT || element.object_validator == nullptr) break;
        const _jsonvalue* value = member->value;
        if (value->type == JSON_ARRAY) {
          if (std::optional<Place> inner =
                  inRecords(element.object_validator, value, node.parts[j])) {
            return *inner;
          }
        } else if (value->type == JSON_OBJECT && fails(element.object_validator, value)) {
          return inRecord(element.object_validator, value, node.parts[j]);
        }
        break;
      }
      return node.names[j];
    }
    // When no prefix fails within the members the Node tree knows, the record's own place is
    // given.
    return node.at;
  }

  mem_cache* strings_;
  mem_cache* records_;
  config_parser_logger logger_{};
  _config_parser_context context_{};
};

// --- texts that must be UTF-8 -------------------------------------------------

// PCRE2's check of UTF-8 subjects: an empty pattern compiled for UTF matches
// any valid text and refuses any other before matching.
class Utf8Check {
 public:
  // data_ is created only when compiling succeeded, so ready() being true means both the code and
  // the match data exist.
  Utf8Check() {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(""), 0, PCRE2_UTF, &error, &offset, nullptr);
    if (code_ != nullptr) data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  ~Utf8Check() {
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
  }
  Utf8Check(const Utf8Check&) = delete;
  Utf8Check& operator=(const Utf8Check&) = delete;

  bool ready() const { return data_ != nullptr; }

  // Whether every text of the tree (member names and string values) is
  // UTF-8; otherwise `place` is the first bad one's, when `node` knows it.
  bool allValid(const _jsonvalue* v, const Node* node, std::optional<Place>& place) {
    // Strings are checked at their own place, while numbers, literals and other scalars always
    // pass. For objects the name is checked before the value. The walk stops at the first bad
    // text, and place is set only when the Node tree reaches that far.
    if (v->type == JSON_STRING)
      return valid(v->value.string->text, node ? &node->at : nullptr, place);
    if (v->type != JSON_ARRAY && v->type != JSON_OBJECT) return true;
    const uint64_t n = v->value.set->count;
    for (uint64_t i = 0; i < n; ++i) {
      const Node* part = node != nullptr && i < node->parts.size() ? &node->parts[i] : nullptr;
      if (v->type == JSON_ARRAY) {
        if (!allValid(json_array_element(v, i), part, place)) return false;
        continue;
      }
      const json_member* m = json_object_member(v, i);
      const Place* name = node != nullptr && i < node->names.size() ? &node->names[i] : nullptr;
      if (!valid(m->name->text, name, place) || !allValid(m->value, part, place)) return false;
    }
    return true;
  }

 private:
  bool valid(const char* text, const Place* at, std::optional<Place>& place) {
    // The subject's length comes from strlen, so only the bytes before the first NUL are checked.
    if (pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text), std::strlen(text), 0, 0, data_,
                    nullptr) >= 0) {
      return true;
    }
    if (at != nullptr) place = *at;
    return false;
  }

  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

// --- plain JSON -------------------------------------------------------------

std::string quoted(const char* text) {
  std::string out = "\"";
  for (const unsigned char c : std::string(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool writePlain(const _jsonvalue* v, int depth, std::string& out) {
  // At depth 0, members are indented two spaces and the closing bracket none; each level adds two
  // spaces to both.
  const std::string pad(2 * (depth + 1), ' ');
  const std::string closePad(2 * depth, ' ');
  switch (v->type) {
    case JSON_NULL:
      out += "null";
      return true;
    case JSON_TRUE:
      out += "true";
      return true;
    case JSON_FALSE:
      out += "false";
      return true;
    case JSON_INTEGER:
      out += std::to_string(v->value.integer);
      return true;
    case JSON_DOUBLE: {
      // Any non-finite double makes realText give nothing, and the whole write then fails.
      const std::optional<std::string> text = realText(v->value.dbl);
      if (!text) return false;
      out += *text;
      return true;
    }
    case JSON_STRING:
      out += quoted(v->value.string->text);
      return true;
    case JSON_ARRAY:
    case JSON_OBJECT: {
      const bool object = v->type == JSON_OBJECT;
      const uint64_t n = v->value.set->count;
      // Empty containers are written on one line as {} or [].
      if (n == 0) {
        out += object ? "{}" : "[]";
        return true;
      }
      out += object ? "{\n" : "[\n";
      for (uint64_t i = 0; i < n; ++i) {
        out += pad;
        const _jsonvalue* part = nullptr;
        if (object) {
          const json_member* m = json_object_member(v, i);
          out += quoted(m->name->text) + ": ";
          part = m->value;
        } else {
          part = json_array_element(v, i);
        }
        if (!writePlain(part, depth + 1, out)) return false;
        out += i + 1 < n ? ",\n" : "\n";
      }
      out += closePad + (object ? "}" : "]");
      return true;
    }
    default:
      // Any type not handled above makes the write fail.
      return false;
  }
}

}  // namespace

std::optional<ConfigKind> kindOfFile(const std::string& path) {
  // Only the last path component is compared, exactly and case-sensitively, so
  // "dir/DocConfig.json" is a document configuration and "docconfig.json" is none.
  const std::string name = std::filesystem::path(path).filename().string();
  if (name == "DocConfig.json") return ConfigKind::document;
  if (name == "Conf_Entity.json") return ConfigKind::entity;
  if (name == "ExtractionConfig.json") return ConfigKind::extraction;
  return std::nullopt;
}

std::optional<Refusal> engineRefusal(ConfigKind kind, const std::string& text) {
  // Parsed first: the entity loader prints its parse error on standard output.
  int row = 0;
  int col = 0;
  const Tree tree = parse(text, &row, &col);
  // A text that does not parse is refused here with its clamped place before any loader runs,
  // which also keeps the entity loader's own parse error off standard output.
  if (!tree) {
    const Place at = placeInText(text, row, col);
    return Refusal{at.line, at.column, "not valid JSON"};
  }

  const Loader loader = loaderOf(kind);
  Output output;
  const int result = loader.load(&output, text.c_str(), kBasePath);
  // The loader's complaint is taken right after the load, before its output is released.
  const std::string complaint = config_load_problem();
  loader.release(&output);
  if (result == 0) return std::nullopt;

  // With no complaint text the refusal reads "refused"; line and column stay 0 unless a member is
  // found.
  Refusal refusal{0, 0, complaint.empty() ? "refused" : tidiedComplaint(complaint)};
  // The place is sought only when the tokens walk cleanly into a Node tree; Locator replays the
  // same loader's tables from the configured root.
  if (const std::optional<Node> node = PlaceWalker(text).walk()) {
    Locator locator(loader);
    if (std::optional<Place> place = locator.inFile(tree.get(), *node, *loader.root)) {
      refusal.line = place->line;
      refusal.column = place->column;
    }
  }
  return refusal;
}

std::string withoutByteOrderMark(std::string text) {
  // Only one mark, at the very start, is removed; the rest of the text is left as it is.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

std::optional<Refusal> nonUtf8Text(const std::string& text) {
  const Tree tree = parse(text, nullptr, nullptr);
  // Text that does not parse gives nothing here; engineRefusal reports such text as invalid JSON.
  if (!tree) return std::nullopt;
  const std::optional<Node> node = PlaceWalker(text).walk();
  Utf8Check check;
  // Without a working check the text is refused rather than passed.
  if (!check.ready()) return Refusal{0, 0, "cannot check the texts for UTF-8"};
  std::optional<Place> place;
  if (!check.allValid(tree.get(), node ? &*node : nullptr, place)) {
    return Refusal{place ? place->line : 0, place ? place->column : 0, "text not valid UTF-8"};
  }
  return std::nullopt;
}

std::optional<std::string> realText(double value) {
  // Example: 3.0 prints as "3" and becomes "3.0"; 0.0001 prints as "1e-04" and becomes "1.0e-04".
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[64];
  // With no format given, to_chars writes the shortest text that reads back to the same double,
  // which fits well within 64 bytes.
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, r.ptr);
  const size_t exponent = text.find_first_of("eE");
  std::string mantissa = text.substr(0, exponent);
  if (mantissa.find('.') == std::string::npos) mantissa += ".0";
  return mantissa + (exponent == std::string::npos ? "" : text.substr(exponent));
}

std::optional<std::string> plainJson(const _jsonvalue* tree) {
  std::string out;
  if (tree == nullptr || !writePlain(tree, 0, out)) return std::nullopt;
  return out + "\n";
}

bool sameTree(const _jsonvalue* a, const _jsonvalue* b) {
  // Null pointers and differing types never match, so null, true and false are equal by type alone
  // (the default case).
  if (a == nullptr || b == nullptr || a->type != b->type) return false;
  switch (a->type) {
    case JSON_INTEGER:
      return a->value.integer == b->value.integer;
    case JSON_DOUBLE:
      // Comparing the stored bytes treats 0.0 and -0.0 as different and two NaNs with the same
      // bits as equal.
      return std::memcmp(&a->value.dbl, &b->value.dbl, sizeof(double)) == 0;
    case JSON_STRING:
      return std::strcmp(a->value.string->text, b->value.string->text) == 0;
    case JSON_ARRAY:
    case JSON_OBJECT: {
      const uint64_t n = a->value.set->count;
      if (n != b->value.set->count) return false;
      for (uint64_t i = 0; i < n; ++i) {
        if (a->type == JSON_ARRAY) {
          if (!sameTree(json_array_element(a, i), json_array_element(b, i))) return false;
          continue;
        }
        const json_member* ma = json_object_member(a, i);
        const json_member* mb = json_object_member(b, i);
        // Members must match pairwise in order, name and value, so the same members in another
        // order differ.
        if (std::strcmp(ma->name->text, mb->name->text) != 0 || !sameTree(ma->value, mb->value))
          return false;
      }
      return true;
    }
    default:
      return true;
  }
}

std::optional<std::string> kindList(const std::string& text) {
  const Loader loader = loaderOf(ConfigKind::document);
  Output output;
  // A refused text is released and gives nothing.
  if (loader.load(&output, text.c_str(), kBasePath) != 0) {
    loader.release(&output);
    return std::nullopt;
  }
  std::string out = "{\"DocConfigurations\":[";
  bool first = true;
  const auto* kinds = static_cast<const _DocumentConfiguration*>(output.list);
  // kinds is read as an array of output.count document configurations. The first flag keeps commas
  // only between the entries that are written, so skipped unnamed kinds leave no empty slots.
  for (int32_t i = 0; kinds != nullptr && i < output.count; ++i) {
    if (kinds[i].DocName == nullptr) continue;
    if (!first) out += ',';
    first = false;
    out += "{\"DocName\":" + quoted(kinds[i].DocName) + "}";
  }
  loader.release(&output);
  return out + "]}\n";
}

}  // namespace veltrio::packing
