#include "VeltrioSDK/TextMeasure.h"

#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace veltrio {

QSizeF FontTextMeasure::sizeThatFits(const QString& text, const QFont& font, int numberOfLines,
                                     QSizeF limit) const {
  if (text.isEmpty()) return {0, 0};
  QString lines = text;
  lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(lines, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const double width = std::max(0.0, limit.width());
  double fitWidth = 0, fitHeight = 0;
  int count = 0;
  layout.beginLayout();
  while (numberOfLines <= 0 || count < numberOfLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    fitWidth = std::max(fitWidth, line.naturalTextWidth());
    fitHeight += line.height();
    ++count;
  }
  layout.endLayout();
  return {std::ceil(fitWidth), std::ceil(fitHeight)};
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
