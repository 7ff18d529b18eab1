#include "VeltrioSDK/TextMeasure.h"

#include <QTextLayout>
#include <QTextOption>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace veltrio {

namespace {

// Where the lines of `text` start when wrapped at `width`, as far as the line
// limit, and whether text is left after them; with their widest natural width
// and their height.
struct Wrapped {
  std::vector<int> starts;
  bool more = false;
  double width = 0;
  double height = 0;
};

Wrapped wrap(const QString& lines, const QFont& font, int numberOfLines, double width) {
  QTextLayout layout(lines, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  Wrapped wrapped;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    if (numberOfLines > 0 && int(wrapped.starts.size()) == numberOfLines) {
      wrapped.more = true;
      break;
    }
    line.setLineWidth(width);
    wrapped.starts.push_back(line.textStart());
    wrapped.width = std::max(wrapped.width, line.naturalTextWidth());
    wrapped.height += line.height();
  }
  layout.endLayout();
  return wrapped;
}

}  // namespace

QSizeF FontTextMeasure::sizeThatFits(const QString& text, const QFont& font, int numberOfLines,
                                     QSizeF limit) const {
  if (text.isEmpty()) return {0, 0};
  QString lines = text;
  lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
  const double maxWidth = QWIDGETSIZE_MAX;
  const double width = std::isnan(limit.width()) ? 0.0 : std::clamp(limit.width(), 0.0, maxWidth);
  const Wrapped atLimit = wrap(lines, font, numberOfLines, width);
  // A line needs a little more than its natural width when its last glyph
  // reaches past its advance; widen until the lines break as at the limit.
  double fitWidth = std::ceil(atLimit.width);
  for (int step = 0; fitWidth < width; ++step) {
    const Wrapped at = wrap(lines, font, numberOfLines, fitWidth);
    if (at.starts == atLimit.starts && at.more == atLimit.more) break;
    fitWidth = step < 4 ? std::min(width, fitWidth + 1) : width;
  }
  return {fitWidth, std::ceil(atLimit.height)};
}

QSizeF FixedTextMeasure::sizeThatFits(const QString& text, const QFont&, int numberOfLines,
                                      QSizeF limit) const {
  if (text.isEmpty() || charWidth_ <= 0) return {0, 0};
  const auto perRow = std::max<qsizetype>(
      1, static_cast<qsizetype>(std::floor(std::max(0.0, limit.width()) / charWidth_)));
  qsizetype rows = 0, widest = 0;
  for (const auto& paragraph : text.split(QLatin1Char('\n'))) {
    const qsizetype n = paragraph.size();
    rows += std::max<qsizetype>(1, (n + perRow - 1) / perRow);
    widest = std::max(widest, std::min(n, perRow));
  }
  if (numberOfLines > 0) rows = std::min<qsizetype>(rows, numberOfLines);
  return {static_cast<double>(widest) * charWidth_, static_cast<double>(rows) * lineHeight_};
}

const TextMeasure& defaultTextMeasure() {
  static const FontTextMeasure measure;
  return measure;
}

}  // namespace veltrio
