#include "platform/TesseractRecognizer.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>

#include <QThread>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace veltrio {
namespace {

// Beyond these Tesseract refuses a page (coordinates are 16-bit; a longer
// page is read reduced) or the pixels no longer fit comfortably in memory.
constexpr int kMaxSide = 32767;
constexpr qint64 kMaxPixels = qint64(1) << 26;

// Straightening finds tilts up to 20 degrees either way, with room for a card
// seen slightly from the side.
constexpr float kSkewRange = 25;
constexpr float kDefaultSkewRange = 7;
constexpr float kSteepConfidence = 1.5f;

// A read with fewer letters and digits than this is tried again with the
// other thresholding, then as a single block.
constexpr int kFewCharacters = 10;

// A page scanned at card size is close to 300 dpi; without a resolution
// Tesseract guesses 70.
constexpr int kResolution = 300;

std::mutex settingsMutex;
TesseractSettings currentSettings;

struct PixFree {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

struct Failure {
  std::string message;
};

// Tesseract's OpenMP loops would take every core; recognitions run side by
// side on the pool instead. The runtime is reached only when Tesseract
// brought it in.
void runOpenMpSingleThreaded() {
  using SetInt = void (*)(int);
  static const auto setThreads =
      reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
  static const auto setLevels =
      reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  if (setThreads) setThreads(1);
  if (setLevels) setLevels(0);  // every parallel region runs on the calling thread
}

// Names of letters, digits, '_' and '-', joined by '+'.
bool plainLanguageName(const std::string& language) {
  return !language.empty() && language.front() != '+' && language.back() != '+' &&
         language.find("++") == std::string::npos &&
         std::all_of(language.begin(), language.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '+';
         });
}

// Tesseract writes its notes and load failures to stderr unless its debug file
// is set; the setting is process-wide and is made once, before any model loads.
void silenceTesseract() {
  tesseract::TessBaseAPI quiet;
  quiet.SetVariable("debug_file", "/dev/null");
}

std::vector<std::string> languagesOf(const std::string& language) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= language.size()) {
    const std::size_t end = std::min(language.find('+', start), language.size());
    if (end > start) names.push_back(language.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Worker threads that keep their models. A job goes to the worker that went
// idle last, so that a steady stream of requests reuses one loaded model; a
// new worker starts only while all are busy, up to the limit, after which
// jobs queue. A job returns what delivers its result; the worker is back in
// the pool before that runs, so a request made by the completion finds it.
class WorkerPool {
 public:
  using Delivery = std::function<void()>;
  using Job = std::function<Delivery()>;

  explicit WorkerPool(int maxWorkers) : maxWorkers_(maxWorkers) {}

  void run(Job job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (!idle_.empty()) {
      Worker* worker = idle_.back();
      idle_.pop_back();
      worker->job = std::move(job);
      worker->wake.notify_one();
    } else if (static_cast<int>(workers_.size()) < maxWorkers_) {
      auto worker = std::make_unique<Worker>();
      worker->job = std::move(job);
      worker->thread = std::thread(&WorkerPool::loop, this, worker.get());
      workers_.push_back(std::move(worker));
    } else {
      queue_.push_back(std::move(job));
    }
  }

  // Lets running jobs finish, drops queued ones and joins every worker.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
      for (auto& worker : workers_) worker->wake.notify_one();
    }
    for (auto& worker : workers_) worker->thread.join();
  }

 private:
  struct Worker {
    std::thread thread;
    Job job;
    std::condition_variable wake;
  };

  void loop(Worker* worker) {
    Job job;
    while (true) {
      if (!job) {
        std::unique_lock lock(mutex_);
        worker->wake.wait(lock, [&] { return worker->job || stopping_; });
        if (stopping_) return;
        job = std::exchange(worker->job, nullptr);
      }
      Delivery deliver = job();
      {
        std::lock_guard lock(mutex_);
        job = nullptr;
        if (!queue_.empty()) {
          job = std::move(queue_.front());
          queue_.pop_front();
        } else {
          idle_.push_back(worker);
        }
      }
      if (deliver) deliver();
    }
  }

  const int maxWorkers_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<Worker*> idle_;
  std::deque<Job> queue_;
  bool stopping_ = false;
};

constexpr int kMaxWorkers = 4;
WorkerPool* pool = nullptr;

// At exit the workers finish and end their models while Tesseract's own
// globals still stand: registered after the first model has loaded, this runs
// before the destructors of the globals that loading made.
void stopWorkers() {
  if (pool) pool->stop();
}

void stopWorkersAtExit() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(stopWorkers); });
}

WorkerPool& recognitionPool() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Leptonica reports odd boxes of the layout analysis on stderr; the
    // recognizer's own errors reach the caller through the completion.
    setMsgSeverity(L_SEVERITY_NONE);
    silenceTesseract();
    pool = new WorkerPool(std::clamp(QThread::idealThreadCount(), 1, kMaxWorkers));
  });
  return *pool;
}

// Names the language and the folder Tesseract looked in.
Failure noLanguageData(const std::string& language, const char* folder) {
  return Failure{"No language data for \"" + language + "\" (looked in " +
                 (folder && *folder ? folder : "the system's folder") + ")."};
}

// The model of one worker thread, loaded at its first recognition and kept
// while the language and data path stay the same.
class WorkerEngine {
 public:
  tesseract::TessBaseAPI& ready(const TesseractSettings& settings) {
    if (api_ && settings.language == language_ && settings.dataPath == dataPath_) return *api_;
    api_.reset();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const char* path = settings.dataPath.empty() ? nullptr : settings.dataPath.c_str();
    // A failed start still knows the folder it looked in.
    if (api->Init(path, settings.language.c_str(), tesseract::OEM_DEFAULT) != 0)
      throw noLanguageData(settings.language, api->GetDatapath());
    // Tesseract goes on without an added language whose data is missing.
    std::vector<std::string> loaded;
    api->GetLoadedLanguagesAsVector(&loaded);
    for (const std::string& name : languagesOf(settings.language))
      if (std::find(loaded.begin(), loaded.end(), name) == loaded.end())
        throw noLanguageData(name, api->GetDatapath());
    stopWorkersAtExit();
    api_ = std::move(api);
    language_ = settings.language;
    dataPath_ = settings.dataPath;
    return *api_;
  }

  // Page modes with orientation detection need its data; without it
  // Tesseract quietly reads as if none had been asked for.
  void checkOrientationData(int pageSegMode) {
    if (pageSegMode != tesseract::PSM_AUTO_OSD && pageSegMode != tesseract::PSM_SPARSE_TEXT_OSD)
      return;
    const std::string file = std::string(api_->GetDatapath()) + "/osd.traineddata";
    if (access(file.c_str(), R_OK) != 0) throw noLanguageData("osd", api_->GetDatapath());
  }

  ~WorkerEngine() {
    if (api_) api_->End();
  }

 private:
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  std::string language_;
  std::string dataPath_;
};

thread_local WorkerEngine workerEngine;

PixPtr pixOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  PixPtr pix(pixCreate(rgb.width(), rgb.height(), 32));
  if (!pix) throw Failure{"Out of memory for the image."};
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    l_uint32* out = data + static_cast<qint64>(y) * wpl;
    for (int x = 0; x < rgb.width(); ++x)
      out[x] = (l_uint32(qRed(in[x])) << 24) | (l_uint32(qGreen(in[x])) << 16) |
               (l_uint32(qBlue(in[x])) << 8) | 0xff;
  }
  return pix;
}

std::string trimmedLine(const char* text) {
  std::string line(text ? text : "");
  const auto notSpace = [](unsigned char c) {
    return c != ' ' && c != '\n' && c != '\r' && c != '\t';
  };
  line.erase(std::find_if(line.rbegin(), line.rend(), notSpace).base(), line.end());
  line.erase(line.begin(), std::find_if(line.begin(), line.end(), notSpace));
  return line;
}

// Maps boxes of the page as read (scaled, grown by a border, straightened)
// back onto the image given, in points.
class PageMapping {
 public:
  // `scale`: stored pixels per point; `factor`: pixels read per stored pixel.
  PageMapping(double scale, double factor) : toPoints_(1.0 / (scale * factor)) {}

  // The page was grown by `border` on each side and turned by `degrees`
  // clockwise about its centre; undo both.
  void straightened(double degrees, QSize grown, QSize border) {
    back_ = QTransform();
    back_.translate(-border.width(), -border.height());
    back_.translate(grown.width() / 2.0, grown.height() / 2.0);
    back_.rotate(-degrees);
    back_.translate(-grown.width() / 2.0, -grown.height() / 2.0);
  }

  QRectF map(const QRectF& box, const QRectF& page) const {
    const QRectF inPage = back_.mapRect(box).intersected(page);
    return QRectF(inPage.topLeft() * toPoints_, inPage.size() * toPoints_);
  }

 private:
  double toPoints_;
  QTransform back_;
};

// The factor that brings a page of `size` to the size it is read at: a small
// one enlarged to `enlargeTo` on its longer side, a large one scaled down to
// kReadPixels, and a long one until its longer side is kMaxSide at most.
double readingFactor(QSize size, int enlargeTo) {
  const double area = double(size.width()) * size.height();
  const int longer = std::max(size.width(), size.height());
  const double largest = std::min(std::sqrt(double(kReadPixels) / area), double(kMaxSide) / longer);
  if (enlargeTo > 0 && longer < enlargeTo) return std::min(double(enlargeTo) / longer, largest);
  return std::min(1.0, largest);
}

// Straightens a tilted page: the angle is found on a binarised copy over
// kSkewRange either way, and the page is turned within a border large enough
// to keep its corners. Left as it is when level, when no angle is sure, or
// when the turned page would be too large to read.
void straighten(PixPtr& pix, PageMapping& mapping) {
  PixPtr binary(pixConvertTo1(pix.get(), 130));
  if (!binary) return;
  l_float32 angle = 0, confidence = 0;
  if (pixFindSkewSweepAndSearch(binary.get(), &angle, &confidence, 4, 2, kSkewRange, 1.0f, 0.01f) !=
      0)
    return;
  // Leptonica's own bounds for a deskew worth making; beyond the range of its
  // default search a page left unturned does not read, so less sureness does.
  const float needed = std::abs(angle) > kDefaultSkewRange ? kSteepConfidence : 3.0f;
  if (confidence < needed || std::abs(angle) < 0.1f) return;
  const int width = pixGetWidth(pix.get()), height = pixGetHeight(pix.get());
  const double radians = angle * M_PI / 180;
  const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
  const int borderX = int(std::ceil((width * c + height * s - width) / 2));
  const int borderY = int(std::ceil((width * s + height * c - height) / 2));
  if (qint64(width) + 2 * std::max(0, borderX) > kMaxSide ||
      qint64(height) + 2 * std::max(0, borderY) > kMaxSide)
    return;
  PixPtr grown(pixAddBorderGeneral(pix.get(), std::max(0, borderX), std::max(0, borderX),
                                   std::max(0, borderY), std::max(0, borderY), 0xffffff00));
  if (!grown) throw Failure{"Out of memory for the image."};
  PixPtr turned(pixRotate(grown.get(), float(radians), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
  if (!turned) throw Failure{"Out of memory for the image."};
  mapping.straightened(angle, QSize(pixGetWidth(turned.get()), pixGetHeight(turned.get())),
                       QSize(std::max(0, borderX), std::max(0, borderY)));
  pix = std::move(turned);
}

int lettersAndDigits(const std::string& text) {
  return int(std::count_if(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0;
  }));
}

// One read of `pix` with a page mode and thresholding.
RecognizedText read(tesseract::TessBaseAPI& api, Pix* pix, int pageSegMode, int thresholding,
                    const PageMapping& mapping, const QRectF& page) {
  api.SetPageSegMode(static_cast<tesseract::PageSegMode>(pageSegMode));
  api.SetVariable("thresholding_method", std::to_string(thresholding).c_str());
  api.SetImage(pix);
  api.SetSourceResolution(kResolution);
  struct Clear {
    tesseract::TessBaseAPI& api;
    ~Clear() { api.Clear(); }
  } clear{api};
  if (api.Recognize(nullptr) != 0) throw Failure{"Text recognition failed."};

  RecognizedText result;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it || it->Empty(tesseract::RIL_BLOCK)) return result;
  bool first = true;
  do {
    if (!PTIsTextType(it->BlockType())) continue;
    RecognizedBlock block;
    do {
      if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
      RecognizedLine line;
      std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      std::string text = trimmedLine(raw.get());
      int left = 0, top = 0, right = 0, bottom = 0;
      it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
      line.frame = mapping.map(QRectF(QPointF(left, top), QPointF(right, bottom)), page);
      if (!text.empty()) {
        if (!first) result.text += '\n';
        result.text += text;
        first = false;
        line.text = std::move(text);
      }
      block.lines.push_back(std::move(line));
    } while (!it->IsAtFinalElement(tesseract::RIL_BLOCK, tesseract::RIL_TEXTLINE) &&
             it->Next(tesseract::RIL_TEXTLINE));
    if (!block.lines.empty()) result.blocks.push_back(std::move(block));
  } while (it->Next(tesseract::RIL_BLOCK));
  return result;
}

// Boxes (pixels of `pix`) of lines of letters lower than `below` pixels: ink
// on the background-levelled page, letter-sized pieces joined along a line.
// Long rules, large print and specks are left out.
std::vector<QRect> smallPrintLines(Pix* pix, int below) {
  std::vector<QRect> lines;
  PixPtr gray(pixConvertRGBToLuminance(pix));
  if (!gray) return lines;
  PixPtr level(pixBackgroundNormSimple(gray.get(), nullptr, nullptr));
  PixPtr ink(pixThresholdToBinary(level ? level.get() : gray.get(), 170));
  if (!ink) return lines;
  std::unique_ptr<Boxa, void (*)(Boxa*)> pieces(pixConnCompBB(ink.get(), 8),
                                                [](Boxa* b) { boxaDestroy(&b); });
  PixPtr letters(pixCreate(pixGetWidth(ink.get()), pixGetHeight(ink.get()), 1));
  if (!pieces || !letters) return lines;
  const int count = boxaGetCount(pieces.get());
  for (int i = 0; i < count; ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(pieces.get(), i, &x, &y, &w, &h);
    if (h >= 3 && h < below && w <= 2 * below)
      pixRasterop(letters.get(), x, y, w, h, PIX_SET, nullptr, 0, 0);
  }
  // Letters of a line are closer than a letter's height; lines are apart.
  PixPtr joined(pixCloseBrick(nullptr, letters.get(), below, 1));
  if (!joined) return lines;
  std::unique_ptr<Boxa, void (*)(Boxa*)> boxes(pixConnCompBB(joined.get(), 8),
                                               [](Boxa* b) { boxaDestroy(&b); });
  if (!boxes) return lines;
  for (int i = 0; i < boxaGetCount(boxes.get()); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
    if (h < 3 || h > below * 3 / 2 || w < 3 * h) continue;  // a few letters at least
    lines.emplace_back(x, y, w, h);
  }
  std::sort(lines.begin(), lines.end(), [](const QRect& a, const QRect& b) {
    return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
  });
  return lines;
}

// The small-print lines of `pix` read once more, enlarged, on one sheet: a
// block per line that reads, framed through `mapping` on the page.
std::vector<RecognizedBlock> readSmallPrint(tesseract::TessBaseAPI& api, Pix* pix,
                                            const TesseractSettings& settings,
                                            const PageMapping& mapping, const QRectF& page) {
  constexpr int kGap = 16;       // white between the lines on the sheet
  constexpr int kMaxLines = 48;  // a page of small print is read only so far
  constexpr qint64 kMaxSheet = qint64(1) << 23;
  struct Band {
    QRect source;  // pixels of `pix`
    double factor;
    int top;  // on the sheet
  };
  const int width = pixGetWidth(pix), height = pixGetHeight(pix);
  std::vector<Band> bands;
  int sheetWidth = 0, sheetHeight = kGap;
  for (const QRect& line : smallPrintLines(pix, settings.smallPrintBelow)) {
    if (int(bands.size()) == kMaxLines) break;
    const int margin = std::max(2, line.height() / 2);
    const QRect source = line.adjusted(-line.height(), -margin, line.height(), margin)
                             .intersected(QRect(0, 0, width, height));
    if (source.isEmpty()) continue;
    const double factor = std::clamp(2.0 * settings.smallPrintBelow / line.height(), 2.0, 3.0);
    const int w = int(std::ceil(source.width() * factor)),
              h = int(std::ceil(source.height() * factor));
    if (qint64(std::max(sheetWidth, w + 2 * kGap)) * (sheetHeight + h + kGap) > kMaxSheet) break;
    bands.push_back({source, factor, sheetHeight});
    sheetWidth = std::max(sheetWidth, w + 2 * kGap);
    sheetHeight += h + kGap;
  }
  if (bands.empty()) return {};
  PixPtr gray(pixConvertRGBToLuminance(pix));
  PixPtr sheet(pixCreate(sheetWidth, sheetHeight, 8));
  if (!gray || !sheet) throw Failure{"Out of memory for the image."};
  pixSetAll(sheet.get());  // white
  for (const Band& band : bands) {
    std::unique_ptr<Box, void (*)(Box*)> box(
        boxCreate(band.source.x(), band.source.y(), band.source.width(), band.source.height()),
        [](Box* b) { boxDestroy(&b); });
    PixPtr crop(pixClipRectangle(gray.get(), box.get(), nullptr));
    PixPtr large(crop ? pixScaleGrayLI(crop.get(), float(band.factor), float(band.factor))
                      : nullptr);
    if (!large) throw Failure{"Out of memory for the image."};
    pixRasterop(sheet.get(), kGap, band.top, pixGetWidth(large.get()), pixGetHeight(large.get()),
                PIX_SRC, large.get(), 0, 0);
  }
  const QRectF sheetRect(0, 0, sheetWidth, sheetHeight);
  const RecognizedText sheetText = read(api, sheet.get(), tesseract::PSM_SPARSE_TEXT,
                                        settings.thresholding, PageMapping(1, 1), sheetRect);
  std::vector<RecognizedBlock> blocks;
  for (const RecognizedBlock& block : sheetText.blocks) {
    for (const RecognizedLine& line : block.lines) {
      if (!line.text) continue;
      const double middle = line.frame.center().y();
      auto band = std::find_if(bands.rbegin(), bands.rend(),
                               [&](const Band& b) { return b.top <= middle; });
      if (band == bands.rend()) continue;
      const QRectF onSheet = line.frame.translated(-kGap, -band->top);
      const QRectF inPix(band->source.x() + onSheet.x() / band->factor,
                         band->source.y() + onSheet.y() / band->factor,
                         onSheet.width() / band->factor, onSheet.height() / band->factor);
      blocks.push_back(RecognizedBlock{{RecognizedLine{line.text, mapping.map(inPix, page)}}});
    }
  }
  return blocks;
}

RecognizedText recognise(const Image& image, std::optional<ImageOrientation> orientation,
                         const TesseractSettings& settings) {
  if (std::optional<std::string> problem = checkTesseractSettings(settings))
    throw Failure{*problem};
  if (image.isNull() || image.bitmap().width() <= 0 || image.bitmap().height() <= 0)
    throw Failure{"The image is empty."};
  const QImage& stored = image.bitmap();
  if (qint64(stored.width()) * stored.height() > kMaxPixels)
    throw Failure{"The image is too large (over " + std::to_string(kMaxPixels) + " pixels)."};

  tesseract::TessBaseAPI& api = workerEngine.ready(settings);
  workerEngine.checkOrientationData(settings.pageSegMode);
  runOpenMpSingleThreaded();

  // Scaled first (the same either way round), so that a large photo is
  // turned upright at its reading size.
  QImage page = stored;
  const double factor = readingFactor(stored.size(), settings.enlargeTo);
  if (factor != 1.0) {
    page = stored.scaled(QSize(std::max(1, qRound(stored.width() * factor)),
                               std::max(1, qRound(stored.height() * factor))),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (page.isNull()) throw Failure{"Out of memory for the image."};
  }
  if (orientation && *orientation != ImageOrientation::up)
    page = Image(page, *orientation).fixedOrientation().bitmap();
  if (page.isNull()) throw Failure{"The image is empty."};
  // Transparent pixels read as a viewer shows them: on white.
  page = onWhite(page);
  if (page.isNull()) throw Failure{"Out of memory for the image."};

  PixPtr pix = pixOf(page);
  const QRectF pageRect(QPointF(0, 0), QSizeF(page.size()));
  page = QImage();  // the pixels live on in `pix`
  PageMapping mapping(image.scale(), factor);
  if (settings.deskew) straighten(pix, mapping);

  // A page that reads empty or nearly so is read again the other way: Sauvola
  // can take a card on a dark, textured ground for an empty page.
  const int otherThresholding = settings.thresholding == 0 ? 2 : 0;
  const int otherMode = settings.pageSegMode == tesseract::PSM_SINGLE_BLOCK
                            ? int(tesseract::PSM_AUTO)
                            : int(tesseract::PSM_SINGLE_BLOCK);
  const std::pair<int, int> attempts[] = {{settings.pageSegMode, settings.thresholding},
                                          {settings.pageSegMode, otherThresholding},
                                          {otherMode, settings.thresholding}};
  RecognizedText best;
  int bestCount = -1;
  for (const auto& [mode, thresholding] : attempts) {
    RecognizedText text = read(api, pix.get(), mode, thresholding, mapping, pageRect);
    const int count = lettersAndDigits(text.text);
    if (count > bestCount) {
      best = std::move(text);
      bestCount = count;
    }
    if (bestCount >= kFewCharacters) break;
  }
  if (settings.smallPrintBelow > 0) {
    for (RecognizedBlock& block : readSmallPrint(api, pix.get(), settings, mapping, pageRect)) {
      if (!best.text.empty()) best.text += '\n';
      best.text += *block.lines.front().text;
      best.blocks.push_back(std::move(block));
    }
  }
  return best;
}

}  // namespace

std::optional<std::string> checkTesseractSettings(const TesseractSettings& settings) {
  if (settings.language.find('\0') != std::string::npos)
    return std::string("Invalid recognition language (it holds a NUL character).");
  if (!plainLanguageName(settings.language))
    return "Invalid recognition language \"" + settings.language + "\".";
  if (settings.pageSegMode < tesseract::PSM_AUTO_OSD ||
      settings.pageSegMode >= tesseract::PSM_COUNT)
    return "Invalid page segmentation mode " + std::to_string(settings.pageSegMode) +
           " (1 to 13 read text).";
  if (settings.thresholding < 0 || settings.thresholding > 2)
    return "Invalid thresholding " + std::to_string(settings.thresholding) +
           " (0 Otsu, 1 local adaptive, 2 Sauvola).";
  if (settings.enlargeTo < 0 || settings.enlargeTo > kMaxEnlargeTo)
    return "Invalid enlargement " + std::to_string(settings.enlargeTo) + " (0 to " +
           std::to_string(kMaxEnlargeTo) + " pixels).";
  if (settings.smallPrintBelow < 0 || settings.smallPrintBelow > kMaxSmallPrintBelow)
    return "Invalid small-print height " + std::to_string(settings.smallPrintBelow) + " (0 to " +
           std::to_string(kMaxSmallPrintBelow) + " pixels).";
  if (settings.dataPath.find('\0') != std::string::npos)
    return std::string("Invalid recognition data path (it holds a NUL character).");
  return std::nullopt;
}

TesseractSettings tesseractSettings() {
  std::lock_guard lock(settingsMutex);
  return currentSettings;
}

std::optional<std::string> setTesseractSettings(TesseractSettings settings) {
  if (std::optional<std::string> problem = checkTesseractSettings(settings)) return problem;
  std::lock_guard lock(settingsMutex);
  currentSettings = std::move(settings);
  return std::nullopt;
}

void TesseractRecognizer::process(const Image& image, std::optional<ImageOrientation> orientation,
                                  Completion done) {
  watchApplication();
  auto job = [image, orientation, settings = fixed_ ? *fixed_ : tesseractSettings(),
              done = std::move(done)]() mutable -> WorkerPool::Delivery {
    std::optional<RecognizedText> text;
    std::optional<std::string> error;
    try {
      text = recognise(image, orientation, settings);
    } catch (const Failure& failure) {
      error = failure.message;
    } catch (const std::bad_alloc&) {
      error = "Out of memory for the image.";
    } catch (const std::exception& e) {
      error = std::string("Text recognition failed: ") + e.what();
    } catch (...) {
      error = "Text recognition failed.";
    }
    // The completion leaves the worker with the result and is destroyed on
    // the main thread.
    return [done = std::move(done), text = std::move(text), error = std::move(error)]() mutable {
      postToMainThread(
          [done = std::move(done), text = std::move(text), error = std::move(error)]() mutable {
            if (done) done(std::move(text), std::move(error));
          });
    };
  };
  recognitionPool().run(std::move(job));
}

}  // namespace veltrio
