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

// Whether `text` shows most of a number in the card's grouping (4-4-4) once
// characters read in place of digits (O o D Q, I l | i !, Z z, S s $, B &, G b,
// T, g q, A) count as digits: three groups where both end groups may be cut
// short (at least nine characters seen, at most half of each group a
// look-alike), a missing separator counting as one. A phone number with its
// country code (+91 ...), a date or a PIN code never matches.
bool looksLikeNumber(const QString& text);

// Whether `text` holds two groups of four next to each other in that same
// sense: what beside an Aadhaar label still shows the number.
bool holdsTwoGroupsOfFour(const QString& text);

// Whether `text` names an Aadhaar number's label: the word as written or as
// recognizers often misread it ("Aadhar", "Aachaar", "Adhaar", ...), or आधार.
bool holdsAadhaarLabel(const QString& text);

// A recognised line that holds a number.
struct NumberLine {
  std::string text;
  QRectF frame;       // in points of the recognised (upright) image
  bool exact = true;  // some number pattern matches it
};

// The lines of `text` that some pattern matches, in block and line order,
// each line once however many patterns match it. Lines without text never
// match.
std::vector<NumberLine> findNumberLines(const RecognizedText& text);

// The lines of `text` that a person would still read as the number, in block
// and line order, each once: those findNumberLines() finds, those that
// looksLikeNumber(), and those with two groups of four whose own text or a
// line touching it (within the taller line's height) holds an Aadhaar label.
// Only the first kind is `exact`.
std::vector<NumberLine> findReadableNumberLines(const RecognizedText& text);

// The rectangle filled over a found line box: the whole box for FULL, its
// left 9/14 (same origin and height) for anything else.
QRectF numberMaskRect(const QRectF& box, Config::MASKTYPE type);

// A copy of `bitmap` (whose points are `scale` pixels) with every rectangle
// (in points) filled in `color`. None for a null bitmap or a scale that is
// not positive.
std::optional<QImage> fillRects(const QImage& bitmap, double scale,
                                const std::vector<QRectF>& rects, const QColor& color);

}  // namespace veltrio
