// veltrio-accuracy: generates cards (or reads a folder written by
// veltrio-cardgen), reads them with the recognizer and the engine, and
// prints accuracy tables by layout, condition and field.
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/TesseractRecognizer.h"
#include "tools/QuotedName.h"
#include "tools/cardgen/CardCheck.h"
#include "tools/cardgen/CardGenerator.h"
#include "tools/cardgen/QuietQt.h"

using namespace veltrio;
using namespace veltrio::cardgen;

namespace {

using veltrio::tools::quotedName;

// A path as messages show it.
std::string shown(const QString& path) { return quotedName(QFile::encodeName(path).toStdString()); }

// One card to read: the path of its image file and the truth object that scoring compares the
// answer with.
struct Job {
  QString path;
  QJsonObject truth;
};

// Builds the card list in `folder`, or prints the first unknown layout or condition name and gives
// nothing. Layouts cycle fastest: with 12 layouts, card 13 has layout 1 and condition 1, and cards
// 0 to 11 all share the first condition.
std::optional<std::vector<Job>> generate(const QCommandLineParser& cli, const QString& folder) {
  std::vector<Layout> layouts;
  std::vector<Condition> conditions;
  for (const QString& n : cli.value("layouts").split(',', Qt::SkipEmptyParts)) {
    auto l = layoutFromName(n.trimmed());
    if (!l) {
      std::fprintf(stderr, "unknown layout: %s\n", quotedName(n.toStdString()).c_str());
      return std::nullopt;
    }
    layouts.push_back(*l);
  }
  for (const QString& n : cli.value("conditions").split(',', Qt::SkipEmptyParts)) {
    auto c = conditionFromName(n.trimmed());
    if (!c) {
      std::fprintf(stderr, "unknown condition: %s\n", quotedName(n.toStdString()).c_str());
      return std::nullopt;
    }
    conditions.push_back(*c);
  }
  // An option left out, or one made only of commas (empty parts are skipped), means every layout
  // or every condition.
  if (layouts.empty()) layouts = allLayouts();
  if (conditions.empty()) conditions = allConditions();
  // Count has already passed the whole-number check in main; a count of zero or below gives an
  // empty list.
  const int count = cli.value("count").toInt();
  const qulonglong seed = cli.value("seed").toULongLong();
  const double tilt = cli.value("tilt").toDouble();
  std::vector<Job> jobs;
  for (int i = 0; i < count; ++i) {
    Layout layout = layouts[static_cast<std::size_t>(i) % layouts.size()];
    Condition condition =
        conditions[(static_cast<std::size_t>(i) / layouts.size()) % conditions.size()];
    // Each card has its own seed, so with the default first seed 1000, card 5 is drawn from seed
    // 1005 and can be drawn again alone.
    const std::uint64_t cardSeed = seed + static_cast<qulonglong>(i);
    // A fixed tilt alternates its direction from card to card.
    Card card = cli.isSet("tilt") ? makeTiltedCard(layout, (i % 2 ? -1 : 1) * tilt, cardSeed)
                                  : makeCard(layout, condition, cardSeed);
    // Names are the card's index, zero-padded to five digits, with the encoder's suffix, such as
    // "/00013.jpg".
    QString path = folder + QString::asprintf("/%05d.", i) + card.suffix;
    QFile file(path);
    // A failed open, a short write or a failed flush ends the whole run, so no card is read from a
    // partial file.
    if (!file.open(QIODevice::WriteOnly) || file.write(card.file) != card.file.size() ||
        !file.flush()) {
      std::fprintf(stderr, "cannot write %s (%s)\n", shown(path).c_str(),
                   qPrintable(file.errorString()));
      return std::nullopt;
    }
    // The truth stays in memory; generated cards write no truth.json.
    jobs.push_back({path, card.truth});
  }
  return jobs;
}

// Reads the "cards" array of truth.json: each entry's "file" is joined to the folder, and the
// whole entry serves as that card's truth. Text that does not parse as JSON, or lacks the array,
// gives an empty list rather than an error.
std::optional<std::vector<Job>> fromFolder(const QString& folder) {
  QFile file(folder + "/truth.json");
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s (%s)\n", shown(file.fileName()).c_str(),
                 qPrintable(file.errorString()));
    return std::nullopt;
  }
  std::vector<Job> jobs;
  for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll())["cards"].toArray())
    jobs.push_back({folder + "/" + v["file"].toString(), v.toObject()});
  return jobs;
}

// Whether `text` is a whole number that fits an int.
bool whole(const QString& text) {
  // Rejects text such as "12abc", and numbers beyond the int range.
  bool ok = false;
  text.toInt(&ok);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display the offscreen platform still gives fonts for drawing; a platform the user
  // chose is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Installed before the application exists, so that its start-up remarks are already silenced.
  quietQt();
  QGuiApplication app(argc, argv);
  QCommandLineParser cli;
  cli.setApplicationDescription(
      "Reads synthetic cards with the text recognizer and the engine and prints accuracy\n"
      "tables. Card i is layout i mod L, condition (i / L) mod C, seed SEED + i.");
  cli.addHelpOption();
  cli.addOption({"count", "Cards to generate (default 108).", "n", "108"});
  cli.addOption({"seed", "First seed (default 1000).", "seed", "1000"});
  cli.addOption({"layouts", "Comma-separated layouts (default all).", "list"});
  cli.addOption({"conditions", "Comma-separated conditions (default all).", "list"});
  cli.addOption({"tilt",
                 "Photograph every card this many degrees off level (the steep condition at a "
                 "fixed angle, alternately clockwise and anticlockwise).",
                 "degrees"});
  cli.addOption({"dir", "Read the cards of this folder (truth.json) instead.", "dir"});
  cli.addOption({"config", "Folder of the three configuration files.", "dir",
                 QStringLiteral(VELTRIO_SOURCE_DIR "/assets/config")});
  cli.addOption({"batch", "Cards recognised at once (default 8).", "n", "8"});
  cli.addOption(
      {"language", "Tesseract language(s), such as eng+hin (default: the recognizer's).", "name"});
  cli.addOption({"psm", "Tesseract page segmentation mode (default: the recognizer's).", "n"});
  cli.addOption(
      {"thresholding", "Tesseract thresholding method: 0 Otsu, 1 local adaptive, 2 Sauvola.", "n"});
  cli.addOption(
      {"enlarge-to", "Enlarge pages whose longer side is shorter to this many pixels.", "px"});
  cli.addOption({"no-deskew", "Recognise without straightening the page."});
  cli.addOption({"failures",
                 "Print the answer and the recognised lines of every miss, with the phrases "
                 "and entities the classifier counted on each."});
  cli.addOption(
      {"below-high", "Also print the cards given their kind below HIGH (with --failures)."});
  cli.process(app);

  // Numbers and the recognizer's settings are checked before anything is
  // generated or read: a refused setting ends the run, never measured with others.
  for (const char* option : {"count", "batch", "psm", "thresholding", "enlarge-to"}) {
    // Exit code 2 marks bad input: options, settings, names or card files. Exit code 1 marks a
    // configuration that does not load.
    if (cli.isSet(option) && !whole(cli.value(option))) {
      std::fprintf(stderr, "--%s: \"%s\" is not a number\n", option, qPrintable(cli.value(option)));
      return 2;
    }
  }
  // Starts from the recognizer's current settings, so only the options given change anything.
  TesseractSettings settings = tesseractSettings();
  if (cli.isSet("language")) settings.language = cli.value("language").toStdString();
  if (cli.isSet("psm")) settings.pageSegMode = cli.value("psm").toInt();
  if (cli.isSet("thresholding")) settings.thresholding = cli.value("thresholding").toInt();
  if (cli.isSet("enlarge-to")) settings.enlargeTo = cli.value("enlarge-to").toInt();
  if (cli.isSet("no-deskew")) settings.deskew = false;
  // A returned message is the refusal; nothing means the settings were taken.
  if (std::optional<std::string> refused = setTesseractSettings(settings)) {
    std::fprintf(stderr, "%s\n", refused->c_str());
    return 2;
  }

  // The scratch folder is removed when main returns, so it lives in this scope until every
  // generated card has been read.
  QTemporaryDir scratch;
  std::optional<std::vector<Job>> jobs =
      cli.isSet("dir") ? fromFolder(cli.value("dir")) : generate(cli, scratch.path());
  if (!jobs) return 2;
  CardReader reader(cli.value("config"));
  if (!reader.ok()) {
    // A file that does not load has been named with its reason by the engine.
    if (reader.loaded()) {
      std::fprintf(stderr, "no classifier can be built from the configuration in %s\n",
                   shown(cli.value("config")).c_str());
    }
    return 1;
  }
  // At least 1, so a batch of 0 or below cannot leave the loop stuck at the same start.
  const std::size_t batch = std::max(1, cli.value("batch").toInt());
  AccuracyTable table;
  for (std::size_t start = 0; start < jobs->size(); start += batch) {
    std::vector<Image> images;
    std::vector<const Job*> slice;
    // The last slice may be shorter: 108 cards in batches of 8 give 13 full batches and one of 4.
    for (std::size_t i = start; i < std::min(jobs->size(), start + batch); ++i) {
      std::optional<Image> image = Image::fromFile((*jobs)[i].path);
      // An unreadable file still takes its place as an empty image, so answers and slice stay
      // matched by index.
      images.push_back(image ? *image : Image());
      slice.push_back(&(*jobs)[i]);
    }
    std::vector<CardAnswer> answers = reader.read(images);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const QJsonObject& truth = slice[i]->truth;
      Tally t = score(answers[i], truth);
      if (!answers[i].error.empty())
        std::fprintf(stderr, "%s: %s\n", shown(slice[i]->path).c_str(),
                     veltrio::tools::withControlsEscaped(answers[i].error).c_str());
      // Rows are keyed by the layout and condition the truth records, not by what was asked for on
      // the command line.
      table.add(truth["layout"].toString(), truth["condition"].toString(), t);
      // A card is printed when the right kind and right fields add up to less than one plus the
      // field count (with 5 fields, kind right and 4 fields right: 5 < 6), when the subform is
      // wrong although the kind is right, or, with --below-high, when the kind is right but
      // neither negatives nor high are counted.
      if (cli.isSet("failures") &&
          (t.kindRight + t.fieldsRight < 1 + t.fields || t.subformRight < t.kindRight ||
           (cli.isSet("below-high") && t.kindRight && t.negatives == 0 && t.high == 0))) {
        std::printf("-- %s (%s %s seed %s): kind %s/%s level %s\n", qPrintable(slice[i]->path),
                    qPrintable(truth["layout"].toString()),
                    qPrintable(truth["condition"].toString()), qPrintable(truth["seed"].toString()),
                    answers[i].kind.c_str(), answers[i].subform.c_str(), answers[i].level.c_str());
        const QJsonObject want = truth["fields"].toObject();
        for (auto it = want.begin(); it != want.end(); ++it) {
          const std::string got = answers[i].fields[it.key().toStdString()];
          // Only fields whose recognised value differs from the truth under sameValue are listed.
          if (!sameValue(got, it.value().toString()))
            std::printf("   %s: \"%s\" (truth \"%s\")\n", qPrintable(it.key()), got.c_str(),
                        qPrintable(it.value().toString()));
        }
        // The classifier's evidence follows, one line each, after the mismatched fields.
        for (const std::string& line : answers[i].evidence) std::printf("%s\n", line.c_str());
      }
    }
    // Progress goes to stderr, overwritten in place with \r, so stdout carries only failures and
    // the table.
    std::fprintf(stderr, "\r%zu/%zu cards", std::min(jobs->size(), start + batch), jobs->size());
  }
  std::fprintf(stderr, "\n");
  // The table comes only after every batch, so a run stopped early prints none.
  std::printf("%s", table.text().c_str());
  return 0;
}
