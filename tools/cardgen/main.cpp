// veltrio-cardgen: writes synthetic cards and a truth file describing them.
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/QuotedName.h"
#include "tools/cardgen/CardGenerator.h"
#include "tools/cardgen/QuietQt.h"

using namespace veltrio::cardgen;
using veltrio::tools::quotedName;

namespace {

// A path as messages show it.
std::string shown(const QString& path) { return quotedName(QFile::encodeName(path).toStdString()); }

}  // namespace

int main(int argc, char** argv) {
  // Selects Qt's offscreen platform unless the caller chose one, so cards can be drawn without a
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  quietQt();
  QGuiApplication app(argc, argv);
  QCommandLineParser cli;
  cli.setApplicationDescription(
      "Writes synthetic identity cards and look-alike pages with a truth file (truth.json).\n"
      "Card i is layout i mod L, condition (i / L) mod C, seed SEED + i.");
  cli.addHelpOption();
  cli.addOption({"out", "Folder to write into (created).", "dir"});
  cli.addOption({"count", "Number of cards (default 12).", "n", "12"});
  cli.addOption({"seed", "First seed (default 1).", "seed", "1"});
  QStringList layoutNames, conditionNames;
  for (Layout l : allLayouts()) layoutNames << layoutName(l);
  for (Condition c : allConditions()) conditionNames << conditionName(c);
  cli.addOption({"layouts", "Comma-separated layouts (default all): " + layoutNames.join(", "),
                 "list"});
  cli.addOption({"conditions",
                 "Comma-separated conditions (default clean): " + conditionNames.join(", "),
                 "list", "clean"});
  cli.addOption({"png", "Write PNG where the condition allows (default JPEG)."});
  cli.process(app);
  if (!cli.isSet("out")) {
    std::fprintf(stderr, "--out is required\n");
    return 2;
  }
  std::vector<Layout> layouts;
  std::vector<Condition> conditions;
  // Empty parts are skipped, so "--layouts ," or an unset option gives an empty list, which falls
  // back to all layouts.
  for (const QString& n : cli.value("layouts").split(',', Qt::SkipEmptyParts)) {
    auto l = layoutFromName(n.trimmed());
    if (!l) {
      std::fprintf(stderr, "unknown layout: %s\n", quotedName(n.toStdString()).c_str());
      return 2;
    }
    layouts.push_back(*l);
  }
  if (layouts.empty()) layouts = allLayouts();
  for (const QString& n : cli.value("conditions").split(',', Qt::SkipEmptyParts)) {
    auto c = conditionFromName(n.trimmed());
    if (!c) {
      std::fprintf(stderr, "unknown condition: %s\n", quotedName(n.toStdString()).c_str());
      return 2;
    }
    conditions.push_back(*c);
  }
  // A list such as "--conditions ," that yields no names falls back to clean, the same as the
  // option's default.
  if (conditions.empty()) conditions = {Condition::clean};
  bool countOk = false, seedOk = false;
  int count = cli.value("count").toInt(&countOk);
  qulonglong seed = cli.value("seed").toULongLong(&seedOk);
  // A count of 0 is accepted and writes a truth file with no cards.
  if (!countOk || count < 0 || !seedOk) {
    std::fprintf(stderr, "--count and --seed take whole numbers\n");
    return 2;
  }
  QDir out(cli.value("out"));
  std::error_code made;
  std::filesystem::create_directories(QFile::encodeName(out.path()).toStdString(), made);
  // The exists() check still refuses the folder when create_directories reports no error but no
  // folder is there, and the message then reads "not a folder".
  if (made || !out.exists()) {
    std::fprintf(stderr, "cannot create %s (%s)\n", shown(out.path()).c_str(),
                 made ? made.message().c_str() : "not a folder");
    return 1;
  }
  QJsonArray cards;
  for (int i = 0; i < count; ++i) {
    std::size_t L = layouts.size(), C = conditions.size();
    Layout layout = layouts[static_cast<std::size_t>(i) % L];
    // Layouts cycle fastest and conditions step once per full round of layouts. Example: with L =
    // 3 and C = 2, card 4 gets layout 1 and condition (4 / 3) mod 2 = 1, and card 6 starts over at
    // layout 0, condition 0.
    Condition condition = conditions[(static_cast<std::size_t>(i) / L) % C];
    Card card = makeCard(layout, condition, seed + static_cast<qulonglong>(i),
                         cli.isSet("png") ? Format::png : Format::jpeg);
    // Example: card 7 gets "0007_<layout>_<condition>.<suffix>". The index is zero-padded to four
    // digits, and indexes from 10000 up take more digits.
    QString name = QString::asprintf("%04d_", i) + layoutName(layout) + "_" +
                   conditionName(condition) + "." + card.suffix;
    QFile file(out.filePath(name));
    // A short write counts as a failure. The tool then stops with status 1 and leaves the cards
    // already written, but no truth file.
    if (!file.open(QIODevice::WriteOnly) || file.write(card.file) != card.file.size() ||
        !file.flush()) {
      std::fprintf(stderr, "cannot write %s (%s)\n", shown(file.fileName()).c_str(),
                   qPrintable(file.errorString()));
      return 1;
    }
    // Each truth record gets the card's file name, so truth.json ties every record to its file.
    QJsonObject truth = card.truth;
    truth["file"] = name;
    cards.append(truth);
  }
  QFile truthFile(out.filePath("truth.json"));
  // The truth file is written only after every card has been written.
  if (!truthFile.open(QIODevice::WriteOnly) ||
      truthFile.write(QJsonDocument(QJsonObject{{"cards", cards}}).toJson()) < 0 ||
      !truthFile.flush()) {
    std::fprintf(stderr, "cannot write %s (%s)\n", shown(truthFile.fileName()).c_str(),
                 qPrintable(truthFile.errorString()));
    return 1;
  }
  std::printf("%d cards in %s\n", count, qPrintable(out.path()));
  return 0;
}
