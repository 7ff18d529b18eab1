// Synthetic identity cards and look-alike pages for tests and accuracy runs:
// fictional people, numbers with valid check digits, several fonts and label
// wordings, and photo-like conditions. The seed decides everything.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/cardgen/CheckDigits.h"

namespace veltrio::cardgen {

// What is drawn: a card side of one kind, or a page that is no card at all.
enum class Layout {
  aadhaarFront,
  aadhaarBack,
  panOld,
  panNew,
  voterFront,
  passportBio,
  drivingLicence,
  invoice,
  letter,
  bankStatement,
  cheque,
  orderPage,
};

// How it is photographed. `tilt` turns the card up to 5 degrees either way,
// `steep` 10 to 20 degrees.
enum class Condition { clean, blur, noise, light, jpeg, tilt, lowres, exif, photo, steep };

enum class Format { jpeg, png };

const std::vector<Layout>& allLayouts();
const std::vector<Condition>& allConditions();
// Names used on the command line, in file names and in the truth file.
QString layoutName(Layout layout);
QString conditionName(Condition condition);
std::optional<Layout> layoutFromName(const QString& name);        // nothing for an unknown name
std::optional<Condition> conditionFromName(const QString& name);  // nothing for an unknown name

struct Card {
  QByteArray file;    // the encoded image as written (EXIF orientation segment included)
  QString suffix;     // "jpg" or "png"
  QImage upright;     // the pixels as a viewer shows them (orientation applied)
  QJsonObject truth;  // kind, subform, layout, condition, seed, orientation, fields,
                      // optional (line name: printed or not), wording (varied
                      // line: how it is printed), aadhaarBoxes
};

// Draws one card. Needs a QGuiApplication (fonts). Same arguments, same card.
// The truth's boxes are in pixels of the upright image; "kind" is "" for pages
// that are no card.
Card makeCard(Layout layout, Condition condition, std::uint64_t seed, Format format = Format::jpeg);

// The card of the steep condition, turned by `degrees` (clockwise when
// positive) instead of an angle drawn from the seed.
Card makeTiltedCard(Layout layout, double degrees, std::uint64_t seed,
                    Format format = Format::jpeg);

// Whether `digits` ends with its correct Verhoeff check digit.
bool verhoeffValid(std::string_view digits);
// The JPEG with an EXIF APP1 segment holding `orientation` (1-8) right after
// its start marker; anything that is not a JPEG comes back unchanged.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation);

}  // namespace veltrio::cardgen
