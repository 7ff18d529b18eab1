// Example host: loads the three configuration files, then runs each page of
// recognised lines (a JSON file with the page size and the lines with their
// boxes) through the engine facade and prints one JSON object per page and
// line (JSON Lines): the file name with the result, or with the error.
//
//   veltrio_page_host [DocConfig.json Conf_Entity.json ExtractionConfig.json] page.json...
//
// Without arguments it runs the sample shipped beside it.
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "VeltrioSDK/VeltrioSDK.h"
#include "jsonconfig/json.h"
#include "jsonconfig/jsonparser.h"

namespace {

// One recognised line as read from a page file; the four coordinates are passed on to
// AddTextToDocument unchanged, with no check here of their order or range.
struct Line {
  std::string text;
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Width and height have passed readSize. The lines are in file order. lines only grows, so each
// file needs a fresh Page, and main makes one per loop pass.
struct Page {
  int width = 0;
  int height = 0;
  std::vector<Line> lines;
};

// Returns null both for a null object and for an absent member, so callers check the type
// afterwards and treat both cases the same.
const _jsonvalue* member(const _jsonvalue* object, const char* name) {
  json_member* m = object ? json_object_namedmember(object, name) : nullptr;
  return m ? m->value : nullptr;
}

// A null value gives false, which guarantees numberOf's precondition of a non-null number.
bool isNumber(const _jsonvalue* value) {
  return value && (value->type == JSON_INTEGER || value->type == JSON_DOUBLE);
}

// Precondition: value is non-null and passed isNumber. Integers are converted to double, so whole
// numbers above 2^53 can lose precision.
double numberOf(const _jsonvalue* value) {
  return value->type == JSON_INTEGER ? static_cast<double>(value->value.integer) : value->value.dbl;
}

// A page size: a whole number from 0 to the largest int.
bool readSize(const _jsonvalue* page, const char* name, int& out, std::string& error) {
  // An absent member and a member of the wrong kind get the same message.
  const _jsonvalue* value = member(page, name);
  if (!isNumber(value)) {
    error = std::string("\"") + name + "\" must be a number";
    return false;
  }
  const double size = numberOf(value);
  // Written as a negation so that NaN also fails, since every comparison with NaN is false. For
  // example, 12.5 fails the floor test, -1 fails the range test, and 3.0 passes.
  if (!(size >= 0 && size <= INT_MAX) || size != std::floor(size)) {
    error =
        std::string("\"") + name + "\" must be a whole number from 0 to " + std::to_string(INT_MAX);
    return false;
  }
  // The value is whole and within int range, so the cast keeps it exactly.
  out = static_cast<int>(size);
  return true;
}

// Reads a page file; false with the reason when it cannot be used.
bool readPage(const char* path, Page& page, std::string& error) {
  // Prepares json_ctx, the context that both the parse below and json_free_value at the end use.
  json_ctx_functions(&json_ctx);
  int row = 0, column = 0;
  _jsonvalue* tree = parse_json_file(&json_ctx, path, &row, &column);
  if (!tree) {
    error = row < 0 ? "cannot be read"
                    : "not JSON (line " + std::to_string(row + 1) + ", column " +
                          std::to_string(column + 1) + ")";
    return false;
  }
  // Every later step runs only while ok holds, so error keeps the first failure's message.
  bool ok = tree->type == JSON_OBJECT;
  if (!ok) error = "expected an object with \"width\", \"height\" and \"lines\"";
  ok = ok && readSize(tree, "width", page.width, error) &&
       readSize(tree, "height", page.height, error);
  // Looked up even after a failure. The ok guards here and in the loop condition keep a null or
  // non-array lines from being dereferenced.
  const _jsonvalue* lines = member(tree, "lines");
  if (ok && !(lines && lines->type == JSON_ARRAY)) {
    error = "\"lines\" must be an array";
    ok = false;
  }
  // ok is tested before lines->value.set->count. The first bad line ends the loop.
  for (uint64_t i = 0; ok && i < lines->value.set->count; ++i) {
    const _jsonvalue* item = json_array_element(lines, i);
    const _jsonvalue* text = member(item, "text");
    Line line;
    // The two arrays pair by index, so names[1], "top", fills line.top.
    double* box[] = {&line.left, &line.top, &line.right, &line.bottom};
    const char* names[] = {"left", "top", "right", "bottom"};
    for (int k = 0; k < 4 && ok; ++k) {
      const _jsonvalue* v = member(item, names[k]);
      if (!isNumber(v)) {
        // Line numbers in messages are one-based.
        error = "line " + std::to_string(i + 1) + ": \"" + names[k] + "\" must be a number";
        ok = false;
      } else {
        *box[k] = numberOf(v);
      }
    }
    // The box is checked first, so a line lacking both a box member and text reports the box
    // member.
    if (ok && !(text && text->type == JSON_STRING)) {
      error = "line " + std::to_string(i + 1) + ": \"text\" must be a text";
      ok = false;
    }
    if (ok) {
      // The text is copied out before the tree is freed below. Lines accepted before a failure
      // stay in page.lines, but main discards the page when readPage returns false.
      line.text = text->value.string->text;
      page.lines.push_back(line);
    }
  }
  // Reached on every path once parsing succeeded, whether the page is valid or not.
  json_free_value(&json_ctx, tree);
  return ok;
}

// Produces a JSON string literal. Iterating as unsigned char keeps bytes of 0x80 and above from
// testing below 0x20; they are copied as they are, so invalid UTF-8 stays invalid in the output.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// An absent value prints as JSON null, not as an empty string.
std::string text(const std::optional<std::string>& value) {
  return value ? quoted(*value) : "null";
}

// Pairs are written in list order, so duplicate keys appear as duplicate members. An absent key is
// written as "".
std::string pairs(const std::vector<veltrio::KeyValuePair>& list) {
  std::string out = "{";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ",";
    out += quoted(list[i].key.value_or("")) + ":" + text(list[i].value);
  }
  return out + "}";
}

// Without a '/', find_last_of gives npos and npos + 1 wraps to 0, keeping the whole path;
// "dir/a.json" gives "a.json".
std::string fileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// One line: the file name and the result (null when the engine answered
// nothing).
void printResult(const std::string& path, const veltrio::ResultDocument* r) {
  // Stays JSON null when Predict returned nothing.
  std::string result = "null";
  if (r) {
    // classification is a bool, so it is written as a bare true or false; the other fields go
    // through text and may be null.
    result = "{\"documentName\":" + text(r->documentName) +
             ",\"confidence\":" + text(r->confidence) +
             ",\"classification\":" + (r->classification ? "true" : "false") +
             ",\"subFormName\":" + text(r->subFormName) + ",\"ocrQuality\":" + text(r->ocrQuality) +
             ",\"predictedDocs\":" + pairs(r->predictedDocs) +
             ",\"keyValue\":" + pairs(r->keyValue) + "}";
  }
  // One JSON object per line on standard output, naming the file without its directories.
  std::printf("{\"file\":%s,\"result\":%s}\n", quoted(fileName(path)).c_str(), result.c_str());
}

void printError(const std::string& path, const std::string& error) {
  std::printf("{\"file\":%s,\"error\":%s}\n", quoted(fileName(path)).c_str(),
              quoted(error).c_str());
  // Standard error gets the full path, while the JSON line carries only the file name.
  std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // These defaults, built from VELTRIO_EXAMPLES_DIR, are used only when no arguments are given.
  const std::string sample = VELTRIO_EXAMPLES_DIR;
  std::vector<std::string> config = {sample + "/config/DocConfig.json",
                                     sample + "/config/Conf_Entity.json",
                                     sample + "/config/ExtractionConfig.json"};
  std::vector<std::string> pages = {sample + "/pages/pan_card.json",
                                    sample + "/pages/aadhaar_back.json"};
  // Arguments need three configuration files plus at least one page, so argc must be at least 5.
  // With argc 4, only configurations, the program exits with 2.
  if (argc > 1) {
    if (argc < 5) {
      std::fprintf(stderr,
                   "usage: %s [DocConfig.json Conf_Entity.json ExtractionConfig.json] "
                   "page.json...\n",
                   argv[0]);
      return 2;
    }
    // argv[1..3] replace the configuration paths; argv[4] onwards replace the sample pages.
    config.assign(argv + 1, argv + 4);
    pages.assign(argv + 4, argv + argc);
  }

  veltrio::IDocumentClassifier engine;
  // From here on, every exit releases configSet through UninitClassification.
  void* configSet =
      engine.getDocConfigsFromFiles(config[0].c_str(), config[1].c_str(), config[2].c_str());
  if (!configSet) {
    std::fprintf(stderr, "the configuration files could not be loaded\n");
    return 1;
  }
  void* classifier = engine.InitClassification(configSet);
  if (!classifier) {
    std::fprintf(stderr, "the classifier could not be built\n");
    // The configuration set is still released when building the classifier fails.
    engine.UninitClassification(configSet);
    return 1;
  }

  // A failing page sets status to 1, but the remaining pages still run.
  int status = 0;
  for (const std::string& path : pages) {
    Page page;
    std::string error;
    if (!readPage(path.c_str(), page, error)) {
      printError(path, error);
      status = 1;
      continue;
    }
    // Each page file is sent as page 1 with the size read from it.
    void* document = engine.CreateNewDocument(1, page.width, page.height);
    if (!document) {
      printError(path, "out of memory");
      status = 1;
      continue;
    }
    for (size_t i = 0; i < page.lines.size(); ++i) {
      const Line& l = page.lines[i];
      // Empty texts are passed for the last two arguments.
      const int added = engine.AddTextToDocument(document, l.text.c_str(), l.left, l.top, l.right,
                                                 l.bottom, "", "");
      // A refused line is only reported; the rest of the page is still added and predicted.
      if (added != 0)
        std::fprintf(stderr, "%s: line %zu not added (%d)\n", path.c_str(), i + 1, added);
    }
    // result is null when the engine answered nothing; printResult handles that.
    std::shared_ptr<veltrio::ResultDocument> result = engine.Predict(document, classifier);
    printResult(path, result.get());
    // The document is destroyed for every page that was created, whatever Predict returned.
    engine.DestroyDocument(document);
  }
  // Released once, after all pages.
  engine.UninitClassification(configSet);
  return status;
}
