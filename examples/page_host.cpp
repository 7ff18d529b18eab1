// Example host: loads the three configuration files, then runs each page of
// recognised lines (a JSON file with the page size and the lines with their
// boxes) through the engine facade and prints the result as JSON.
//
//   veltrio_page_host [DocConfig.json Conf_Entity.json ExtractionConfig.json] page.json...
//
// Without arguments it runs the sample shipped beside it.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "VeltrioSDK/VeltrioSDK.h"
#include "jsonconfig/json.h"
#include "jsonconfig/jsonparser.h"

namespace {

struct Line {
  std::string text;
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct Page {
  int width = 0;
  int height = 0;
  std::vector<Line> lines;
};

const _jsonvalue* member(const _jsonvalue* object, const char* name) {
  json_member* m = object ? json_object_namedmember(object, name) : nullptr;
  return m ? m->value : nullptr;
}

double number(const _jsonvalue* object, const char* name) {
  double value = 0;
  json_value_to_double(&json_ctx, member(object, name), &value);
  return value;
}

// Reads a page file; false with a message when it cannot be used.
bool readPage(const char* path, Page& page) {
  json_ctx_functions(&json_ctx);
  int row = 0, column = 0;
  _jsonvalue* tree = parse_json_file(&json_ctx, path, &row, &column);
  if (!tree) {
    std::fprintf(stderr, "%s: not a JSON page (line %d, column %d)\n", path, row + 1, column);
    return false;
  }
  bool ok = tree->type == JSON_OBJECT;
  page.width = static_cast<int>(number(tree, "width"));
  page.height = static_cast<int>(number(tree, "height"));
  const _jsonvalue* lines = member(tree, "lines");
  if (ok && lines && lines->type == JSON_ARRAY) {
    for (uint64_t i = 0; i < lines->value.set->count; ++i) {
      const _jsonvalue* item = json_array_element(lines, i);
      const _jsonvalue* text = member(item, "text");
      if (!text || text->type != JSON_STRING) continue;
      page.lines.push_back({text->value.string->text, number(item, "left"), number(item, "top"),
                            number(item, "right"), number(item, "bottom")});
    }
  } else {
    ok = false;
  }
  json_free_value(&json_ctx, tree);
  if (!ok) std::fprintf(stderr, "%s: expected an object with \"lines\"\n", path);
  return ok;
}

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

std::string text(const std::optional<std::string>& value) {
  return value ? quoted(*value) : "null";
}

std::string pairs(const std::vector<veltrio::KeyValuePair>& list) {
  if (list.empty()) return "{}";
  std::string out = "{\n";
  for (size_t i = 0; i < list.size(); ++i) {
    out += "    " + quoted(list[i].key.value_or("")) + ": " + text(list[i].value);
    out += i + 1 < list.size() ? ",\n" : "\n";
  }
  return out + "  }";
}

void print(const std::string& path, const veltrio::ResultDocument* result) {
  std::printf("%s:\n", path.substr(path.find_last_of('/') + 1).c_str());
  if (!result) {
    std::printf("null\n");
    return;
  }
  std::printf(
      "{\n  \"documentName\": %s,\n  \"confidence\": %s,\n  \"classification\": %s,\n"
      "  \"subFormName\": %s,\n  \"ocrQuality\": %s,\n  \"predictedDocs\": %s,\n"
      "  \"keyValue\": %s\n}\n",
      text(result->documentName).c_str(), text(result->confidence).c_str(),
      result->classification ? "true" : "false", text(result->subFormName).c_str(),
      text(result->ocrQuality).c_str(), pairs(result->predictedDocs).c_str(),
      pairs(result->keyValue).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string sample = VELTRIO_EXAMPLES_DIR;
  std::vector<std::string> config = {sample + "/config/DocConfig.json",
                                     sample + "/config/Conf_Entity.json",
                                     sample + "/config/ExtractionConfig.json"};
  std::vector<std::string> pages = {sample + "/pages/pan_card.json",
                                    sample + "/pages/aadhaar_back.json"};
  if (argc > 1) {
    if (argc < 5) {
      std::fprintf(stderr,
                   "usage: %s [DocConfig.json Conf_Entity.json ExtractionConfig.json] "
                   "page.json...\n",
                   argv[0]);
      return 2;
    }
    config.assign(argv + 1, argv + 4);
    pages.assign(argv + 4, argv + argc);
  }

  veltrio::IDocumentClassifier engine;
  void* configSet =
      engine.getDocConfigsFromFiles(config[0].c_str(), config[1].c_str(), config[2].c_str());
  if (!configSet) {
    std::fprintf(stderr, "the configuration files could not be loaded\n");
    return 1;
  }
  void* classifier = engine.InitClassification(configSet);

  int status = 0;
  for (const std::string& path : pages) {
    Page page;
    if (!readPage(path.c_str(), page)) {
      status = 1;
      continue;
    }
    void* document = engine.CreateNewDocument(1, page.width, page.height);
    for (const Line& l : page.lines)
      engine.AddTextToDocument(document, l.text.c_str(), l.left, l.top, l.right, l.bottom, "", "");
    std::shared_ptr<veltrio::ResultDocument> result = engine.Predict(document, classifier);
    print(path, result.get());
    engine.DestroyDocument(document);
  }
  engine.UninitClassification(configSet);
  return status;
}
