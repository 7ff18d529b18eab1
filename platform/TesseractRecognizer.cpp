#include "platform/TesseractRecognizer.h"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/publictypes.h>
#include <tesseract/resultiterator.h>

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

// Beyond these Tesseract refuses a page (coordinates are 16-bit) or the
// pixels no longer fit comfortably in memory.
constexpr int kMaxSide = 32767;
constexpr qint64 kMaxPixels = qint64(1) << 26;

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

bool plainLanguageName(const std::string& language) {
  return !language.empty() && std::all_of(language.begin(), language.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+';
  });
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
    pool = new WorkerPool(std::clamp(QThread::idealThreadCount(), 1, kMaxWorkers));
  });
  return *pool;
}

// The model of one worker thread, loaded at its first recognition and kept
// while the language and data path stay the same.
class WorkerEngine {
 public:
  tesseract::TessBaseAPI& ready(const TesseractSettings& settings) {
    if (api_ && settings.language == language_ && settings.dataPath == dataPath_) return *api_;
    api_.reset();
    if (!plainLanguageName(settings.language))
      throw Failure{"Invalid recognition language \"" + settings.language + "\"."};
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const char* path = settings.dataPath.empty() ? nullptr : settings.dataPath.c_str();
    if (api->Init(path, settings.language.c_str(), tesseract::OEM_DEFAULT) != 0)
      throw Failure{"No language data for \"" + settings.language + "\"."};
    stopWorkersAtExit();
    api_ = std::move(api);
    language_ = settings.language;
    dataPath_ = settings.dataPath;
    return *api_;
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

// Maps boxes of the straightened page back onto the page as it was.
class Straightening {
 public:
  Straightening() = default;
  Straightening(double degrees, QSizeF size) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    // The page was turned by `degrees` clockwise about its centre; undo that.
    back_.translate(centre.x(), centre.y());
    back_.rotate(-degrees);
    back_.translate(-centre.x(), -centre.y());
  }
  QRectF map(const QRectF& box) const { return back_.mapRect(box); }

 private:
  QTransform back_;
};

RecognizedText recognise(const Image& image, std::optional<ImageOrientation> orientation,
                         const TesseractSettings& settings) {
  if (image.isNull() || image.bitmap().width() <= 0 || image.bitmap().height() <= 0)
    throw Failure{"The image is empty."};
  const QImage& stored = image.bitmap();
  if (stored.width() > kMaxSide || stored.height() > kMaxSide ||
      qint64(stored.width()) * stored.height() > kMaxPixels)
    throw Failure{"The image is too large."};

  QImage page = stored;
  if (orientation && *orientation != ImageOrientation::up)
    page = Image(stored, *orientation).fixedOrientation().bitmap();
  if (page.isNull()) throw Failure{"The image is empty."};

  tesseract::TessBaseAPI& api = workerEngine.ready(settings);
  runOpenMpSingleThreaded();
  // Small photos are enlarged so that letters reach a size the model reads.
  double enlarged = 1.0;
  const int longer = std::max(page.width(), page.height());
  if (settings.enlargeTo > 0 && longer < std::min(settings.enlargeTo, kMaxSide)) {
    const double area = double(page.width()) * page.height();
    enlarged = std::min(double(settings.enlargeTo) / longer, std::sqrt(double(kMaxPixels) / area));
    page = page.scaled(QSize(qRound(page.width() * enlarged), qRound(page.height() * enlarged)),
                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (page.isNull()) throw Failure{"Out of memory for the image."};
  }
  PixPtr pix = pixOf(page);
  Straightening straightening;
  if (settings.deskew) {
    l_float32 angle = 0, confidence = 0;
    PixPtr straight(pixFindSkewAndDeskew(pix.get(), 0, &angle, &confidence));
    if (straight && straight.get() != pix.get()) {
      straightening = Straightening(angle, QSizeF(page.size()));
      pix = std::move(straight);
    }
  }

  api.SetPageSegMode(static_cast<tesseract::PageSegMode>(settings.pageSegMode));
  api.SetVariable("thresholding_method", std::to_string(settings.thresholding).c_str());
  // Tesseract's progress notes would otherwise land on the host's stderr.
  api.SetVariable("debug_file", "/dev/null");
  api.SetImage(pix.get());
  api.SetSourceResolution(kResolution);
  const int status = api.Recognize(nullptr);
  struct Clear {
    tesseract::TessBaseAPI& api;
    ~Clear() { api.Clear(); }
  } clear{api};
  if (status != 0) throw Failure{"Text recognition failed."};

  RecognizedText result;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it || it->Empty(tesseract::RIL_BLOCK)) return result;

  const QRectF pageRect(QPointF(0, 0), QSizeF(page.size()));
  const double toPoints = 1.0 / (image.scale() * enlarged);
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
      const QRectF box = straightening.map(QRectF(QPointF(left, top), QPointF(right, bottom)));
      const QRectF inPage = box.intersected(pageRect);
      line.frame = QRectF(inPage.topLeft() * toPoints, inPage.size() * toPoints);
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

}  // namespace

TesseractSettings tesseractSettings() {
  std::lock_guard lock(settingsMutex);
  return currentSettings;
}

void setTesseractSettings(TesseractSettings settings) {
  std::lock_guard lock(settingsMutex);
  currentSettings = std::move(settings);
}

void TesseractRecognizer::process(const Image& image, std::optional<ImageOrientation> orientation,
                                  Completion done) {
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
