// Measuring a label's text: the size it needs within a limit, for a font, a
// line limit and tail truncation. The Qt measure serves the screens; the
// fixed one gives tests exact figures.
#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

namespace veltrio {

class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // The size that fits `text` wrapped within `limit.width()`, at most
  // `numberOfLines` lines (0: no limit). The height is not cut to
  // `limit.height()`. "\n" starts a new line.
  virtual QSizeF sizeThatFits(const QString& text, const QFont& font, int numberOfLines,
                              QSizeF limit) const = 0;
};

// Font metrics of Qt: lines break at word boundaries, or anywhere inside a
// word longer than the width; sizes are rounded up to whole pixels. The
// width returned breaks the text into the same lines as the limit does.
class FontTextMeasure : public TextMeasure {
 public:
  QSizeF sizeThatFits(const QString& text, const QFont& font, int numberOfLines,
                      QSizeF limit) const override;
};

// Every character `charWidth` wide, every line `lineHeight` high, lines
// broken after as many characters as fit (at least one); the font is ignored.
class FixedTextMeasure : public TextMeasure {
 public:
  FixedTextMeasure(double charWidth, double lineHeight)
      : charWidth_(charWidth), lineHeight_(lineHeight) {}
  QSizeF sizeThatFits(const QString& text, const QFont& font, int numberOfLines,
                      QSizeF limit) const override;

 private:
  double charWidth_;
  double lineHeight_;
};

// The measure the toasts use unless given another.
const TextMeasure& defaultTextMeasure();

}  // namespace veltrio
