// `veltrio mask IMAGE [--manual --poly "x,y x,y x,y ..."] [--gui]`: masks the
// Aadhaar number on an image through the masking screen, off screen unless
// --gui, and prints the masking answer. Exit 0 only when something was masked;
// every other end names the file and the reason on standard error. The file
// stays locked from reading to replacing, so runs on one file take turns.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DisplayLoss.h"
#include "MaskWindow.h"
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
  bool help = false;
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
    } else if (a == "--help" || a == "-h") {
      options.help = true;
      return options;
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
      error = "unknown option " + shown(a);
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
  if (havePoly && options.gui) {
    error = "--poly does not go with --gui (the window places the polygon)";
    return std::nullopt;
  }
  if (options.manual && !havePoly && !options.gui) {
    error = "--manual needs --poly (or --gui)";
    return std::nullopt;
  }
  return options;
}

// An exclusive lock on the regular file at a path, held while it lives. The
// lock is on the file the path names once the lock is held: a file replaced
// while waiting is let go and the new one locked, so turns build on each
// other. A wait is told at once on standard error. Other kinds of file are
// not locked (they are refused later).
class FileLock {
 public:
  explicit FileLock(const QByteArray& name) {
    bool told = false;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      struct stat named {};
      if (::stat(name.constData(), &named) != 0 || !S_ISREG(named.st_mode)) return;
      const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd < 0) return;
      int locked = ::flock(fd, LOCK_EX | LOCK_NB);
      if (locked != 0 && errno == EWOULDBLOCK) {
        if (!told) {
          std::cerr << "veltrio: " << shown(name)
                    << ": waiting for another mask of this file to finish" << std::endl;
          told = true;
        }
        do {
          locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
      }
      struct stat held {
      }, now{};
      if (locked == 0 && ::fstat(fd, &held) == 0 && ::stat(name.constData(), &now) == 0 &&
          held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
        fd_ = fd;
        return;
      }
      ::close(fd);
      if (locked != 0) return;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // False when the lock is held on another file than the one of `stamp`.
  bool covers(const FileStamp& stamp) const {
    struct stat held {};
    if (fd_ < 0) return true;  // nothing locked
    return ::fstat(fd_, &held) == 0 && static_cast<std::uint64_t>(held.st_dev) == stamp.device &&
           static_cast<std::uint64_t>(held.st_ino) == stamp.inode;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// Something was masked: the success form with at least one fill.
bool masked(const std::string& answer) {
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
  return o.value("STATUS").toBool() && o.value("MASK_DATA").toObject().value("COUNT").toInt() > 0;
}

class Answer : public AadhaarMaskDelegate {
 public:
  void AadhaarMask(bool completed, const std::string& response) override {
    done = true;
    this->completed = completed;
    text = response;
    written = completed && masked(response);
  }
  bool done = false;
  bool completed = false;
  std::string text;
  // Completed with the file masked; also read by whichever thread notices
  // that the display went.
  std::atomic<bool> written{false};
};

// `points` (image points) each moved into the image of `size`, as the editor
// keeps its vertices within the image.
std::vector<QPointF> clampedToImage(const std::vector<QPointF>& points, QSizeF size) {
  std::vector<QPointF> out;
  out.reserve(points.size());
  for (QPointF p : points) {
    out.emplace_back(std::clamp(p.x(), 0.0, size.width()), std::clamp(p.y(), 0.0, size.height()));
  }
  return out;
}

int runMask(const MaskOptions& options) {
  Config::AadhaarMasking::MaskMode =
      options.manual ? Config::MASKMODE::MANUAL : Config::MASKMODE::AUTOMATIC;
  FileLock lock(options.image);
  std::shared_ptr<AiDocument> document = openDocument(options.image);
  if (!document) return kFailure;
  // The file read has to be the file locked: the write-back replaces only it.
  if (document->FILE_STAMP && !lock.covers(*document->FILE_STAMP)) {
    return fail(shown(options.image) + ": not masked: it was replaced while it was read");
  }
  auto answer = std::make_shared<Answer>();
  AadhaarMask screen;
  screen.DocumenId = document->ID;
  screen.delegate = answer;
  const QSize size(390, 720);
  if (options.gui) {
    // Within the screen it opens on; the image is fitted to what is left.
    resizeWithinScreen(screen, size);
  } else {
    // Headless runs lay the screen out and load it without a window.
    screen.resize(size);
    screen.setAttribute(Qt::WA_DontShowOnScreen);
  }
  screen.present();

  std::string reason;  // why nothing was masked, when the screen does not say
  if (options.gui) {
    const std::string file = shown(options.image);
    const DisplayLossWatch displayLoss([&file, &answer] {
      return failLine(file + (answer->written ? ": masked, but" : ": not masked:") +
                      " the connection to the display was lost");
    });
    WindowLoss loss(screen);
    waitFor([&] { return answer->done || !screen.isVisible() || loss.lost(); }, INT_MAX);
    if (!answer->done && loss.lost())
      return fail(shown(options.image) + ": not masked: the window was destroyed");
    reason = answer->done && answer->completed ? "nothing was masked" : "masking was cancelled";
  } else {
    // Automatic: wait for the detection result and its check; manual: the
    // editor is ready.
    if (!waitFor([&] { return screen.MaskSuccess || !screen.isVisible(); }, 300000)) {
      reason = "recognition did not finish in time";
    } else if (options.manual) {
      reason = "the polygon covers none of the image";
    } else if (document->OCR_ERROR) {
      reason = "the text cannot be recognised: " + *document->OCR_ERROR;
    } else {
      reason = "no Aadhaar number was found";
    }
    if (options.manual && screen.polygonMaskView && screen.currentImage) {
      const QSizeF size = screen.currentImage->size();
      screen.polygonMaskView->cropVertices = imageToViewPoints(
          clampedToImage(options.polygon, size), QSizeF(screen.currentImageView->size()), size);
      screen.btnMask->click();
    }
    if (screen.isVisible()) screen.btnComplete->click();
  }
  if (!answer->done)
    return fail(shown(options.image) + ": not masked: the screen ended without an answer");
  std::cout << answer->text << (answer->text.empty() || answer->text.back() == '\n' ? "" : "\n");
  if (answer->written) {
    // The file is replaced already: a lost answer must not read as "not masked".
    if (std::optional<std::string> lost = outputFailure()) {
      return fail(shown(options.image) +
                  ": masked, but the answer cannot be written to standard output" +
                  (lost->empty() ? "" : " (" + *lost + ")"));
    }
    return kSuccess;
  }
  if (!screen.failureReason.empty()) reason = screen.failureReason;
  return fail(shown(options.image) + ": not masked: " + reason);
}

int mask(const QByteArrayList& arguments);

const Subcommand kMask{"mask", "IMAGE [--manual --poly \"x,y x,y x,y ...\"] [--gui]",
                       "hide the Aadhaar number in IMAGE, kept in its own format", mask};
const Subcommand::Registration registered(kMask);

void printHelp() {
  std::cout << "usage: veltrio mask " << kMask.usage << "\n\n"
            << "Hides the Aadhaar number in IMAGE and prints the masking answer (JSON).\n"
            << "The file is replaced by a new one in its own format with the same mode,\n"
            << "owner, group, ACL and extended attributes (its times are new). A file\n"
            << "whose owner, group or attributes cannot be kept, or that has other names\n"
            << "(hard links), is not replaced.\n\n"
            << "  (no option)         find the number and mask it automatically\n"
            << "  --manual --poly P   fill the polygon P, image pixels \"x,y x,y x,y ...\"\n"
            << "  --gui               open a window to mask by hand\n"
            << "  -h, --help          show this help\n\n"
            << "Exit status: 0 when something was masked and written, 1 when not (the\n"
            << "file is left as it was and the reason goes to standard error; an answer\n"
            << "that cannot be written after masking says the file was masked), 2 for a\n"
            << "command line that cannot be used.\n";
}

int mask(const QByteArrayList& arguments) {
  std::string error;
  auto options = parseOptions(arguments, error);
  if (!options) return usage(kMask, error);
  if (options->help) {
    printHelp();  // flushed, and checked, when the command ends
    return kSuccess;
  }
  return runMask(*options);
}

}  // namespace

}  // namespace veltrio::cli
