/*
 * Runs the masking screen. On the first show it binds the registered document by ID, loads its
 * image upright, and then either opens the polygon editor or asks the document for detection,
 * whose result reaches accept and the automatic step. The automatic step fills the boxes of number
 * lines found in the recognised text. When every number is to be masked, it reads the filled page
 * again with a second recognizer, fills whatever that still reads, and reads only the changed band
 * once more before reporting success or falling back to manual masking. Each asynchronous reply
 * carries the resets_ or checkRun_ value from when it started and is dropped if that value has
 * changed. Complete writes maskedImage over the file unless the file changed since it was read,
 * answers the delegate with JSON and dismisses.
 */
#include "VeltrioSDK/AadhaarMask.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <functional>

#include "VeltrioSDK/AadhaarNumberSearch.h"
#include "VeltrioSDK/Config.h"
#include "VeltrioSDK/ImageView.h"
#include "VeltrioSDK/MaskedImageWriter.h"
#include "VeltrioSDK/PolygonMaskView.h"
#include "VeltrioSDK/Toast.h"
#include "ui_AadhaarMask.h"

namespace veltrio {

namespace {

// Hands the detection result on to `deliver`.
class ScreenCallback : public AiDocument::i_ResponseCallback {
 public:
  explicit ScreenCallback(std::function<void(std::shared_ptr<ResultDocument>)> deliver)
      : deliver_(std::move(deliver)) {}
  // The response is forwarded even when null; accept treats null as an unknown document.
  void accept(std::shared_ptr<ResultDocument> response) override { deliver_(std::move(response)); }

 private:
  std::function<void(std::shared_ptr<ResultDocument>)> deliver_;
};

// True only for an engaged optional holding a non-null image. Every show, paint and write below is
// gated on it.
bool usableImage(const std::optional<Image>& image) { return image && !image->isNull(); }

// The band of a further fill is read enlarged this much, to this many
// pixels at most.
constexpr double kBandZoom = 3;
// The zoom is sqrt(kBandPixels / band area), clamped to [1, kBandZoom]. For example, a 2000×300 px
// band gives sqrt(20) ≈ 4.47, clamped to 3, while a 4000×4000 px band gives sqrt(0.75), clamped to
// 1.
constexpr double kBandPixels = 12e6;

// The text of the last line read whole, else of the last line.
std::string identifiedNumber(const std::vector<NumberLine>& lines) {
  // Searches from the end, so of two exact lines the later one wins. Callers pass only non-empty
  // lines, because back() is read when no line is exact.
  auto exact = std::find_if(lines.rbegin(), lines.rend(), [](const auto& l) { return l.exact; });
  return exact != lines.rend() ? exact->text : lines.back().text;
}

// The band of `page` (points) across its width around `rects`, a line's
// height above and below: all that a further fill changed.
QRectF bandAround(const std::vector<QRectF>& rects, QSizeF page) {
  QRectF around;
  double tallest = 0;
  for (const QRectF& r : rects) {
    around = around.united(r);
    tallest = std::max(tallest, r.height());
  }
  // For example, rects spanning y 100–120 and y 200–215 give a union with top 100 and height 115,
  // and tallest is 20. The band is then y 80 with height 155 across the full page width, clipped
  // to the page.
  return QRectF(0, around.top() - tallest, page.width(), around.height() + 2 * tallest)
      .intersected(QRectF(QPointF(0, 0), page));
}

}  // namespace

AadhaarMask::AadhaarMask(QWidget* parent) : QWidget(parent), ui_(new Ui::AadhaarMask) {
  ui_->setupUi(this);
  currentImageView = ui_->currentImageView;
  btnCancel = ui_->btnCancel;
  btnReset = ui_->btnReset;
  btnMask = ui_->btnMask;
  btnComplete = ui_->btnComplete;
  connect(ui_->btnCancel, &QPushButton::clicked, this, &AadhaarMask::btnCancelTap);
  connect(ui_->btnReset, &QPushButton::clicked, this, &AadhaarMask::btnResetTap);
  connect(ui_->btnMask, &QPushButton::clicked, this, &AadhaarMask::btnMaskTap);
  connect(ui_->btnComplete, &QPushButton::clicked, this, &AadhaarMask::btnCompleteTap);
  // Keeps the editor's frame and polygon aligned with the image when the view changes size.
  connect(ui_->currentImageView, &ImageView::resized, this, &AadhaarMask::fitEditorToView);
}

AadhaarMask::~AadhaarMask() = default;

void AadhaarMask::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // viewDidLoad runs once, on the first show only; later shows do not bind the document again.
  if (loaded_) return;
  loaded_ = true;
  viewDidLoad();
}

void AadhaarMask::dismiss() {
  // The flag is held only during the close, so closeEvent sends no Cancel answer; callers of
  // dismiss answer the delegate themselves.
  dismissing_ = true;
  close();
  dismissing_ = false;
}

void AadhaarMask::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Only a screen that is still shown and is closed from outside is hidden and answers as Cancel
  // does.
  if (dismissing_ || !isVisible()) return;
  hide();
  // The delegate is weak: if the host has released it, no answer is sent.
  if (auto d = delegate.lock()) d->AadhaarMask(false, "Canceled by user");
}

void AadhaarMask::toast(const QString& message) {
  emit toastRaised(message);
  show_toast(this, message);
}

void AadhaarMask::showImage(const std::optional<Image>& image) {
  if (usableImage(image)) {
    currentImageView->setImage(image->bitmap(), image->size());
  } else {
    currentImageView->clearImage();
  }
}

void AadhaarMask::viewDidLoad() {
  // DocumenId must be set before the first show.
  if (!DocumenId) {
    toast("Document Id is missing");
    dismiss();
    return;
  }
  // The first document with a matching ID wins; null entries are skipped.
  for (const auto& document : _Data::documents()) {
    if (document && document->ID == *DocumenId) {
      currentDocument = document;
      break;
    }
  }
  if (!currentDocument) {
    toast("Invalid Document Id");
    dismiss();
    return;
  }
  imagePath = currentDocument->FILE_PATH;
  currentImage.reset();
  // If loading fails or the upright image is null, currentImage stays empty: the view is cleared
  // and no editor can be built.
  if (auto loaded = Image::fromLocalPath(*imagePath)) {
    Image upright = loaded->fixedOrientation();
    if (!upright.isNull()) currentImage = upright;
  }
  showImage(currentImage);

  // Any mode other than AUTOMATIC goes straight to the editor. MaskSuccess is set so that a
  // painted polygon can be written on Complete.
  if (Config::AadhaarMasking::MaskMode != Config::MASKMODE::AUTOMATIC) {
    MaskType = "MANUAL";
    MaskSuccess = true;
    showEditor();
    return;
  }
  // The Mask button stays hidden until showEditor shows it again.
  btnMask->hide();
  // A screen the host has deleted meanwhile hears nothing. After a Reset the
  // user's choice stands: the late result only names the document's kind.
  QPointer<AadhaarMask> self(this);
  const int resets = resets_;
  currentDocument->internal_Extract(
      std::make_shared<ScreenCallback>([self, resets](std::shared_ptr<ResultDocument> response) {
        if (!self) return;
        // A result that arrives after a Reset only sets TYPE; it starts no automatic fill.
        if (self->resets_ == resets) return self->accept(std::move(response));
        if (response && self->currentDocument)
          self->currentDocument->TYPE = response->documentName.value_or("");
      }));
}

void AadhaarMask::accept(std::shared_ptr<ResultDocument> response) {
  if (!response) {
    toast("Unknown Document\nCan manually mask");
    manualEntry();
    return;
  }
  // Without a bound document there is no stored OCR_DATA, so the image itself is recognised;
  // without a usable image nothing more happens.
  if (!currentDocument) {
    if (usableImage(currentImage)) processImageWithRecognizer(*currentImage);
    return;
  }
  currentDocument->TYPE = response->documentName.value_or("");
  // An empty OCR_DATA finds no lines and leads to manual masking.
  identifyAadhaarDocNumberAndMask(currentDocument->OCR_DATA, currentImage);
}

void AadhaarMask::manualEntry() {
  MaskType = "MANUAL";
  MaskDescription = "AUTOMATED MASKING FAILED";
  MaskSuccess = true;
  showEditor();
}

void AadhaarMask::showEditor() {
  btnMask->show();
  // Deleting the editor also clears the polygonMaskView pointer before a new editor is built.
  if (isPolygonMaskViewDisplayed && polygonMaskView) {
    // Gone from the screen at once: no more pointer events reach it.
    delete polygonMaskView.data();
  }
  setupPolygonMaskView();
  showPolygonMaskView();
}

void AadhaarMask::identifyAadhaarDocNumberAndMask(const std::optional<RecognizedText>& result,
                                                  const std::optional<Image>& image) {
  // Bumping this makes any check still running from an earlier run ignore its reply.
  ++checkRun_;
  failureReason.clear();
  std::vector<NumberLine> lines;
  if (result) lines = findReadableNumberLines(*result);
  const bool all = Config::AadhaarMasking::MaskAllAadhaarNumber;
  // Only the lines that get filled: every one, or the first (a number read
  // whole before one read in part).
  if (!all && lines.size() > 1) {
    // For example, [partial A, exact B, exact C] keeps B, and [partial A, partial B] keeps A.
    // identifiedNumber, by contrast, prefers the last exact line.
    auto exact = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.exact; });
    lines = {exact != lines.end() ? *exact : lines.front()};
  }
  const bool found = !lines.empty();
  if (found) Identified_Aadhaar_Number = identifiedNumber(lines);
  // Without an image nothing can be filled: such a run ends like one that
  // found nothing.
  const bool fillable = found && usableImage(image);

  const QString type = currentDocument ? QString::fromStdString(currentDocument->TYPE) : QString();
  QString message;
  // The type is compared case-insensitively. For an Aadhaar document with nothing to fill, the
  // message says it already seems masked.
  if (type.isEmpty()) {
    message = "Unknown Document\nCan manually mask";
  } else if (type.toUpper() == "AADHAAR") {
    message = fillable ? "Seems to be an " + type + " document \nSuccessfully Masked"
                       : QString("Seems to be already masked aadhaar document");
  } else {
    message = "Identified as " + type + "\nManually mask if needed";
  }
  if (!fillable) {
    toast(message);
    manualEntry();
    return;
  }

  std::vector<QRectF> rects;
  for (const auto& line : lines) {
    // The rects are in image points. FULL covers the whole line box; any other type covers its
    // first 9/14 of the width.
    rects.push_back(numberMaskRect(line.frame, Config::AadhaarMasking::MaskType));
  }
  // fillRects paints in points by setting the surface's pixel ratio to the image scale.
  auto filled =
      fillRects(image->bitmap(), image->scale(), rects, Config::AadhaarMasking::MaskColor);
  if (!filled) {
    // An image that cannot be painted is not reported as masked.
    toast(message);
    manualEntry();
    return;
  }
  // Orientation is up because currentImage was already made upright.
  const Image masked(*filled, ImageOrientation::up, image->scale());
  const auto fills = static_cast<std::intptr_t>(rects.size());
  if (all) {
    checkMasked(masked, fills, message, 0, std::nullopt);
  } else {
    finishAutomatic(masked, fills, message);
  }
}

void AadhaarMask::finishAutomatic(const Image& filled, std::intptr_t fills,
                                  const QString& message) {
  toast(message);
  // The count adds to what is already there; only Reset sets it back to zero.
  Masked_Aadhaar_Number_Count += fills;
  maskedImage = filled;
  showImage(maskedImage);
  MaskType = "AUTO";
  MaskDescription = "MASKING SUCCESS";
  MaskSuccess = true;
}

void AadhaarMask::checkMasked(const Image& filled, std::intptr_t fills, const QString& message,
                              int round, const std::optional<QRectF>& region) {
  // Each round gets a fresh checking recognizer, held in checker_ while its read runs.
  checker_ = makeCheckingRecognizer();
  if (!checker_) {
    checkFailed("the masked image could not be read again to check it", false);
    return;
  }
  // The page as it will be written (transparent parts on white), or the part
  // of it that a further fill changed, enlarged (small print too) with its
  // points kept those of the page.
  QImage pixels = onWhite(filled.bitmap());
  QPointF origin;
  double scale = filled.scale();
  if (region) {
    // The region in points is multiplied by scale, aligned outward to whole pixels and clipped to
    // the bitmap. For example, (0,80,600×155) at scale 2 becomes pixels (0,160,1200×310).
    const QRect inPixels = QRectF(region->topLeft() * scale, region->size() * scale)
                               .toAlignedRect()
                               .intersected(pixels.rect());
    pixels = pixels.copy(inPixels);
    // origin is the crop's top-left in page points. Together with scale multiplied by zoom, this
    // lets the reply translate line frames back into page points: at scale 2 and zoom 3, crop
    // pixel 600 is 100 points, plus origin.
    origin = QPointF(inPixels.topLeft()) / scale;
    const double zoom = std::clamp(
        std::sqrt(kBandPixels / std::max(1.0, double(inPixels.width()) * inPixels.height())), 1.0,
        kBandZoom);
    pixels = pixels.scaled(QSize(qRound(pixels.width() * zoom), qRound(pixels.height() * zoom)),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scale *= zoom;
  }
  if (pixels.isNull()) {
    checkFailed("the masked image could not be read again to check it", false);
    return;
  }
  const Image page(pixels, ImageOrientation::up, scale);
  QPointer<AadhaarMask> self(this);
  const int run = checkRun_;
  checker_->process(page, std::nullopt,
                    [self, run, filled, fills, message, round, origin](
                        std::optional<RecognizedText> text, std::optional<std::string> error) {
                      // The reply is ignored if the screen is gone or a newer run or a Reset has
                      // started.
                      if (!self || self->checkRun_ != run) return;
                      if (text && origin != QPointF()) {
                        for (auto& block : text->blocks)
                          for (auto& line : block.lines) line.frame.translate(origin);
                      }
                      // A read counts as failed on any error or on missing text; checkRead
                      // dereferences text only when it did not fail.
                      self->checkRead(text, error.has_value() || !text, filled, fills, message,
                                      round);
                    });
}

void AadhaarMask::checkRead(const std::optional<RecognizedText>& text, bool failed,
                            const Image& filled, std::intptr_t fills, const QString& message,
                            int round) {
  if (failed) {
    checkFailed("the masked image could not be read again to check it", false);
    return;
  }
  const std::vector<NumberLine> lines = findReadableNumberLines(*text);
  // Nothing readable means success, reported with the total fills, extra fills included.
  if (lines.empty()) {
    finishAutomatic(filled, fills, message);
    return;
  }
  // Filled once more and read again; a number read after that stays unmasked.
  if (round > 0) {
    checkFailed("an Aadhaar number still reads after masking", true);
    return;
  }
  // Partial reads do not replace a number already identified; only an exact line updates it.
  if (std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.exact; }))
    Identified_Aadhaar_Number = identifiedNumber(lines);
  std::vector<QRectF> rects;
  for (const auto& line : lines) {
    rects.push_back(numberMaskRect(line.frame, Config::AadhaarMasking::MaskType));
  }
  // The new fills are painted over the image that already holds the earlier ones, so both sets
  // remain.
  auto more = fillRects(filled.bitmap(), filled.scale(), rects, Config::AadhaarMasking::MaskColor);
  if (!more) {
    checkFailed("an Aadhaar number still reads after masking", true);
    return;
  }
  // Only the band of the new fills changed: the rest of the page read clean.
  checkMasked(Image(*more, ImageOrientation::up, filled.scale()),
              fills + static_cast<std::intptr_t>(rects.size()), message, round + 1,
              bandAround(rects, filled.size()));
}

void AadhaarMask::checkFailed(const std::string& reason, bool stillReadable) {
  failureReason = reason;
  toast(stillReadable ? "Number still readable after masking\nCan manually mask"
                      : "Masking could not be checked\nCan manually mask");
  // Nothing of the automatic fill is kept: manual masking starts afresh.
  maskedImage.reset();
  manualEntry();
}

void AadhaarMask::processImageWithRecognizer(const Image& image) {
  recognizer_ = makeTextRecognizer();
  if (!recognizer_) {
    toast("Text recognition failed: Unknown error");
    return;
  }
  QPointer<AadhaarMask> self(this);
  const int resets = resets_;
  recognizer_->process(
      image, image.orientation(),
      [self, resets, image](std::optional<RecognizedText> text, std::optional<std::string> error) {
        // Recognition that started before a Reset is dropped.
        if (!self || self->resets_ != resets) return;
        if (text && !error) {
          if (self->currentDocument) {
            // The text is stored on the document, so later use of the document can read OCR_DATA
            // without recognising again.
            self->currentDocument->OCR_DONE = true;
            self->currentDocument->OCR_DATA = text;
          }
          self->identifyAadhaarDocNumberAndMask(text, image);
          return;
        }
        // On failure this path only raises a toast; the screen stays as it is.
        self->toast("Text recognition failed: " +
                    QString::fromStdString(error.value_or("Unknown error")));
      });
}

void AadhaarMask::setupPolygonMaskView() {
  // Cleared first, so any early return leaves no editor referenced.
  polygonMaskView = nullptr;
  auto imageSize = currentImageView->imageSize();
  if (!imageSize || !usableImage(currentImage)) return;
  const QSizeF viewSize(currentImageView->size());
  // The rectangle where the image appears inside the view; without one, no editor is built.
  auto shown = fittedImageRect(viewSize, *imageSize);
  if (!shown) return;
  auto* editor = new PolygonMaskView(currentImageView);
  editor->setGeometry(currentImageView->rect());
  editor->boundingRect = *shown;
  auto polygon = initialMaskPolygon(*shown);
  // The start polygon is also kept in InitialMaskVertices for the host.
  InitialMaskVertices = polygon;
  editor->cropVertices = polygon;
  editor->imageSize = currentImage->size();
  polygonMaskView = editor;
}

void AadhaarMask::showPolygonMaskView() {
  if (!polygonMaskView) return;
  // The flag is set only once an editor exists; showEditor uses it to delete the old editor.
  isPolygonMaskViewDisplayed = true;
  polygonMaskView->show();
  polygonMaskView->raise();
}

void AadhaarMask::fitEditorToView(QSize before) {
  // The editor follows the image view: same frame, same polygon on the image.
  if (!polygonMaskView || !usableImage(currentImage)) return;
  const QSizeF now(currentImageView->size());
  auto shown = fittedImageRect(now, currentImage->size());
  // before is the view size before the resize. The vertices are mapped to the image with that size
  // and back to the view with the new one; if the mapping fails, the editor is left untouched.
  auto onImage =
      viewToImagePoints(polygonMaskView->cropVertices, QSizeF(before), currentImage->size());
  if (!shown || onImage.size() != polygonMaskView->cropVertices.size()) return;
  polygonMaskView->setGeometry(currentImageView->rect());
  polygonMaskView->boundingRect = *shown;
  polygonMaskView->cropVertices = imageToViewPoints(onImage, now, currentImage->size());
  polygonMaskView->update();
}

std::vector<QPointF> AadhaarMask::mapPointsToImageCoordinates(
    const std::vector<QPointF>& points) const {
  if (!usableImage(currentImage)) return {};
  return viewToImagePoints(points, QSizeF(currentImageView->size()), currentImage->size());
}

Image AadhaarMask::maskData(const Image& image, const std::vector<QPointF>& polygon) {
  // A polygon off the image or without area masks nothing and is no fill.
  if (!polygonCoversPixels(image.bitmap().size(), image.scale(), polygon)) return image;
  auto painted =
      paintPolygon(image.bitmap(), image.scale(), polygon, Config::AadhaarMasking::MaskColor);
  if (!painted) return image;
  // The count grows only on a successful paint; btnMaskTap relies on this to tell whether anything
  // was painted.
  ++Masked_Aadhaar_Number_Count;
  return Image(*painted, ImageOrientation::up, image.scale());
}

void AadhaarMask::btnResetTap() {
  // Recognition still running when the user resets is not used.
  ++resets_;
  // resets_ drops pending detection and recognition, and checkRun_ drops pending checks.
  ++checkRun_;
  showImage(currentImage);
  // maskedImage becomes the unpainted image with a count of zero, so Complete treats it as
  // unpainted and does not write it.
  maskedImage = usableImage(currentImage) ? currentImage : std::nullopt;
  MaskType = "MANUAL";
  MaskDescription = "AUTOMATED MASKING FAILED";
  MaskSuccess = true;
  Masked_Aadhaar_Number_Count = 0;
  showEditor();
}

void AadhaarMask::btnMaskTap() {
  if (!polygonMaskView) return;
  // Each polygon is painted over the previous result, so masks accumulate; the first is painted on
  // currentImage.
  const std::optional<Image>& base = maskedImage ? maskedImage : currentImage;
  if (!usableImage(base)) return;
  const auto before = Masked_Aadhaar_Number_Count;
  Image result = maskData(*base, mapPointsToImageCoordinates(polygonMaskView->cropVertices));
  // Nothing painted leaves the result as it was, so no unpainted copy
  // becomes something to write back.
  if (Masked_Aadhaar_Number_Count == before) return;
  maskedImage = result;
  showImage(maskedImage);
}

std::string AadhaarMask::maskingAnswer(bool success) const {
  // AADHAAR_NO is empty unless EXTRACT_AADHAAR_NUMBER is set.
  QJsonObject data{
      {"COUNT", static_cast<qint64>(Masked_Aadhaar_Number_Count)},
      {"AADHAAR_NO", QString::fromStdString(Config::AadhaarMasking::EXTRACT_AADHAAR_NUMBER
                                                ? Identified_Aadhaar_Number
                                                : std::string())},
      {"MASK_METHOD", QString::fromStdString(MaskType)},
  };
  // The failure form still carries MASK_DATA, but with a fixed description and an empty MASK_PATH.
  QJsonObject answer{
      {"STATUS", success},
      {"DESCRIPTION",
       success ? QString::fromStdString(MaskDescription) : QString("Image is not masked")},
      {"MASK_STATUS", success},
      {"MASK_DATA", data},
      {"MASK_PATH", success ? QString::fromStdString(imagePath.value_or("")) : QString()},
  };
  return QJsonDocument(answer).toJson(QJsonDocument::Indented).toStdString();
}

bool AadhaarMask::fileChangedSinceRead() const {
  // Without a stored stamp or a path, the file counts as unchanged.
  if (!currentDocument || !currentDocument->FILE_STAMP || !imagePath) return false;
  return fileStampOf(*imagePath) != currentDocument->FILE_STAMP;
}

void AadhaarMask::btnCompleteTap() {
  bool written = false;
  // Nothing painted (Reset, then Complete): the file is not touched, and the
  // answer says it is not masked.
  const bool writable = MaskSuccess && usableImage(maskedImage) && imagePath;
  const bool unpainted = writable && Masked_Aadhaar_Number_Count == 0;
  if (unpainted) {
    failureReason.clear();
  } else if (writable) {
    // Writing over a file changed by someone else would drop their change.
    if (fileChangedSinceRead()) {
      failureReason = "it changed since it was read";
      qInfo().noquote() << "Error overriding image: " + QString::fromStdString(failureReason);
    } else {
      written = overrideImage(*imagePath, *maskedImage);
    }
  }
  const std::string answer = maskingAnswer(written);
  // The delegate gets true for every Complete; whether the image was written shows only in the
  // JSON.
  if (auto d = delegate.lock()) d->AadhaarMask(true, answer);
  dismiss();
}

void AadhaarMask::btnCancelTap() {
  // dismiss closes without an answer from closeEvent, so Cancel is answered here exactly once.
  dismiss();
  if (auto d = delegate.lock()) d->AadhaarMask(false, "Canceled by user");
}

bool AadhaarMask::overrideImage(const std::string& path, const Image& image) {
  // The document's file is replaced only while it is the file the document
  // read; the new content is then the document's own, for a later screen.
  const bool own =
      currentDocument && currentDocument->FILE_STAMP && path == currentDocument->FILE_PATH;
  FileStamp written;
  if (auto error = writeMaskedImage(path, image.bitmap(),
                                    own ? &*currentDocument->FILE_STAMP : nullptr, &written)) {
    failureReason = *error;
    qInfo().noquote() << "Error overriding image: " + QString::fromStdString(*error);
    return false;
  }
  // Storing the new stamp lets a later screen on this document see its own write as unchanged.
  if (own) currentDocument->FILE_STAMP = written;
  failureReason.clear();
  qInfo().noquote() << "Image successfully overridden at: " + QFile::decodeName(path.c_str());
  return true;
}

}  // namespace veltrio
