// Packing of configuration files into assets. A source is read through the
// engine's own loader, the same one start-up uses, and only a source the
// engine takes, with every text in UTF-8, is packed; its numbers are written
// so the engine reads them back to the same values. Free of Qt.
#pragma once

#include <optional>
#include <string>

struct _jsonvalue;

namespace veltrio::packing {

enum class ConfigKind { document, entity, extraction };

// The configuration a source holds, by its file name: "DocConfig.json",
// "Conf_Entity.json" or "ExtractionConfig.json"; nothing for any other name.
std::optional<ConfigKind> kindOfFile(const std::string& path);

// Where and why the engine refuses a configuration text. Line and column
// are 1-based; both 0 when the place is not known.
struct Refusal {
  int line = 0;
  int column = 0;
  std::string complaint;
};

// The engine's complaint about `text` as a configuration of `kind`: the
// JSON error, or the reader's first complaint (naming the record kind and
// member) placed at the member it is about; nothing when the engine loads it.
std::optional<Refusal> engineRefusal(ConfigKind kind, const std::string& text);

// `text` without the UTF-8 byte-order mark an editor may write at its start.
std::string withoutByteOrderMark(std::string text);

// The first text of a JSON `text` (member name or string value, as read)
// that is not valid UTF-8, placed at it; nothing when all are, or when it
// does not parse. The engine meets its texts in UTF-8 page text, answers and
// the kind list.
std::optional<Refusal> nonUtf8Text(const std::string& text);

// The number as the packer writes it: the shortest text that gives `value`
// back, always with a '.' before any exponent (the engine's dialect reads
// "1e-04" as no number). Nothing for infinities and NaN.
std::optional<std::string> realText(double value);

// The tree as plain JSON, two spaces per level, members in their order;
// nothing when it holds a number plain JSON cannot carry.
std::optional<std::string> plainJson(const _jsonvalue* tree);

// Whether two trees hold the same values: same types, member names and
// order, texts byte for byte, reals bit for bit (so -0.0 differs from 0.0).
bool sameTree(const _jsonvalue* a, const _jsonvalue* b);

// {"DocConfigurations":[{"DocName":...},...]} of the kinds the engine reads
// from a document configuration text, in order (kinds without a name are
// left out); nothing when the engine refuses the text.
std::optional<std::string> kindList(const std::string& text);

}  // namespace veltrio::packing
