#include "VeltrioSDK/AadhaarNumberSearch.h"

#include <QPainter>
#include <QRegularExpression>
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

}  // namespace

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
