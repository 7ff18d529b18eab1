#include "VeltrioSDK/AadhaarNumberSearch.h"

#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>

namespace veltrio {

namespace {

// `\d` is any decimal digit, as in the Unicode sense of the pattern language.
const std::array<QRegularExpression, 4>& numberPatterns() {
  static const auto options = QRegularExpression::UseUnicodePropertiesOption;
  static const std::array<QRegularExpression, 4> patterns{
      QRegularExpression(R"(\d{4}[ -]?\d{4}[ -]?\d{4})", options),
      QRegularExpression(R"(\d{4}[ -]?\d{4}[ -]?\d{4}[ -]?\d{4})", options),
      QRegularExpression(R"(\d{3}[ -]?\d{3}[ -]?\d{3}[ -]?\d{3})", options),
      QRegularExpression(R"(\d{12})", options),
  };
  return patterns;
}

enum class Mark { digit, lookAlike, separator, other };

Mark markOf(QChar c) {
  if (c.isDigit()) return Mark::digit;
  // Read in place of 0, 1, 2, 5 or 8, 8, 6, 7, 9, 4.
  static const QString lookAlikes = QStringLiteral("ODQoIl|i!ZzSs$B&GbTgqA");
  if (lookAlikes.contains(c)) return Mark::lookAlike;
  if (c == u' ' || c == u'-' || c == QChar(0x2013) || c == QChar(0x2014)) return Mark::separator;
  return Mark::other;
}

// A run of digits and look-alikes; `fits` when at most half are look-alikes.
struct Group {
  int length = 0;
  int digits = 0;
  bool fits() const { return length > 0 && 2 * digits >= length; }
};

// The groups of each chain of `text`: runs of digits and look-alikes with
// one to three separators between them. A run of 8, 12 or 16 counts as
// groups of four; look-alikes that make an end run too long are dropped; a
// chain after a plus sign (a country code) is left out.
std::vector<std::vector<Group>> chainsOf(const QString& text) {
  std::vector<std::vector<Group>> chains;
  std::vector<std::pair<int, int>> runs;  // [start, end) of the current chain's runs
  auto close = [&] {
    if (runs.empty()) return;
    // A country code before the chain: a phone number.
    int before = runs.front().first - 1;
    while (before >= 0 && text[before] == u' ') --before;
    const bool phone = before >= 0 && text[before] == u'+';
    auto groupOf = [&](int from, int to) {
      Group g;
      for (int i = from; i < to; ++i) {
        ++g.length;
        if (markOf(text[i]) == Mark::digit) ++g.digits;
      }
      return g;
    };
    auto badLength = [](int n) { return n > 4 && n % 4 != 0; };
    auto& [firstFrom, firstTo] = runs.front();
    while (badLength(firstTo - firstFrom) && markOf(text[firstFrom]) == Mark::lookAlike)
      ++firstFrom;
    auto& [lastFrom, lastTo] = runs.back();
    while (badLength(lastTo - lastFrom) && markOf(text[lastTo - 1]) == Mark::lookAlike) --lastTo;
    std::vector<Group> groups;
    for (const auto& [from, to] : runs) {
      const int n = to - from;
      if (n > 4 && n % 4 == 0) {
        for (int at = from; at < to; at += 4) groups.push_back(groupOf(at, at + 4));
      } else {
        groups.push_back(groupOf(from, to));
      }
    }
    if (!phone) chains.push_back(std::move(groups));
    runs.clear();
  };
  int i = 0;
  const int n = int(text.size());
  while (i < n) {
    const Mark mark = markOf(text[i]);
    if (mark == Mark::digit || mark == Mark::lookAlike) {
      int end = i;
      while (end < n && (markOf(text[end]) == Mark::digit || markOf(text[end]) == Mark::lookAlike))
        ++end;
      runs.emplace_back(i, end);
      i = end;
      int gap = i;
      while (gap < n && markOf(text[gap]) == Mark::separator) ++gap;
      const bool next = gap < n && gap - i >= 1 && gap - i <= 3 &&
                        (markOf(text[gap]) == Mark::digit || markOf(text[gap]) == Mark::lookAlike);
      if (!next) close();
      i = gap;
    } else {
      ++i;
    }
  }
  close();
  return chains;
}

// Digits and look-alikes seen in three neighbouring groups of the card's
// grouping at the best place in `groups`, 0 when none fits: the end groups
// of four or cut short at the chain's ends, the middle one of four or five.
int seenInThreeGroups(const std::vector<Group>& groups) {
  int best = 0;
  const int count = int(groups.size());
  for (int i = 0; i + 2 < count; ++i) {
    const Group& a = groups[i];
    const Group& b = groups[i + 1];
    const Group& c = groups[i + 2];
    if (!a.fits() || !b.fits() || !c.fits()) continue;
    if (a.length > 4 || (a.length < 4 && i != 0)) continue;
    if (c.length > 4 || (c.length < 4 && i + 2 != count - 1)) continue;
    if (b.length < 4 || b.length > 5) continue;
    best = std::max(best, a.length + 4 + c.length);
  }
  return best;
}

// "Aadhaar" and its usual misreadings: one or two A, a few letters, one or
// two vowels, r.
const QRegularExpression& aadhaarLabel() {
  static const QRegularExpression label(
      QStringLiteral(R"((?:\b[aA4]{1,2}[a-zA-Z]{1,4}[aAeEoO4]{1,2}[rR]\b)|आधार)"),
      QRegularExpression::UseUnicodePropertiesOption);
  return label;
}

}  // namespace

bool looksLikeNumber(const QString& text) {
  for (const auto& groups : chainsOf(text)) {
    if (seenInThreeGroups(groups) >= 9) return true;
  }
  return false;
}

bool holdsTwoGroupsOfFour(const QString& text) {
  for (const auto& groups : chainsOf(text)) {
    for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
      const Group& a = groups[i];
      const Group& b = groups[i + 1];
      if (a.fits() && b.fits() && a.length == 4 && b.length == 4) return true;
    }
  }
  return false;
}

bool holdsAadhaarLabel(const QString& text) { return aadhaarLabel().match(text).hasMatch(); }

std::vector<int> matchingNumberPatterns(const QString& text) {
  std::vector<int> found;
  const auto& patterns = numberPatterns();
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (patterns[i].match(text).hasMatch()) found.push_back(static_cast<int>(i) + 1);
  }
  return found;
}

std::vector<NumberLine> findNumberLines(const RecognizedText& text) {
  std::vector<NumberLine> lines;
  for (const auto& block : text.blocks) {
    for (const auto& line : block.lines) {
      if (!line.text) continue;
      if (!matchingNumberPatterns(QString::fromStdString(*line.text)).empty()) {
        lines.push_back({*line.text, line.frame});
      }
    }
  }
  return lines;
}

std::vector<NumberLine> findReadableNumberLines(const RecognizedText& text) {
  struct Seen {
    const RecognizedLine* line;
    QString text;
  };
  std::vector<Seen> all;
  for (const auto& block : text.blocks) {
    for (const auto& line : block.lines) {
      if (line.text) all.push_back({&line, QString::fromStdString(*line.text)});
    }
  }
  // A label on a line next to this one: within the taller line's height.
  auto labelBeside = [&](const Seen& seen) {
    for (const Seen& other : all) {
      if (&other == &seen || !holdsAadhaarLabel(other.text)) continue;
      const double reach = std::max(seen.line->frame.height(), other.line->frame.height());
      if (other.line->frame.adjusted(-reach, -reach, reach, reach).intersects(seen.line->frame))
        return true;
    }
    return false;
  };
  std::vector<NumberLine> lines;
  for (const Seen& seen : all) {
    const bool exact = !matchingNumberPatterns(seen.text).empty();
    if (exact || looksLikeNumber(seen.text) ||
        (holdsTwoGroupsOfFour(seen.text) && (holdsAadhaarLabel(seen.text) || labelBeside(seen)))) {
      lines.push_back({*seen.line->text, seen.line->frame, exact});
    }
  }
  return lines;
}

QRectF numberMaskRect(const QRectF& box, Config::MASKTYPE type) {
  if (type == Config::MASKTYPE::FULL) return box;
  return QRectF(box.x(), box.y(), box.width() / 14 * 9, box.height());
}

std::optional<QImage> fillRects(const QImage& bitmap, double scale,
                                const std::vector<QRectF>& rects, const QColor& color) {
  if (bitmap.isNull() || !(scale > 0) || !std::isfinite(scale)) return std::nullopt;
  QImage surface = bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (surface.isNull()) return std::nullopt;
  surface.setDevicePixelRatio(scale);
  QPainter painter(&surface);
  if (!painter.isActive()) return std::nullopt;
  for (const QRectF& r : rects) painter.fillRect(r, color);
  painter.end();
  surface.setDevicePixelRatio(bitmap.devicePixelRatio());
  return surface;
}

}  // namespace veltrio
