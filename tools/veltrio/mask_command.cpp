// `veltrio mask IMAGE [--manual --poly "x,y x,y x,y ..."] [--gui]`: masks the
// Aadhaar number on an image through the masking screen, off screen unless
// --gui, and prints the masking answer. Exit 0 only when something was masked.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStringList>
#include <climits>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Subcommand.h"
#include "VeltrioSDK/AadhaarMask.h"
#include "VeltrioSDK/AiDocument.h"
#include "VeltrioSDK/Config.h"
#include "VeltrioSDK/ImageView.h"
#include "VeltrioSDK/PolygonMaskView.h"

namespace veltrio::cli {

namespace {

struct MaskOptions {
  QByteArray image;
  bool manual = false;
  bool gui = false;
  std::vector<QPointF> polygon;
};

// "x,y x,y ..." as points; none when any pair is malformed.
std::optional<std::vector<QPointF>> parsePolygon(const QString& text) {
  std::vector<QPointF> points;
  for (const QString& pair : text.split(' ', Qt::SkipEmptyParts)) {
    const QStringList xy = pair.split(',');
    bool okX = false, okY = false;
    if (xy.size() != 2) return std::nullopt;
    double x = xy[0].toDouble(&okX), y = xy[1].toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    points.emplace_back(x, y);
  }
  return points;
}

std::optional<MaskOptions> parseOptions(const QByteArrayList& args, std::string& error) {
  MaskOptions options;
  bool havePoly = false;
  bool optionsEnded = false;
  for (int i = 0; i < args.size(); ++i) {
    const QByteArray& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (optionsEnded) {
      if (!options.image.isEmpty()) {
        error = "only one image";
        return std::nullopt;
      }
      options.image = a;
    } else if (a == "--manual") {
      options.manual = true;
    } else if (a == "--gui") {
      options.gui = true;
    } else if (a == "--poly") {
      if (i + 1 >= args.size()) {
        error = "--poly needs a list of points";
        return std::nullopt;
      }
      auto points = parsePolygon(QString::fromUtf8(args[++i]));
      if (!points || points->size() < 3) {
        error = "--poly needs at least three points written x,y";
        return std::nullopt;
      }
      options.polygon = *points;
      havePoly = true;
    } else if (a.startsWith("--")) {
      error = "unknown option " + a.toStdString();
      return std::nullopt;
    } else if (options.image.isEmpty()) {
      options.image = a;
    } else {
      error = "only one image";
      return std::nullopt;
    }
  }
  if (options.image.isEmpty()) {
    error = "an image is needed";
    return std::nullopt;
  }
  if (havePoly && !options.manual) {
    error = "--poly goes with --manual";
    return std::nullopt;
  }
  if (options.manual && !havePoly && !options.gui) {
    error = "--manual needs --poly (or --gui)";
    return std::nullopt;
  }
  return options;
}

class Answer : public AadhaarMaskDelegate {
 public:
  void AadhaarMask(bool completed, const std::string& response) override {
    done = true;
    this->completed = completed;
    text = response;
  }
  bool done = false;
  bool completed = false;
  std::string text;
};

// Runs the event loop until `ready` holds or `limitMs` passes.
template <typename Ready>
bool waitFor(Ready ready, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!ready()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// Something was masked: the success form with at least one fill.
bool masked(const std::string& answer) {
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
  return o.value("STATUS").toBool() && o.value("MASK_DATA").toObject().value("COUNT").toInt() > 0;
}

int runMask(const MaskOptions& options) {
  Config::AadhaarMasking::MaskMode =
      options.manual ? Config::MASKMODE::MANUAL : Config::MASKMODE::AUTOMATIC;
  std::shared_ptr<AiDocument> document = openDocument(options.image);
  if (!document) return kFailure;
  auto answer = std::make_shared<Answer>();
  AadhaarMask screen;
  screen.DocumenId = document->ID;
  screen.delegate = answer;
  screen.resize(390, 720);
  // Headless runs lay the screen out and load it without a window.
  if (!options.gui) screen.setAttribute(Qt::WA_DontShowOnScreen);
  screen.present();

  if (options.gui) {
    waitFor([&] { return answer->done || !screen.isVisible(); }, INT_MAX);
  } else {
    // Automatic: wait for the detection result; manual: the editor is ready.
    waitFor([&] { return screen.MaskSuccess || !screen.isVisible(); }, 300000);
    if (options.manual && screen.polygonMaskView) {
      screen.polygonMaskView->cropVertices =
          imageToViewPoints(options.polygon, QSizeF(screen.currentImageView->size()),
                            screen.currentImage ? screen.currentImage->size() : QSizeF());
      screen.btnMask->click();
    }
    if (screen.isVisible()) screen.btnComplete->click();
  }
  if (!answer->done) return fail("mask: the screen ended without an answer");
  std::cout << answer->text << (answer->text.empty() || answer->text.back() == '\n' ? "" : "\n");
  return answer->completed && masked(answer->text) ? kSuccess : kFailure;
}

int mask(const QByteArrayList& arguments);

const Subcommand kMask{"mask", "IMAGE [--manual --poly \"x,y x,y x,y ...\"] [--gui]",
                       "hide the Aadhaar number in IMAGE (overwritten as JPEG)", mask};
const Subcommand::Registration registered(kMask);

int mask(const QByteArrayList& arguments) {
  std::string error;
  auto options = parseOptions(arguments, error);
  if (!options) {
    std::cerr << "veltrio: mask: " << error << "\n";
    return usage(kMask);
  }
  return runMask(*options);
}

}  // namespace

}  // namespace veltrio::cli
