/*
 * Renders synthetic Indian identity cards and look-alike documents as images, each paired with a
 * JSON record of what was printed on it. One splitmix64 Rng, seeded from the seed, layout and
 * condition, makes every random choice, so the same inputs repeat the same card. draw looks up the
 * layout's drawing function in the layout table, lets it paint on a Canvas and return a Drawn
 * record, then applies the condition's photo effects. It then encodes the file and maps the boxes
 * recorded around each Aadhaar number through the same geometry those effects applied. makeCard
 * and makeTiltedCard are the entry points, and the name helpers turn layouts and conditions into
 * table strings and back.
 */
#include "tools/cardgen/CardGenerator.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace veltrio::cardgen {
namespace {

// splitmix64: the same sequence on every platform (the standard
// distributions are not portable).
class Rng {
 public:
  // Every method advances this one state, so the order of calls fixes every later value: adding or
  // removing a single draw in a drawing function changes everything after it for the same seed.
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // The state moves by a fixed step on each call, and only the returned copy is scrambled by the
  // two xor-shift-multiply rounds.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Returns 0 for any n of 1 or less, including zero and negatives; otherwise it returns the
  // 64-bit value's remainder, in 0..n-1 (below(10) gives one decimal digit).
  int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Both ends are included: range(1, 28) can return 1 and 28, which is 28 values.
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }  // inclusive
  // Keeps the top 53 bits and scales them by 2^-53, so the result lies in [0, 1) and can be 0 but
  // never 1.
  double real() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double real(double lo, double hi) { return lo + (hi - lo) * real(); }
  // True with probability p, so p of 1 or more is always true and p of 0 or less is never true.
  bool chance(double p) { return real() < p; }
  // Box–Muller transform giving a standard normal value; each call uses two draws.
  double gauss() {
    // u is floored at 1e-12 because real() can return exactly 0 and log(0) is not finite.
    double u = std::max(real(), 1e-12), v = real();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
  }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
  }
  // Leading zeros are allowed, so digits(5) can return "00731".
  QString digits(int count) {
    QString s;
    for (int i = 0; i < count; ++i) s += QChar('0' + below(10));
    return s;
  }
  QString letters(int count) {
    QString s;
    for (int i = 0; i < count; ++i) s += QChar('A' + below(26));
    return s;
  }

 private:
  std::uint64_t state_;
};

// A name in two scripts. Person joins the parts of both spellings in parallel, so the Latin and
// Devanagari forms always name the same person.
struct Name {
  QString latin;
  QString deva;
};

const std::vector<Name> kMaleNames = {
    {"Aarav", "आरव"},   {"Vihaan", "विहान"}, {"Rohan", "रोहन"},   {"Kabir", "कबीर"},
    {"Arjun", "अर्जुन"},  {"Ishaan", "ईशान"},  {"Nikhil", "निखिल"}, {"Pranav", "प्रणव"},
    {"Sameer", "समीर"}, {"Tarun", "तरुण"},    {"Varun", "वरुण"},    {"Yash", "यश"},
    {"Manoj", "मनोज"},  {"Rakesh", "राकेश"},  {"Suresh", "सुरेश"},   {"Anil", "अनिल"},
    {"Deepak", "दीपक"}, {"Gopal", "गोपाल"},  {"Harish", "हरीश"},  {"Mohit", "मोहित"},
};
const std::vector<Name> kFemaleNames = {
    {"Ananya", "अनन्या"}, {"Diya", "दिया"},  {"Isha", "ईशा"},    {"Kavya", "काव्या"},
    {"Meera", "मीरा"},   {"Nisha", "निशा"}, {"Pooja", "पूजा"},   {"Riya", "रिया"},
    {"Sneha", "स्नेहा"},   {"Tanvi", "तन्वी"}, {"Aditi", "अदिति"}, {"Bhavna", "भावना"},
    {"Geeta", "गीता"},   {"Lata", "लता"},   {"Neha", "नेहा"},    {"Swati", "स्वाति"},
};
const std::vector<Name> kMiddleNames = {
    {"Kumar", "कुमार"}, {"Prasad", "प्रसाद"}, {"Lal", "लाल"}, {"Chandra", "चन्द्र"}, {"Mohan", "मोहन"}};
const std::vector<Name> kSurnames = {
    {"Sharma", "शर्मा"}, {"Verma", "वर्मा"},    {"Patel", "पटेल"},    {"Iyer", "अय्यर"},
    {"Nair", "नायर"},   {"Reddy", "रेड्डी"},    {"Joshi", "जोशी"},   {"Kulkarni", "कुलकर्णी"},
    {"Mehta", "मेहता"},  {"Chauhan", "चौहान"}, {"Saxena", "सक्सेना"}, {"Bhatt", "भट्ट"},
    {"Pillai", "पिल्लै"}, {"Rao", "राव"},       {"Das", "दास"},      {"Ghosh", "घोष"},
    {"Menon", "मेनन"},   {"Tiwari", "तिवारी"}, {"Pandey", "पांडे"},   {"Malhotra", "मल्होत्रा"},
};
const std::vector<QString> kTowns = {"Rampur Kalan", "Sonpura",   "Devgarh",   "Chandanpur",
                                     "Naya Gaon",    "Shivnagar", "Kesarbagh", "Moti Nagar",
                                     "Lakshmipur",   "Harinagar", "Belwadi",   "Sitapur Khurd"};
const std::vector<QString> kStates = {"Maharashtra", "Karnataka", "Uttar Pradesh",  "Rajasthan",
                                      "Gujarat",     "Kerala",    "Madhya Pradesh", "Bihar",
                                      "Odisha",      "Punjab"};
// Parallel to kStates: drawLicence draws one index and uses it in both tables, so the two must
// keep the same order and length.
const std::vector<QString> kStateCodes = {"MH", "KA", "UP", "RJ", "GJ",
                                          "KL", "MP", "BR", "OD", "PB"};
const std::vector<QString> kStreets = {"Lake Road",   "Station Road",  "Temple Street",
                                       "Market Road", "Old Mill Lane", "Canal Road",
                                       "Park Avenue", "Main Road",     "School Lane"};
const std::vector<QString> kLocalities = {"Shanti Nagar", "Green Park Colony", "Ward No 4",
                                          "Sector 12",    "Near Water Tank",   "Gandhi Chowk",
                                          "Civil Lines",  "Ram Vihar"};
// The Latin family is chosen per card and is not checked against the installed fonts; the family
// recorded in the truth may therefore not be the one actually rendered.
const std::vector<QString> kLatinFamilies = {"DejaVu Sans", "DejaVu Serif", "Noto Sans",
                                             "Noto Serif", "DejaVu Sans Condensed"};
// draw checks the chosen Devanagari family against the font database and falls back to the first
// entry when it is missing.
const std::vector<QString> kDevaFamilies = {"Noto Sans Devanagari", "Noto Serif Devanagari",
                                            "Lohit Devanagari"};

struct Person {
  bool female = false;
  // After makePerson this may hold "first middle", with the two joined by a space in both scripts.
  Name given;   // first (and middle) names
  Name family;  // surname
  Name father;  // father's full name
  int day = 1, month = 1, year = 1990;
  QString full() const { return given.latin + " " + family.latin; }
  QString fullDeva() const { return given.deva + " " + family.deva; }
  // Same dd/mm/yyyy layout as date(). drawPassport's yymmdd reads the fixed character positions of
  // this layout.
  QString dob() const { return QString::asprintf("%02d/%02d/%04d", day, month, year); }
};

QString date(int d, int m, int y) { return QString::asprintf("%02d/%02d/%04d", d, m, y); }

// Draws a person, with the calls to rng in a fixed order: sex, given name, optional middle name,
// surname, father's given name, then the birth date.
Person makePerson(Rng& rng) {
  Person p;
  // Female with probability 0.45, and the given name is drawn from the matching list.
  p.female = rng.chance(0.45);
  p.given = rng.pick(p.female ? kFemaleNames : kMaleNames);
  if (rng.chance(0.25)) {
    const Name& middle = rng.pick(kMiddleNames);
    // Joins the middle name to the given name in both scripts, so full() prints three words.
    p.given = {p.given.latin + " " + middle.latin, p.given.deva + " " + middle.deva};
  }
  p.family = rng.pick(kSurnames);
  const Name& fatherGiven = rng.pick(kMaleNames);
  // The father always carries the person's surname, with a given name drawn from the male list.
  p.father = {fatherGiven.latin + " " + p.family.latin, fatherGiven.deva + " " + p.family.deva};
  // Days stop at 28, so every day/month pair is a real date without any per-month check.
  p.day = rng.range(1, 28);
  p.month = rng.range(1, 12);
  p.year = rng.range(1955, 2004);
  return p;
}

// Inserts sep before every fourth character: "234567890123" becomes "2345 6789 0123". A length
// that is not a multiple of 4 leaves a short last group.
QString groups(const QString& digits, QChar sep = ' ') {
  QString out;
  for (int i = 0; i < digits.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += sep;
    out += digits[i];
  }
  return out;
}

QString aadhaarDigits(Rng& rng) {
  // The first digit is '2' plus 0..7, so it is 2 to 9. Ten random digits follow, and the
  // verhoeffDigit of those 11 is appended, giving 12 characters that verhoeffValid accepts.
  QString d = QString(QChar('2' + rng.below(8))) + rng.digits(10);
  return d + QChar(verhoeffDigit(d.toStdString()));
}

QString panNumber(Rng& rng, const Person& p) {
  // Ten characters: three random letters, "P", the surname's first letter in upper case, four
  // digits and one letter. A surname starting "Sh" gives something like "QWEPS1234K".
  return rng.letters(3) + "P" + p.family.latin.left(1).toUpper() + rng.digits(4) + rng.letters(1);
}

struct Address {
  QStringList lines;
  QString pin;
};

// Builds an address from random parts, then word-wraps it into lines of at most maxLine
// characters. The pin is also returned separately.
Address makeAddress(Rng& rng, const QString& careOf, int maxLine) {
  // Six digits, and the first is 1 to 8.
  QString pin = QString(QChar('1' + rng.below(8))) + rng.digits(5);
  QStringList parts;
  // An empty careOf is left out, and the address starts at the house number.
  if (!careOf.isEmpty()) parts << careOf + ",";
  parts << QString::number(rng.range(1, 399)) + "," << rng.pick(kStreets) + ",";
  parts << rng.pick(kLocalities) + "," << rng.pick(kTowns) + ",";
  // The district appears with probability 0.6 and is drawn from the same town list, so it may
  // repeat the town.
  if (rng.chance(0.6)) parts << "District" << rng.pick(kTowns) + ",";
  // "-" and the pin are separate parts, so the wrap can break before either one.
  parts << rng.pick(kStates) << "-" << pin;
  Address a;
  a.pin = pin;
  QString line;
  // Each part is split at spaces, and the words are placed greedily. A line is closed when adding
  // " " plus the next word would pass maxLine.
  for (const QString& word : parts) {
    for (const QString& w : word.split(' ')) {
      // A line is never closed while it is empty, so a single word longer than maxLine stands
      // alone on an over-long line and is never cut.
      if (!line.isEmpty() && line.size() + 1 + w.size() > maxLine) {
        a.lines << line;
        line.clear();
      }
      line += (line.isEmpty() ? "" : " ") + w;
    }
  }
  // Flushes the last partial line. With no words at all, lines would stay empty.
  if (!line.isEmpty()) a.lines << line;
  return a;
}

// ---- drawing ----------------------------------------------------------------

struct Canvas {
  // The painter p is opened on image in the constructor and must be ended before image is copied
  // or read, which draw does right after the layout's drawing function returns.
  QImage image;
  QPainter p;
  // Font families chosen per card by draw. They must be set before any text is drawn, because
  // font() reads them.
  QString latin, deva;
  // Only number() adds to this list, and draw maps each entry through the condition's geometry
  // into the truth's "aadhaarBoxes".
  QVector<QPolygonF> numberBoxes;  // boxes of the Aadhaar number, card pixels

  Canvas(int w, int h, QColor paper) : image(w, h, QImage::Format_RGB32) {
    image.fill(paper);
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
  }
  // Lists the Latin family first and the Devanagari family second, so characters missing from the
  // first fall back to the second. The pixel size is rounded, with 6 as the minimum.
  QFont font(double px, bool bold = false) const {
    QFont f;
    f.setFamilies({latin, deva});
    f.setPixelSize(std::max(6, static_cast<int>(std::lround(px))));
    f.setBold(bold);
    return f;
  }
  // Advance width of s in the same font text() would use. The centring helpers subtract half of it
  // from the centre.
  double width(const QString& s, double px, bool bold = false) const {
    return QFontMetricsF(font(px, bold)).horizontalAdvance(s);
  }
  // Draws `s` with its baseline at y; the box of its ink.
  QRectF text(double x, double y, const QString& s, double px, bool bold = false,
              QColor color = QColor(20, 20, 20)) {
    QFont f = font(px, bold);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QPointF(x, y), s);
    // The ink box from font metrics, moved from baseline coordinates to (x, y). It ignores any
    // transform on the painter, so it matches the drawn pixels only for untransformed text, which
    // is how number() calls it.
    return QFontMetricsF(f).tightBoundingRect(s).translated(x, y);
  }
  QRectF centred(double cx, double y, const QString& s, double px, bool bold = false,
                 QColor color = QColor(20, 20, 20)) {
    // Centres on the advance width, not on the ink, so the ink can sit a pixel or two off centre.
    return text(cx - width(s, px, bold) / 2, y, s, px, bold, color);
  }
  void number(double x, double y, const QString& s, double px, bool bold) {
    // Widens the ink box by 2 px on every side. A polygon built from a rectangle repeats its first
    // corner as a fifth point, which draw later drops.
    numberBoxes << QPolygonF(text(x, y, s, px, bold).adjusted(-2, -2, 2, 2));
  }
  // Paints a flat-shaded portrait: a background, a head ellipse and a shoulder chord in a skin
  // tone.
  void photo(QRectF r, Rng& rng) {
    p.setPen(Qt::NoPen);
    // A portrait from pale to dark, as photos on real cards are.
    int g = rng.range(60, 235);
    p.setBrush(QColor(g, g + 4, g + 8));
    p.drawRect(r);
    // face is 110..205, so the shifted channels (125..220 and 100..195) stay inside 0..255.
    int face = rng.range(110, 205);
    p.setBrush(QColor(face + 15, face, face - 10));
    p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.38), r.width() * 0.22,
                  r.height() * 0.2);
    // Only the upper half of the chord's rectangle is filled (0 to 180 degrees, given in
    // sixteenths), so it spans 0.62 to 0.97 of the photo height and stays inside the frame.
    p.drawChord(QRectF(r.left() + r.width() * 0.12, r.top() + r.height() * 0.62, r.width() * 0.76,
                       r.height() * 0.7),
                0, 180 * 16);
    p.setBrush(Qt::NoBrush);
  }
  void qr(QRectF r, Rng& rng) {
    // 29 × 29 random cells, each black with probability 0.5. The side is r.width()/29 for both
    // axes, so r's height is ignored and the pattern is square.
    int n = 29;
    double c = r.width() / n;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (rng.chance(0.5)) p.drawRect(QRectF(r.left() + i * c, r.top() + j * c, c, c));
    p.setBrush(Qt::NoBrush);
  }
  // Two concentric rings joined by twelve spokes, one every 30 degrees, between the inner ring at
  // 0.55 of the radius and the outer ring. The pen stays set after the call.
  void emblem(QPointF c, double radius, QColor color) {
    p.setPen(QPen(color, 3));
    p.drawEllipse(c, radius, radius);
    p.drawEllipse(c, radius * 0.55, radius * 0.55);
    for (int i = 0; i < 12; ++i) {
      double a = i * M_PI / 6;
      p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * radius * 0.55,
                 c + QPointF(std::cos(a), std::sin(a)) * radius);
    }
  }
  // Faint security pattern behind the text.
  void guilloche(Rng& rng, QColor color) {
    p.setPen(QPen(color, 1.2));
    double phase = rng.real(0, 6.28), period = rng.real(40, 90);
    // One wave every 22 px down the card, with an amplitude of 9 px, sampled every 8 px. The k *
    // 0.05 term shifts the phase row by row, so neighbouring waves drift against each other.
    for (int k = 0; k < image.height(); k += 22) {
      QPainterPath path;
      path.moveTo(0, k);
      for (int x = 0; x <= image.width(); x += 8)
        path.lineTo(x, k + 9 * std::sin(x / period + phase + k * 0.05));
      p.drawPath(path);
    }
  }
  void signature(QPointF at, Rng& rng) {
    QPainterPath path;
    path.moveTo(at);
    // Seven cubic segments, each ending 22 px to the right of the previous one, with random
    // vertical control points, so the stroke is about 154 px wide.
    for (int i = 1; i < 8; ++i)
      path.cubicTo(at + QPointF(i * 22 - 10, rng.real(-25, 5)),
                   at + QPointF(i * 22 - 5, rng.real(-5, 25)),
                   at + QPointF(i * 22, rng.real(-8, 8)));
    p.setPen(QPen(QColor(30, 40, 120), 2.2));
    p.drawPath(path);
  }
};

// Converts each literal from UTF-8 first so that Devanagari labels come out correctly, then picks
// one with the same single draw as Rng::pick.
QString pick(Rng& rng, std::initializer_list<const char*> items) {
  std::vector<QString> v;
  for (const char* s : items) v.push_back(QString::fromUtf8(s));
  return rng.pick(v);
}

const QColor kSaffron(240, 140, 40), kGreen(30, 140, 60), kRed(200, 30, 30);

// Result of a drawing function. kind and subform are empty for pages that are not cards, and
// fields holds the values as printed, which the truth reports unchanged.
struct Drawn {
  QString kind, subform, variant;
  QJsonObject fields;
  QJsonObject optional;      // optional line -> whether it is printed
  QJsonObject wording = {};  // varied line -> how it is printed
};

// Aadhaar front: header, photo, name, birth date, gender and the grouped number. The number is the
// only text recorded as a box.
Drawn drawAadhaarFront(Canvas& c, Rng& rng) {
  Person p = makePerson(rng);
  // The same grouped string is drawn and stored under AADHAAR_NO, so the truth matches the printed
  // spacing.
  QString number = groups(aadhaarDigits(rng));
  double w = c.image.width();
  c.p.fillRect(QRectF(0, 0, w, 28), kSaffron);
  c.guilloche(rng, QColor(235, 235, 245));
  c.emblem(QPointF(70, 75), 36, QColor(60, 60, 60));
  bool oneLine = rng.chance(0.35);
  if (oneLine) {
    // The one-line header is drawn lower (baseline 92) so that it sits between the saffron band
    // and the green rule at 128.
    c.centred(w / 2, 92, QString::fromUtf8("भारत सरकार   GOVERNMENT OF INDIA"), 32, true);
  } else {
    c.centred(w / 2, 70, QString::fromUtf8("भारत सरकार"), 30, true);
    c.centred(w / 2, 112, "GOVERNMENT OF INDIA", 30, true);
  }
  c.p.fillRect(QRectF(0, 128, w, 7), kGreen);
  c.photo(QRectF(50, 165, 190, 235), rng);
  const bool issueDate = rng.chance(0.4);
  // The painter state is saved and restored so that the translation and the -90 degree turn apply
  // only to this label. The text then runs upwards just right of the photo, whose right edge is at
  // 240.
  if (issueDate) {  // issue date printed upwards beside the photo
    c.p.save();
    c.p.translate(262, 400);
    c.p.rotate(-90);
    c.text(0, 0, "Issue Date: " + date(rng.range(1, 28), rng.range(1, 12), rng.range(2012, 2022)),
           15);
    c.p.restore();
  }
  double x = 290 + rng.range(-10, 10), y = 205;
  double px = rng.real(28, 33);
  // The Devanagari name is printed with probability 0.7. Each printed line moves y down by a
  // multiple of the randomly drawn font size, so the rows after it shift too.
  if (rng.chance(0.7)) {
    c.text(x, y, p.fullDeva(), px);
    y += px * 1.55;
  }
  c.text(x, y, p.full(), px);
  y += px * 1.7;
  QString dobLabel = pick(rng, {"जन्म तिथि/DOB: ", "DOB : ", "DOB: ", "Date of Birth / DOB: ",
                                "जन्म तिथि / Date of Birth : ", "Date of Birth: "});
  c.text(x, y, dobLabel + p.dob(), px);
  y += px * 1.7;
  QString gender = p.female ? "FEMALE" : "MALE";
  // The printed gender may be in mixed case or follow a Devanagari word, but the truth always
  // stores the upper-case form.
  QString genderWord = rng.chance(0.5) ? gender : (p.female ? "Female" : "Male");
  QString deva = p.female ? QString::fromUtf8("महिला") : QString::fromUtf8("पुरुष");
  c.text(x, y, rng.chance(0.7) ? deva + pick(rng, {" / ", "/ ", "/"}) + genderWord : genderWord,
         px);
  double npx = rng.real(36, 42);
  // Centred by hand rather than with centred(), because number() records the box while centred()
  // does not.
  c.number(w / 2 - c.width(number, npx, true) / 2, 495, number, npx, true);
  const bool vid = rng.chance(0.35);
  // A 16-digit number starting with 9, grouped in fours. It goes through centred() and so never
  // appears in the boxes.
  if (vid) c.centred(w / 2, 532, "VID : " + groups(QString(QChar('9')) + rng.digits(15)), 20);
  c.p.fillRect(QRectF(0, 558, w, 4), kRed);
  c.centred(w / 2, 602, QString::fromUtf8("मेरा आधार, मेरी पहचान"), 30, true, kRed);
  // The variant names the header style, and "optional" records whether the issue date and the VID
  // line were printed.
  return {"AADHAAR",
          "FRONT",
          oneLine ? "one-line header" : "two-line header",
          {{"NAME", p.full()}, {"DOB", p.dob()}, {"GENDER", gender}, {"AADHAAR_NO", number}},
          {{"issue date", issueDate}, {"VID", vid}}};
}

Drawn drawAadhaarBack(Canvas& c, Rng& rng) {
  Person p = makePerson(rng);
  QString number = groups(aadhaarDigits(rng));
  double w = c.image.width();
  c.guilloche(rng, QColor(238, 238, 238));
  c.emblem(QPointF(70, 70), 34, QColor(60, 60, 60));
  c.centred(w / 2 + 30, 62, QString::fromUtf8("भारतीय विशिष्ट पहचान प्राधिकरण"), 27, true);
  c.centred(w / 2 + 30, 100,
            rng.chance(0.7) ? "UNIQUE IDENTIFICATION AUTHORITY OF INDIA"
                            : "Unique Identification Authority of India",
            25, true);
  c.p.fillRect(QRectF(0, 122, w, 5), kRed);
  // The S/O or C/O choice is always drawn and then replaced for women, so both branches use the
  // same earlier draws and the sequence depends only on the person's sex.
  QString careOf = pick(rng, {"S/O", "S/O:", "C/O", "C/O:"}) + " " + p.father.latin;
  if (p.female) careOf = pick(rng, {"D/O", "D/O:", "C/O"}) + " " + p.father.latin;
  // Wrap width is 40..46 characters, so the same address can break into different lines from card
  // to card.
  Address a = makeAddress(rng, careOf, rng.range(40, 46));
  double x = 60, y = 180, px = rng.real(25, 29);
  QString label = pick(rng, {"Address:", "Address :", "पता / Address:", "पता: / Address:"});
  bool labelAlone = rng.chance(0.5);
  // The label goes either on its own line above the address or in front of its first line. Only in
  // the inline case does the first line get wider than maxLine.
  QString first = a.lines.value(0);
  if (labelAlone) {
    c.text(x, y, label, px, true);
    y += px * 1.5;
  }
  for (int i = 0; i < a.lines.size(); ++i) {
    QString line = a.lines[i];
    if (!labelAlone && i == 0) line = label + " " + line;
    c.text(x, y, line, px);
    y += px * 1.45;
  }
  // The QR sits in the right-hand area, clear of the address rows on the left.
  c.qr(QRectF(w - 210, 345, 105, 105), rng);  // clear of the text rows
  double npx = rng.real(36, 42);
  c.number(w / 2 - c.width(number, npx, true) / 2, 505, number, npx, true);
  const bool vid = rng.chance(0.35);
  if (vid) c.centred(w / 2, 540, "VID : " + groups(QString(QChar('9')) + rng.digits(15)), 20);
  c.p.fillRect(QRectF(0, 565, w, 4), kRed);
  c.centred(w / 2, 606, QString::fromUtf8("आधार - आम आदमी का अधिकार"), 26, true, kRed);
  // ADDRESS is the wrapped lines joined with single spaces. It includes the care-of part but not
  // the label.
  return {"AADHAAR",
          "BACK",
          labelAlone ? "label above" : "label inline",
          {{"ADDRESS", a.lines.join(' ')}, {"AADHAAR_NO", number}},
          {{"VID", vid}}};
}

// Draws the PAN header. The bilingual form fits each language pair on one line, with the
// government line right-aligned 40 px from the edge, and leaves out the emblem. The split form
// uses two lines per side, with the emblem between them.
void panHeader(Canvas& c, Rng& rng, bool bilingualLine) {
  double w = c.image.width();
  if (bilingualLine) {  // one line per language pair, no room for the emblem
    c.text(40, 62, QString::fromUtf8("आयकर विभाग  INCOME TAX DEPARTMENT"), 25, true);
    QString govt = QString::fromUtf8("भारत सरकार  GOVT. OF INDIA");
    c.text(w - 40 - c.width(govt, 25, true), 62, govt, 25, true);
    return;
  }
  c.text(40, 52, QString::fromUtf8("आयकर विभाग"), 26, true);
  c.text(40, 90, "INCOME TAX DEPARTMENT", 28, true);
  c.text(w - 300, 52, QString::fromUtf8("भारत सरकार"), 26, true);
  c.text(w - 300, 90, rng.chance(0.8) ? "GOVT. OF INDIA" : "GOVERNMENT OF INDIA", 26, true);
  c.emblem(QPointF(w / 2 + 20, 70), 34, QColor(70, 70, 70));
}

// PAN card in one of two layouts. Name and father's name are printed, and stored, in upper case.
Drawn drawPan(Canvas& c, Rng& rng, bool newLayout) {
  Person p = makePerson(rng);
  QString pan = panNumber(rng, p);
  QString name = p.full().toUpper(), father = p.father.latin.toUpper();
  c.p.fillRect(c.image.rect(), QColor(226, 236, 244));
  c.guilloche(rng, QColor(205, 220, 232));
  bool bilingual = rng.chance(0.4);
  panHeader(c, rng, bilingual);
  double px = rng.real(27, 31);
  // Drawn before the layout branch, so both layouts use this draw at the same point in the
  // sequence.
  const bool signatureLabel = rng.chance(0.7);
  if (newLayout) {
    c.photo(QRectF(40, 150, 180, 220), rng);
    double x = 270;
    c.text(x, 165, QString::fromUtf8("स्थायी लेखा संख्या कार्ड"), 22);
    c.text(x, 198, pick(rng, {"Permanent Account Number Card", "PERMANENT ACCOUNT NUMBER CARD"}),
           24, true);
    c.text(x, 245, pan, 36, true);
    double y = 300;
    // Label at y, value px × 1.2 below it. Then y moves on by 44 + px × 1.2; with px = 30 the
    // value sits at y + 36 and the next label at y + 80.
    auto field = [&](const QString& label, const QString& value) {
      c.text(x, y, label, 19);
      c.text(x, y + px * 1.2, value, px, true);
      y += 44 + px * 1.2;
    };
    field(pick(rng, {"नाम / Name", "Name", "नाम/Name"}), name);
    field(pick(rng, {"पिता का नाम / Father's Name", "Father's Name", "पिता का नाम/Father's Name"}),
          father);
    field(
        pick(rng, {"जन्म की तारीख / Date of Birth", "Date of Birth", "जन्म की तारीख/Date of Birth"}),
        p.dob());
    c.qr(QRectF(c.image.width() - 150, 420, 110, 110), rng);
    c.signature(QPointF(c.image.width() - 260, 545), rng);
    if (signatureLabel)
      c.text(c.image.width() - 290, 600, pick(rng, {"हस्ताक्षर / Signature", "Signature"}), 19);
  } else {
    // Older layout: unlabelled name, father and birth date rows at y, y + 1.7px and y + 3.4px,
    // followed by the caption and the PAN further down.
    double x = 50, y = 200;
    c.text(x, y, name, px, true);
    c.text(x, y + px * 1.7, father, px, true);
    c.text(x, y + px * 3.4, p.dob(), px, true);
    c.text(x, y + px * 3.4 + 58,
           pick(rng, {"Permanent Account Number", "PERMANENT ACCOUNT NUMBER",
                      "स्थायी लेखा संख्या / Permanent Account Number"}),
           21);
    c.text(x, y + px * 3.4 + 100, pan, 34, true);
    c.photo(QRectF(50, 455, 120, 150), rng);
    c.signature(QPointF(210, 560), rng);
    if (signatureLabel) c.text(200, 610, "Signature", 18);
    c.qr(QRectF(c.image.width() - 160, 440, 120, 120), rng);
  }
  // The variant names the header style, and subform says which layout was used.
  return {"PAN",
          newLayout ? "NEW" : "OLD",
          bilingual ? "bilingual header" : "split header",
          {{"PAN_NO", pan}, {"NAME", name}, {"FATHER_NAME", father}, {"DOB", p.dob()}},
          {{"signature line", signatureLabel}}};
}

Drawn drawVoter(Canvas& c, Rng& rng) {
  Person p = makePerson(rng);
  // Ten characters: three letters and seven digits.
  QString epic = rng.letters(3) + rng.digits(7);
  QString name = p.full(), father = p.father.latin;
  double w = c.image.width();
  c.p.fillRect(c.image.rect(), QColor(250, 246, 236));
  c.guilloche(rng, QColor(236, 228, 210));
  c.emblem(QPointF(70, 70), 32, QColor(80, 60, 40));
  c.centred(w / 2 + 20, 55, QString::fromUtf8("भारत निर्वाचन आयोग"), 26, true);
  c.centred(w / 2 + 20, 92, "ELECTION COMMISSION OF INDIA", 28, true);
  const QString cardLine =
      pick(rng, {"IDENTITY CARD", "ELECTOR PHOTO IDENTITY CARD", "पहचान पत्र / IDENTITY CARD"});
  c.centred(w / 2 + 20, 128, cardLine, 22);
  bool epicLabel = rng.chance(0.5);
  // Drawn 360 px from the right edge, above the detail rows, with or without the "EPIC No: "
  // prefix.
  c.text(w - 360, 185, (epicLabel ? "EPIC No: " : "") + epic, 30, true);
  c.photo(QRectF(40, 170, 180, 225), rng);
  double x = 250, y = 250, px = rng.real(25, 29);
  bool column = rng.chance(0.4);  // labels left, values in a column
  // In column mode the values start 330 px right of the labels, after ": ". Otherwise label and
  // value share one string. Both modes move y down by px × 1.75.
  auto field = [&](const QString& label, const QString& value) {
    if (column) {
      c.text(x, y, label, px);
      c.text(x + 330, y, ": " + value, px);
    } else {
      c.text(x, y, label + " : " + value, px);
    }
    y += px * 1.75;
  };
  field(pick(rng, {"Elector's Name", "Name", "निर्वाचक का नाम / Elector's Name"}), name);
  field(pick(rng, {"Father's Name", "पिता का नाम / Father's Name", "Fathers Name"}), father);
  QString gender = p.female ? "FEMALE" : "MALE";
  // Printed in mixed case, while the truth keeps the upper-case gender.
  field(pick(rng, {"Sex", "Gender", "लिंग / Gender"}), p.female ? "Female" : "Male");
  field(pick(rng, {"Date of Birth", "DOB", "जन्म तिथि / Date of Birth"}), p.dob());
  return {"VOTER_ID",
          "FRONT",
          column ? "value column" : "inline values",
          {{"EPIC_NO", epic},
           {"NAME", name},
           {"FATHER_NAME", father},
           {"GENDER", gender},
           {"DOB", p.dob()}},
          {{"heading prefix", cardLine != "IDENTITY CARD"}}};
}

// Upper-cases the name and turns spaces into '<', so a middle name becomes "RAVI<KUMAR".
QString mrzName(const QString& s) {
  QString out = s.toUpper();
  out.replace(' ', '<');
  return out;
}

Drawn drawPassport(Canvas& c, Rng& rng) {
  Person p = makePerson(rng);
  // Eight characters: a letter, a digit from 1 to 9, and six digits.
  QString number = QString(QChar('A' + rng.below(26))) + QChar('1' + rng.below(9)) + rng.digits(6);
  int issueYear = rng.range(2014, 2024), im = rng.range(1, 12), id = rng.range(1, 28);
  // Expiry falls ten years after issue, on the day before. An issue day of 1 keeps day 1, since
  // days never go below 1; an issue on 15/03/2016 expires 14/03/2026.
  QString issue = date(id, im, issueYear),
          expiry = date(id - 1 > 0 ? id - 1 : 1, im, issueYear + 10);
  QString sex = p.female ? "F" : "M";
  QString surname = p.family.latin.toUpper(), given = p.given.latin.toUpper();
  double w = c.image.width();
  c.p.fillRect(c.image.rect(), QColor(244, 240, 230));
  c.guilloche(rng, QColor(228, 220, 205));
  c.centred(w / 2, 50, QString::fromUtf8("भारत गणराज्य"), 26, true);
  c.centred(w / 2, 88, "REPUBLIC OF INDIA", 28, true);
  c.photo(QRectF(40, 130, 210, 270), rng);
  double lpx = 16, vpx = rng.real(24, 27);
  auto field = [&](double x, double y, const QString& label, const QString& value) {
    c.text(x, y, label, lpx, false, QColor(60, 60, 60));
    c.text(x, y + vpx * 1.25, value, vpx, true);
  };
  field(290, 135, QString::fromUtf8("प्रकार / Type"), "P");
  field(440, 135, QString::fromUtf8("कोड / Country Code"), "IND");
  field(690, 135, pick(rng, {"पासपोर्ट न. / Passport No.", "Passport No.", "Passport Number"}),
        number);
  field(290, 205, pick(rng, {"उपनाम / Surname", "Surname"}), surname);
  field(290, 275, pick(rng, {"दिया गया नाम / Given Name(s)", "Given Name(s)", "Given Names"}),
        given);
  field(290, 345, QString::fromUtf8("राष्ट्रीयता / Nationality"), "INDIAN");
  field(560, 345, QString::fromUtf8("लिंग / Sex"), sex);
  field(680, 345, QString::fromUtf8("जन्मतिथि / Date of Birth"), p.dob());
  field(290, 415, QString::fromUtf8("जन्म स्थान / Place of Birth"),
        rng.pick(kTowns).toUpper() + ", " + rng.pick(kStates).toUpper());
  field(290, 485, QString::fromUtf8("जारी करने का स्थान / Place of Issue"),
        rng.pick(kTowns).toUpper());
  field(290, 555, QString::fromUtf8("जारी करने की तिथि / Date of Issue"), issue);
  field(640, 555, pick(rng, {"समाप्ति की तिथि / Date of Expiry", "Date of Expiry"}), expiry);
  // Machine-readable zone, two lines of 44.
  QString line1 = "P<IND" + mrzName(surname) + "<<" + mrzName(given);
  // Pads with '<' to 44 characters, and the true argument cuts longer names at 44.
  line1 = line1.leftJustified(44, '<', true);
  // Reads the dd/mm/yyyy string by position: "07/03/1988" becomes "880307".
  auto yymmdd = [](const QString& d) { return d.mid(8, 2) + d.mid(3, 2) + d.left(2); };
  QString n9 = number.leftJustified(9, '<');
  QString dob6 = yymmdd(p.dob()), exp6 = yymmdd(expiry);
  QString personal = QString(14, '<');
  // Body positions: 0–8 number, 9 check, 10–12 "IND", 13–18 birth date, 19 check, 20 sex, 21–26
  // expiry, 27 check, 28–41 personal field, 42 check. That makes 43 characters, and the composite
  // check brings it to 44.
  QString body = n9 + mrzCheckDigit(n9.toStdString()) + "IND" + dob6 +
                 mrzCheckDigit(dob6.toStdString()) + sex + exp6 +
                 mrzCheckDigit(exp6.toStdString()) + personal +
                 mrzCheckDigit(personal.toStdString());
  // Leaves out the nationality (10–12) and the sex (20). It keeps number and check, birth date and
  // check, and expiry through the last check.
  QString composite = body.left(10) + body.mid(13, 7) + body.mid(21, 22);
  QString line2 = body + mrzCheckDigit(composite.toStdString());
  // The monospaced font is set directly on the painter rather than through Canvas::font, so the
  // per-card families do not apply to the two MRZ lines.
  QFont mono("DejaVu Sans Mono");
  mono.setPixelSize(27);
  c.p.setFont(mono);
  c.p.setPen(QColor(20, 20, 20));
  c.p.drawText(QPointF(40, 650), line1);
  c.p.drawText(QPointF(40, 688), line2);
  // The variant is empty and nothing is optional; the truth repeats the printed surname, given
  // names and dates.
  return {"PASSPORT",
          "BIO",
          "",
          {{"PASSPORT_NO", number},
           {"SURNAME", surname},
           {"GIVEN_NAME", given},
           {"DOB", p.dob()},
           {"DATE_OF_EXPIRY", expiry},
           {"SEX", sex}},
          {}};
}

Drawn drawLicence(Canvas& c, Rng& rng) {
  Person p = makePerson(rng);
  // One index chooses both the state code in the number and the state name in the heading line.
  int state = rng.below(static_cast<int>(kStates.size()));
  QString code = kStateCodes[static_cast<std::size_t>(state)];
  QString rto = QString::asprintf("%02d", rng.range(1, 60));
  QString year = QString::number(rng.range(2005, 2023));
  QString serial = rng.digits(7);
  // The number as the states space it.
  const std::vector<QString> spacings = {
      code + rto + " " + year + serial,       code + rto + year + serial,
      code + "-" + rto + year + serial,       code + " " + rto + " " + year + " " + serial,
      code + rto + " " + year + " " + serial, code + "-" + rto + "-" + year + "-" + serial};
  const std::vector<QString> spacingNames = {"AA00 YYYYNNNNNNN",  "AA00YYYYNNNNNNN",
                                             "AA-00YYYYNNNNNNN",  "AA 00 YYYY NNNNNNN",
                                             "AA00 YYYY NNNNNNN", "AA-00-YYYY-NNNNNNN"};
  // The index chooses the printed form of the number and, through spacingNames, the pattern
  // recorded in the wording.
  const int spacing = rng.below(static_cast<int>(spacings.size()));
  QString dl = spacings[static_cast<std::size_t>(spacing)];
  int issueYear = year.toInt();
  QString issued = date(rng.range(1, 28), rng.range(1, 12), issueYear);
  // Valid until the later of issue + 20 years and birth year + 50: issued 2010 to someone born
  // 1985 gives max(2030, 2035) = 2035.
  QString valid = date(rng.range(1, 28), rng.range(1, 12), std::max(issueYear + 20, p.year + 50));
  double w = c.image.width();
  c.p.fillRect(c.image.rect(), QColor(236, 244, 236));
  c.guilloche(rng, QColor(215, 230, 215));
  c.emblem(QPointF(70, 70), 32, QColor(40, 80, 40));
  // Licences differ in the lines around their heading (the union above it,
  // the state's own line below it in one of its forms), in the wording of
  // their labels and in what they print beyond their number, dates and
  // holder: the blood group, the address, the captions.
  const bool unionLine = rng.chance(0.4), union_ = rng.chance(0.6);
  const QString stateName = kStates[static_cast<std::size_t>(state)];
  const std::vector<QString> stateLines = {"", stateName.toUpper() + " STATE MOTOR DRIVING LICENCE",
                                           "Transport Department, Government of " + stateName,
                                           "Issued by Government of " + stateName,
                                           "Transport Department"};
  const std::vector<QString> stateLineNames = {
      "none", "<State> State Motor Driving Licence", "Transport Department, Government of <State>",
      "Issued by Government of <State>", "Transport Department"};
  // Index 0 is the empty entry: nothing is drawn, and the wording records "none".
  const int stateLine = rng.below(static_cast<int>(stateLines.size()));
  if (unionLine) c.centred(w / 2 + 20, 34, "UNION OF INDIA", 20, true);
  // Headings move down when the union line takes the top row: 72 instead of 60, and 108 instead of
  // 98 for the state line.
  c.centred(w / 2 + 20, unionLine ? 72 : 60,
            union_ ? "INDIAN UNION DRIVING LICENCE" : "DRIVING LICENCE", 30, true);
  if (stateLine > 0)
    c.centred(w / 2 + 20, unionLine ? 108 : 98, stateLines[static_cast<std::size_t>(stateLine)],
              21);
  // All four flags are drawn here together, before any of them is used, so whether a line is
  // printed does not change the draws made for the lines drawn before it.
  const bool bloodGroup = rng.chance(0.5), address = rng.chance(0.7),
             signatureLine = rng.chance(0.7), photoCaption = rng.chance(0.4);
  c.photo(QRectF(40, 150, 180, 225), rng);
  if (photoCaption) c.centred(130, 400, "Photograph of Holder", 15);
  double x = 250, y = 170, px = rng.real(24, 28);
  auto line = [&](const QString& s) {
    c.text(x, y, s, px);
    y += px * 1.6;
  };
  // One separator for every labelled line on this card.
  const QString separator = pick(rng, {" : ", ": ", " "});
  QJsonObject wording;
  // One label of each line, drawn independently; the truth names it.
  auto label = [&](const char* what, std::initializer_list<const char*> labels) {
    const QString chosen = pick(rng, labels);
    wording[what] = chosen;
    return chosen + separator;
  };
  line(label("number label", {"DL No", "DL No.", "Licence No."}) + dl);
  line(label("issue label", {"DOI", "Date of Issue", "Issue Date"}) + issued);
  line(label("validity label", {"Valid Upto", "Valid Till", "Validity (NT)", "Validity (TR)"}) +
       valid);
  line(pick(rng, {"Name : ", "Name: "}) + p.full());
  line(label("relation label", {"S/D/W of", "Son/Daughter/Wife of"}) + p.father.latin);
  line(label("birth label", {"DOB", "D.O.B.", "Date of Birth"}) + p.dob());
  if (bloodGroup) line("Blood Group : " + pick(rng, {"A+", "B+", "O+", "AB+", "O-"}));
  // Only the first wrapped line of a fresh address is printed, so the address row never wraps.
  if (address) line("Address : " + makeAddress(rng, "", 46).lines.value(0));
  c.signature(QPointF(60, 560), rng);
  if (signatureLine) c.text(40, 605, "Signature / Thumb Impression of Holder", 16);
  wording["heading"] = union_ ? "INDIAN UNION DRIVING LICENCE" : "DRIVING LICENCE";
  wording["state line"] = stateLineNames[static_cast<std::size_t>(stateLine)];
  // Stored in quotes so that leading and trailing spaces stay visible in the truth.
  wording["label separator"] = "\"" + separator + "\"";
  wording["number spacing"] = spacingNames[static_cast<std::size_t>(spacing)];
  // The variant records the heading wording, "optional" records each line that may be left out,
  // and "wording" records the label choices.
  return {"DRIVING_LICENCE",
          "FRONT",
          union_ ? "union header" : "plain header",
          {{"DL_NO", dl}, {"NAME", p.full()}, {"DOB", p.dob()}, {"VALID_TILL", valid}},
          {{"heading prefix", union_},
           {"union line", unionLine},
           {"blood group", bloodGroup},
           {"address", address},
           {"signature line", signatureLine},
           {"photo caption", photoCaption}},
          wording};
}

// Pages that are no card: lines of text top-down, some of them look alike.
struct Page {
  // Stacks lines from the top of a page: each line moves y down by 1.6 times its scaled size, and
  // gap() adds 0.8 of the base size.
  Canvas& c;
  double y = 80, x = 70, px = 22;
  void line(const QString& s, double scale = 1.0, bool bold = false) {
    c.text(x, y, s, px * scale, bold);
    y += px * scale * 1.6;
  }
  void gap() { y += px * 0.8; }
};

// Thousands, a comma, then the three lower digits and random paise: 1234 becomes something like
// "1,234.57". Values under 1000 get a "0," prefix, so 450 gives "0,450.xx". Values of a million or
// more are not given a second comma.
QString money(Rng& rng, int lo, int hi) {
  int v = rng.range(lo, hi);
  return QString::number(v / 1000 > 0 ? v / 1000 : 0) + "," +
         QString::asprintf("%03d.%02d", v % 1000, rng.below(100));
}

// An invoice page with no card on it. It prints a PAN twice, inside the GSTIN and on its own, but
// returns no fields and no boxes, so it serves as a negative sample.
Drawn drawInvoice(Canvas& c, Rng& rng) {
  Person buyer = makePerson(rng);
  Page pg{c};
  pg.line("TAX INVOICE", 1.5, true);
  pg.line("Sunrise Traders Pvt Ltd", 1.1, true);
  Address seller = makeAddress(rng, "", 60);
  for (const QString& l : seller.lines) pg.line(l);
  Person owner = makePerson(rng);
  QString pan = panNumber(rng, owner);
  // Two-digit code 01..35, then the PAN, "1Z" and one digit.
  pg.line("GSTIN: " + QString::asprintf("%02d", rng.range(1, 35)) + pan + "1Z" +
          QString::number(rng.below(10)));
  pg.line(pick(rng, {"Seller PAN: ", "PAN: ", "PAN of Seller : "}) + pan);
  pg.gap();
  pg.line("Invoice No: INV-" + QString::number(rng.range(2019, 2025)) + "-" + rng.digits(5));
  pg.line("Invoice Date: " + date(rng.range(1, 28), rng.range(1, 12), rng.range(2019, 2025)));
  pg.line("Bill To: " + buyer.full());
  for (const QString& l : makeAddress(rng, "", 60).lines) pg.line(l);
  pg.gap();
  pg.line("Item                     Qty     Rate       Amount", 1.0, true);
  for (int i = 0; i < 4; ++i)
    pg.line(
        pick(rng, {"Steel bottle 1L", "Cotton towel", "LED bulb 9W", "Notebook A5", "Tea 500g"}) +
        "        " + QString::number(rng.range(1, 12)) + "      " + money(rng, 50, 900) + "     " +
        money(rng, 100, 9000));
  pg.gap();
  pg.line("Total: " + money(rng, 1000, 40000), 1.1, true);
  // The amount in words is fixed text and does not follow the random total.
  pg.line("Amount in words: Rupees Twelve Thousand Only");
  return {"", "", "INVOICE", {}, {}};
}

// A letter whose body mentions the sender's birth date, father's name and a PAN card; it records
// no fields.
Drawn drawLetter(Canvas& c, Rng& rng) {
  Person from = makePerson(rng), to = makePerson(rng);
  Page pg{c};
  pg.line(from.full(), 1.1, true);
  for (const QString& l : makeAddress(rng, "", 60).lines) pg.line(l);
  pg.line("Date: " + date(rng.range(1, 28), rng.range(1, 12), rng.range(2019, 2025)));
  pg.gap();
  pg.line("To,");
  pg.line("The Branch Manager,");
  pg.line("Navrang Co-operative Bank, " + rng.pick(kTowns));
  pg.gap();
  pg.line("Subject: Update of my account details", 1.0, true);
  pg.gap();
  pg.line("Dear Sir or Madam,");
  pg.line("I request you to update the name and address on my savings account.");
  pg.line("Please find enclosed a copy of my PAN card and my address proof.");
  pg.line("My date of birth is " + from.dob() + " and my father's name is " + from.father.latin +
          ".");
  pg.line("Kindly let me know if any other document issued by the Government");
  pg.line("of India is needed. I thank you for your help.");
  pg.gap();
  pg.line("Yours faithfully,");
  pg.line(from.full());
  pg.line("cc: " + to.full());
  return {"", "", "LETTER", {}, {}};
}

// A bank statement with fixed period text. Each row holds a date in months 4..6 of 2024, a
// narration with six digits and two random amounts.
Drawn drawStatement(Canvas& c, Rng& rng) {
  Person holder = makePerson(rng);
  Page pg{c};
  pg.line("Navrang Co-operative Bank Ltd", 1.4, true);
  pg.line("STATEMENT OF ACCOUNT", 1.2, true);
  pg.line("Account Name: " + holder.full());
  pg.line("Account No: " + rng.digits(12));
  pg.line("IFSC: NAVR0" + rng.digits(6) + "   Branch: " + rng.pick(kTowns));
  for (const QString& l : makeAddress(rng, "", 60).lines) pg.line(l);
  pg.line("Period: 01/04/2024 to 30/06/2024");
  pg.gap();
  pg.line("Date         Narration                       Debit       Credit      Balance", 0.9,
          true);
  for (int i = 0; i < 9; ++i)
    pg.line(date(rng.range(1, 28), rng.range(4, 6), 2024) + "   " +
                pick(rng, {"NEFT-SALARY", "UPI-GROCERY", "ATM WDL", "CHQ DEP", "IMPS-RENT"}) + "-" +
                rng.digits(6) + "        " + money(rng, 100, 20000) + "        " +
                money(rng, 10000, 90000),
            0.9);
  pg.gap();
  pg.line("Closing Balance: " + money(rng, 10000, 90000), 1.0, true);
  return {"", "", "BANK_STATEMENT", {}, {}};
}

// A cheque drawn straight on the canvas, without Page. The words line and the figure are chosen
// independently, and the last line is a digit code in a fixed pattern.
Drawn drawCheque(Canvas& c, Rng& rng) {
  Person payee = makePerson(rng);
  c.p.fillRect(c.image.rect(), QColor(232, 240, 250));
  c.guilloche(rng, QColor(210, 222, 240));
  c.text(40, 55, "Navrang Co-operative Bank Ltd", 30, true);
  c.text(40, 85, rng.pick(kTowns) + " Branch   IFSC: NAVR0" + rng.digits(6), 18);
  c.text(c.image.width() - 300, 60,
         "Date " + date(rng.range(1, 28), rng.range(1, 12), rng.range(2020, 2025)), 24);
  c.text(40, 150, "Pay  " + payee.full(), 26);
  c.text(40, 205, "Rupees  Twelve Thousand Five Hundred Only", 24);
  c.text(c.image.width() - 300, 205, "Rs. " + money(rng, 1000, 90000), 26, true);
  c.text(40, 265, "A/c No. " + rng.digits(12), 24);
  c.text(c.image.width() - 360, 330, "Authorised Signatory", 20);
  c.text(140, 410, "C" + rng.digits(6) + "C  " + rng.digits(9) + "A  " + rng.digits(6) + "C  31",
         28);
  return {"", "", "CHEQUE", {}, {}};
}

Drawn drawOrder(Canvas& c, Rng& rng) {
  Person buyer = makePerson(rng);
  Page pg{c};
  pg.line("ORDER CONFIRMATION", 1.5, true);
  pg.line("Thank you for shopping with Kesar Home Store");
  pg.gap();
  // The order number is a full Aadhaar-style number, 12 digits in groups of four that pass
  // verhoeffValid. It is printed through Page, so no box is recorded and the page stays a
  // look-alike negative.
  pg.line(pick(rng, {"Order Number: ", "Order No: ", "Order ID: "}) + groups(aadhaarDigits(rng)),
          1.2, true);
  pg.line("Order Date: " + date(rng.range(1, 28), rng.range(1, 12), rng.range(2020, 2025)));
  pg.gap();
  pg.line("Ship To:", 1.0, true);
  pg.line(buyer.full());
  for (const QString& l : makeAddress(rng, "", 60).lines) pg.line(l);
  pg.gap();
  for (int i = 0; i < 3; ++i)
    pg.line(pick(rng, {"Water bottle", "Desk lamp", "Cotton bedsheet", "Pressure cooker 3L"}) +
            "   x" + QString::number(rng.range(1, 4)) + "   Rs. " + money(rng, 200, 5000));
  pg.line("Payment: Cash on Delivery");
  return {"", "", "ORDER", {}, {}};
}

// ---- photo-like conditions -----------------------------------------------

QImage blurred(const QImage& src, double sigma) {
  // Separable Gaussian blur with a radius of ceil(3σ), at least 1, and normalised weights: σ = 1.2
  // gives r = 4 and 9 taps.
  int r = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
  std::vector<double> k(static_cast<std::size_t>(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; ++i)
    sum += k[static_cast<std::size_t>(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& v : k) v /= sum;
  QImage img = src.convertToFormat(QImage::Format_RGB32), tmp = img;
  int w = img.width(), h = img.height();
  // Pass 0 blurs rows from img into tmp, and pass 1 blurs columns from tmp back into img. Samples
  // beyond the edges repeat the border pixel.
  for (int pass = 0; pass < 2; ++pass) {
    const QImage& in = pass == 0 ? img : tmp;
    QImage& out = pass == 0 ? tmp : img;
    for (int y = 0; y < h; ++y) {
      auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < w; ++x) {
        double cr = 0, cg = 0, cb = 0;
        for (int i = -r; i <= r; ++i) {
          int sx = pass == 0 ? std::clamp(x + i, 0, w - 1) : x;
          int sy = pass == 0 ? y : std::clamp(y + i, 0, h - 1);
          QRgb px = reinterpret_cast<const QRgb*>(in.constScanLine(sy))[sx];
          double kv = k[static_cast<std::size_t>(i + r)];
          cr += qRed(px) * kv;
          cg += qGreen(px) * kv;
          cb += qBlue(px) * kv;
        }
        // Rounds to the nearest value and writes an opaque pixel, so any alpha is dropped.
        // Weighted sums of 0..255 values stay inside that range.
        o[x] = qRgb(static_cast<int>(cr + 0.5), static_cast<int>(cg + 0.5),
                    static_cast<int>(cb + 0.5));
      }
    }
  }
  return img;
}

// Adds one normal value, scaled by sd, to all three channels of a pixel, so the noise is grey
// rather than coloured. Results are truncated and clamped to 0..255, and each pixel uses two
// draws.
void addNoise(QImage& img, double sd, Rng& rng) {
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      double n = rng.gauss() * sd;
      auto ch = [n](int v) { return std::clamp(static_cast<int>(v + n), 0, 255); };
      line[x] = qRgb(ch(qRed(line[x])), ch(qGreen(line[x])), ch(qBlue(line[x])));
    }
  }
}

// Light falling from one side, darker towards a corner, with a soft shadow band.
void unevenLight(QImage& img, Rng& rng, double strength) {
  // The light's direction, the shadow band's position and width, and the band flag are all drawn
  // before the loop, whether or not the band is used.
  double angle = rng.real(0, 2 * M_PI), dx = std::cos(angle), dy = std::sin(angle);
  double w = img.width(), h = img.height();
  double shadowAt = rng.real(0.2, 0.8), shadowWidth = rng.real(0.05, 0.15);
  bool shadow = rng.chance(0.5);
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      // Projects the pixel onto the light direction. Along an axis this runs from 0 to 1;
      // diagonally it can reach about -0.2 to 1.2.
      double u = ((x / w - 0.5) * dx + (y / h - 0.5) * dy) + 0.5;  // 0..1 across the card
      // At u = 0 the factor is 1.05, a slight brightening. At u = 1 with strength 0.5 it is 0.55,
      // almost halving the brightness.
      double f = 1.05 - strength * u;
      if (shadow) {
        // Distance from a slanted line, in band widths. Darkening peaks at 25% on the line and
        // falls off as a Gaussian.
        double d = std::abs(x / w - shadowAt - 0.3 * (y / h - 0.5)) / shadowWidth;
        f *= 1.0 - 0.25 * std::exp(-d * d);
      }
      auto ch = [f](int v) { return std::clamp(static_cast<int>(v * f), 0, 255); };
      line[x] = qRgb(ch(qRed(line[x])), ch(qGreen(line[x])), ch(qBlue(line[x])));
    }
  }
}

// Encodes img in memory with the given format and quality; draw passes -1 for PNG. A write error
// is not checked, and the bytes written so far are returned.
QByteArray encode(const QImage& img, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  writer.write(img);
  return bytes;
}

// The card on a table, turned a little (or by `steepDegrees` when given, on a
// table large enough to hold it) and seen slightly from the side.
QImage onTable(const QImage& card, Rng& rng, QTransform& geometry, double maxAngle, double maxSkew,
               std::optional<double> steepDegrees = std::nullopt) {
  // Draws the card into a larger image, mapping its rectangle onto a jittered, rotated
  // quadrilateral and composing that mapping into geometry.
  double w = card.width(), h = card.height();
  double margin = 0.07;
  int W = static_cast<int>(w * (1 + 2 * margin)), H = static_cast<int>(h * (1 + 2 * margin));
  if (steepDegrees) {
    const double c = std::abs(std::cos(*steepDegrees * M_PI / 180));
    const double s = std::abs(std::sin(*steepDegrees * M_PI / 180));
    // For a steep angle the canvas is the rotated card's bounding box plus 7% margins: 1000 × 630
    // at 15° gives about 966 + 163 + 140 = 1269 wide and 259 + 608 + 88 = 955 high.
    W = static_cast<int>(w * c + h * s + 2 * margin * w);
    H = static_cast<int>(w * s + h * c + 2 * margin * h);
  }
  QImage out(W, H, QImage::Format_RGB32);
  int tone = rng.range(60, 150);
  // Warm table colour: red 20 above the tone, blue 20 below it, floored at 0.
  out.fill(QColor(tone + 20, tone, tone - 20 > 0 ? tone - 20 : 0));
  // Drawn even when steepDegrees then replaces it, so both paths use the same number of draws.
  double angle = rng.real(-maxAngle, maxAngle) * M_PI / 180;
  if (steepDegrees) angle = *steepDegrees * M_PI / 180;
  QPointF centre(W / 2.0, H / 2.0);
  QPolygonF quad;
  for (QPointF corner : {QPointF(-w / 2, -h / 2), QPointF(w / 2, -h / 2), QPointF(w / 2, h / 2),
                         QPointF(-w / 2, h / 2)}) {
    QPointF rotated(corner.x() * std::cos(angle) - corner.y() * std::sin(angle),
                    corner.x() * std::sin(angle) + corner.y() * std::cos(angle));
    // Each corner moves on its own by up to maxSkew of the card's width and height, which makes
    // the quad a perspective view rather than a pure rotation.
    QPointF jitter(rng.real(-maxSkew, maxSkew) * w, rng.real(-maxSkew, maxSkew) * h);
    // Scaled to 0.97 around the centre, leaving a sliver of table between the card and its margin.
    quad << centre + rotated * 0.97 + jitter;
  }
  QTransform t;
  QPolygonF from;
  from << QPointF(0, 0) << QPointF(w, 0) << QPointF(w, h) << QPointF(0, h);
  // Solves the projective transform from the card rectangle to the quad, and the painter draws the
  // card through it.
  QTransform::quadToQuad(from, quad, t);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  p.setTransform(t);
  p.drawImage(QPointF(0, 0), card);
  p.end();
  // geometry * t applies the earlier mapping first and t second, so geometry keeps mapping card
  // pixels to pixels of the returned image.
  geometry = geometry * t;
  return out;
}

// One entry per layout: its name, canvas size in pixels and drawing function.
struct LayoutInfo {
  Layout layout;
  const char* name;
  int width, height;
  Drawn (*draw)(Canvas&, Rng&);
};

// Adapters that fix drawPan's layout flag to match the table's two-argument function type.
Drawn panOldDraw(Canvas& c, Rng& r) { return drawPan(c, r, false); }
Drawn panNewDraw(Canvas& c, Rng& r) { return drawPan(c, r, true); }

// Built once on first use; its order sets the order of allLayouts.
const std::vector<LayoutInfo>& layoutTable() {
  static const std::vector<LayoutInfo> table = {
      {Layout::aadhaarFront, "aadhaar-front", 1000, 630, drawAadhaarFront},
      {Layout::aadhaarBack, "aadhaar-back", 1000, 630, drawAadhaarBack},
      {Layout::panOld, "pan-old", 1000, 630, panOldDraw},
      {Layout::panNew, "pan-new", 1000, 630, panNewDraw},
      {Layout::voterFront, "voter-front", 1000, 630, drawVoter},
      {Layout::passportBio, "passport-bio", 1000, 710, drawPassport},
      {Layout::drivingLicence, "driving-licence", 1000, 630, drawLicence},
      {Layout::invoice, "invoice", 1000, 1200, drawInvoice},
      {Layout::letter, "letter", 1000, 1050, drawLetter},
      {Layout::bankStatement, "bank-statement", 1000, 1100, drawStatement},
      {Layout::cheque, "cheque", 1000, 460, drawCheque},
      {Layout::orderPage, "order", 1000, 900, drawOrder},
  };
  return table;
}

// Linear search of the table; an unknown layout falls back to the first entry instead of failing.
const LayoutInfo& info(Layout layout) {
  for (const LayoutInfo& i : layoutTable())
    if (i.layout == layout) return i;
  return layoutTable().front();
}

// Indexed by the Condition's integer value in both directions, so its order must match the values
// of the enumerators.
const std::array<const char*, 10> kConditionNames = {"clean", "blur",   "noise", "light", "jpeg",
                                                     "tilt",  "lowres", "exif",  "photo", "steep"};

}  // namespace

// Built once from the layout table, in table order.
const std::vector<Layout>& allLayouts() {
  static const std::vector<Layout> all = [] {
    std::vector<Layout> v;
    for (const LayoutInfo& i : layoutTable()) v.push_back(i.layout);
    return v;
  }();
  return all;
}

const std::vector<Condition>& allConditions() {
  static const std::vector<Condition> all = {
      Condition::clean, Condition::blur,   Condition::noise, Condition::light, Condition::jpeg,
      Condition::tilt,  Condition::lowres, Condition::exif,  Condition::photo, Condition::steep};
  return all;
}

QString layoutName(Layout layout) { return QString::fromLatin1(info(layout).name); }
QString conditionName(Condition condition) {
  return QString::fromLatin1(kConditionNames[static_cast<std::size_t>(condition)]);
}

// Exact, case-sensitive match against the table names; anything else gives nullopt.
std::optional<Layout> layoutFromName(const QString& name) {
  for (const LayoutInfo& i : layoutTable())
    if (name == QLatin1String(i.name)) return i.layout;
  return std::nullopt;
}

// Returns the position of the matching name cast to Condition, which relies on the same order as
// kConditionNames.
std::optional<Condition> conditionFromName(const QString& name) {
  for (std::size_t i = 0; i < kConditionNames.size(); ++i)
    if (name == QLatin1String(kConditionNames[i])) return static_cast<Condition>(i);
  return std::nullopt;
}

// Rejects empty input and any character other than a decimal digit, then checks that the last
// digit equals verhoeffDigit of all the others.
bool verhoeffValid(std::string_view digits) {
  if (digits.empty()) return false;
  for (char ch : digits)
    if (ch < '0' || ch > '9') return false;
  return verhoeffDigit(digits.substr(0, digits.size() - 1)) == digits.back();
}

// Inserts an EXIF APP1 segment carrying the orientation tag right after the first two bytes. Input
// under 4 bytes or not starting with FF D8 is returned unchanged.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation) {
  if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
      static_cast<unsigned char>(jpeg[1]) != 0xD8)
    return jpeg;
  // APP1: "Exif\0\0", big-endian TIFF header, one IFD with the orientation tag.
  const unsigned char segment[] = {
      0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0x00, 0x00,
      'M',  'M',  0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01,
      0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, static_cast<unsigned char>(orientation),
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The first two bytes, then the segment, then the rest of the original data. Any segment already
  // present is left where it was.
  QByteArray out = jpeg.left(2);
  out.append(reinterpret_cast<const char*>(segment), sizeof segment);
  out.append(jpeg.mid(2));
  return out;
}

namespace {

// Draws the card, applies the condition, encodes the stored file and builds the truth. Every
// random value comes from the single rng, in the order the code below uses it.
Card draw(Layout layout, Condition condition, std::uint64_t seed, Format format,
          std::optional<double> tiltDegrees) {
  const LayoutInfo& li = info(layout);
  // Mixes layout and condition into the seed, so one seed gives unrelated cards for different
  // layouts or conditions.
  Rng rng(seed * 0x2545F4914F6CDD1Dull + static_cast<std::uint64_t>(layout) * 131 +
          static_cast<std::uint64_t>(condition));
  Canvas canvas(li.width, li.height, QColor(252, 252, 250));
  canvas.latin = rng.pick(kLatinFamilies);
  canvas.deva = rng.pick(kDevaFamilies);
  // Only the Devanagari family is checked against the font database; the check happens after both
  // picks, so it does not change the draws.
  if (!QFontDatabase::families().contains(canvas.deva)) canvas.deva = kDevaFamilies.front();
  Drawn drawn = li.draw(canvas, rng);
  // The painter is ended before the image is copied; without this, the copy could miss pending
  // painting.
  canvas.p.end();

  QImage image = canvas.image;
  QTransform geometry;
  // JPEG quality 90 and orientation 1 (stored upright) apply unless a condition changes them.
  int quality = 90, orientation = 1;
  QJsonObject effects;
  switch (condition) {
    case Condition::clean:
      break;
    case Condition::blur: {
      double sigma = rng.real(0.9, 1.7);
      image = blurred(image, sigma);
      effects["blur"] = sigma;
      break;
    }
    case Condition::noise: {
      double sd = rng.real(10, 22);
      addNoise(image, sd, rng);
      effects["noise"] = sd;
      break;
    }
    case Condition::light: {
      double strength = rng.real(0.35, 0.6);
      unevenLight(image, rng, strength);
      effects["light"] = strength;
      break;
    }
    // Only the encoding changes: quality 10..25 is used later, when the file is written as JPEG.
    case Condition::jpeg:
      quality = rng.range(10, 25);
      break;
    // Up to ±5° turn and 2.5% corner jitter, with geometry updated so the boxes follow.
    case Condition::tilt:
      image = onTable(image, rng, geometry, 5, 0.025);
      break;
    // Scales to 460..600 px wide; geometry.scale applies the same factor to the number boxes.
    case Condition::lowres: {
      int width = rng.range(460, 600);
      double s = static_cast<double>(width) / image.width();
      image = image.scaledToWidth(width, Qt::SmoothTransformation);
      geometry.scale(s, s);
      effects["width"] = width;
      break;
    }
    // Chooses one of three tags; the pixels are turned below, and the upright image and boxes stay
    // unrotated.
    case Condition::exif:
      orientation = rng.pick(std::vector<int>{6, 8, 3});
      break;
    // A given tilt is used as it is; otherwise 10..20° with a random sign, recorded to one
    // decimal.
    case Condition::steep: {
      double degrees = tiltDegrees ? *tiltDegrees : rng.real(10, 20) * (rng.chance(0.5) ? 1 : -1);
      image = onTable(image, rng, geometry, 0, 0.02, degrees);
      effects["angle"] = std::round(degrees * 10) / 10;
      break;
    }
    // Tilt first, then light, blur, noise and low JPEG quality, so the blur softens the table edge
    // and the noise is not blurred.
    case Condition::photo: {
      image = onTable(image, rng, geometry, 3, 0.015);
      unevenLight(image, rng, rng.real(0.2, 0.4));
      image = blurred(image, rng.real(0.6, 1.0));
      addNoise(image, rng.real(5, 10), rng);
      quality = rng.range(35, 60);
      break;
    }
  }

  // The stored pixels: the upright image turned against the orientation tag.
  QImage stored = image;
  // Turns the stored pixels against the tag, so a reader that applies the tag gets the upright
  // image back. Boxes and the truth's width and height describe the upright image.
  if (orientation == 6) stored = image.transformed(QTransform().rotate(-90));
  if (orientation == 8) stored = image.transformed(QTransform().rotate(90));
  if (orientation == 3) stored = image.transformed(QTransform().rotate(180));

  Card card;
  card.upright = image;
  // PNG is used only when asked for, and never for the jpeg and photo conditions, whose effect is
  // the JPEG compression itself.
  if (format == Format::png && condition != Condition::jpeg && condition != Condition::photo) {
    card.suffix = "png";
    card.file = encode(stored, "png", -1);
    // Switching the suffix makes the next block re-encode as JPEG and overwrite the PNG bytes,
    // because the orientation tag is only added to JPEG data.
    if (orientation != 1) card.suffix = "jpg";  // EXIF tags go into JPEG files only
  }
  if (card.suffix != "png") {
    card.suffix = "jpg";
    card.file = encode(stored, "jpeg", quality);
    if (orientation != 1) card.file = withExifOrientation(card.file, orientation);
  }
  // Quality is recorded only where it was drawn at random.
  if (condition == Condition::jpeg || condition == Condition::photo) effects["quality"] = quality;

  QJsonArray boxes;
  // Each box is mapped through the composed geometry. The rectangle is the mapped polygon's
  // bounding box, widened outward with floor and ceil, and the quad lists the four mapped corners
  // to one decimal.
  for (const QPolygonF& box : canvas.numberBoxes) {
    QPolygonF mapped = geometry.map(box);
    QRectF r = mapped.boundingRect();
    QJsonArray quad;
    for (const QPointF& pt : mapped) {
      quad.append(std::round(pt.x() * 10) / 10);
      quad.append(std::round(pt.y() * 10) / 10);
    }
    quad.removeLast();  // closing point repeated by QPolygonF(QRectF)
    quad.removeLast();
    boxes.append(QJsonObject{{"x", std::floor(r.x())},
                             {"y", std::floor(r.y())},
                             {"width", std::ceil(r.width())},
                             {"height", std::ceil(r.height())},
                             {"quad", quad}});
  }
  // The seed is stored as a string because JSON numbers are doubles and cannot hold every 64-bit
  // value exactly.
  card.truth = QJsonObject{{"kind", drawn.kind},
                           {"subform", drawn.subform},
                           {"layout", layoutName(layout)},
                           {"variant", drawn.variant},
                           {"condition", conditionName(condition)},
                           {"seed", QString::number(seed)},
                           {"orientation", orientation},
                           {"width", image.width()},
                           {"height", image.height()},
                           {"fonts", QJsonArray{canvas.latin, canvas.deva}},
                           {"effects", effects},
                           {"fields", drawn.fields},
                           {"optional", drawn.optional},
                           {"wording", drawn.wording},
                           {"aadhaarBoxes", boxes}};
  return card;
}

}  // namespace

// No forced angle, so the steep condition, if chosen, draws its own.
Card makeCard(Layout layout, Condition condition, std::uint64_t seed, Format format) {
  return draw(layout, condition, seed, format, std::nullopt);
}

// Always uses the steep condition with the given angle in degrees, so the card keeps the same
// layout and only the tilt changes.
Card makeTiltedCard(Layout layout, double degrees, std::uint64_t seed, Format format) {
  return draw(layout, Condition::steep, seed, format, degrees);
}

}  // namespace veltrio::cardgen
