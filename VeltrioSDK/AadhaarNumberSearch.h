// The automatic masking step's search and paint, free of any screen: which
// recognised lines hold an Aadhaar-style number, and a copy of an image with
// rectangles filled over them.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "VeltrioSDK/Config.h"
#include "platform/TextRecognizer.h"

namespace veltrio {

// 1-based numbers of the four number patterns (three groups of 4 digits, four
// groups of 4, four groups of 3, twelve digits in a row; at most one space or
// hyphen between groups) that match anywhere in `text`, in order.
std::vector<int> matchingNumberPatterns(const QString& text);

// A recognised line that holds a number.
struct NumberLine {
  std::string text;
  QRectF frame;  // in points of the recognised (upright) image
};

// The lines of `text` that some pattern matches, in block and line order,
// each line once however many patterns match it. Lines without text never
// match.
std::vector<NumberLine> findNumberLines(const RecognizedText& text);

// The rectangle filled over a found line box: the whole box for FULL, its
// left 9/14 (same origin and height) for anything else.
QRectF numberMaskRect(const QRectF& box, Config::MASKTYPE type);

// A copy of `bitmap` (whose points are `scale` pixels) with every rectangle
// (in points) filled in `color`. None for a null bitmap or a scale that is
// not positive.
std::optional<QImage> fillRects(const QImage& bitmap, double scale,
                                const std::vector<QRectF>& rects, const QColor& color);

}  // namespace veltrio
