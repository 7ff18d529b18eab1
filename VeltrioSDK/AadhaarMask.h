// The masking screen: hides the Aadhaar number on the image of a registered
// document, automatically from its recognised text or by a hand-placed
// polygon, writes the result over the image file and answers its delegate.
// With every number to be masked, an automatic fill is checked by reading the
// masked page again with other settings before it counts as success.
// Layout from the form AadhaarMask.ui; presenting is show(), dismissing close().
#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeltrioSDK/AiDocument.h"
#include "platform/Image.h"
#include "platform/TextRecognizer.h"

class QPushButton;

namespace Ui {
class AadhaarMask;
}

namespace veltrio {

class ImageView;
class PolygonMaskView;

// Receives the masking screen's answer.
class AadhaarMaskDelegate {
 public:
  virtual ~AadhaarMaskDelegate() = default;
  // `didCompleteWith` is true for every Complete, false for Cancel; the text
  // is the masking JSON, "Canceled by user", or empty.
  virtual void AadhaarMask(bool didCompleteWith, const std::string& response) = 0;
};

class AadhaarMask : public QWidget, public AiDocument::i_ResponseCallback {
  Q_OBJECT

 public:
  explicit AadhaarMask(QWidget* parent = nullptr);
  ~AadhaarMask() override;

  // Set by the host before presenting.
  std::optional<std::string> DocumenId;  // the ID of the registered document to mask
  std::weak_ptr<AadhaarMaskDelegate> delegate;
  std::optional<std::vector<QPointF>> InitialMaskVertices;  // the last editor's start polygon
  std::optional<QRectF> InitialMaskRect;                    // carried for the host

  // Outlets, from the form.
  QPointer<ImageView> currentImageView;
  QPointer<QPushButton> btnCancel, btnReset, btnMask, btnComplete;

  // Module-internal state (public for the module and its tests).
  QPointer<PolygonMaskView> polygonMaskView;
  bool isPolygonMaskViewDisplayed = false;
  std::optional<Image> maskedImage;   // what Complete writes back
  std::optional<Image> currentImage;  // the document's image, upright
  bool MaskSuccess = false;
  std::intptr_t Masked_Aadhaar_Number_Count = 0;
  std::string Identified_Aadhaar_Number;
  std::string MaskType;         // "AUTO" or "MANUAL" once a result state is reached
  std::string MaskDescription;  // "MASKING SUCCESS", "AUTOMATED MASKING FAILED" or empty
  std::shared_ptr<AiDocument> currentDocument;
  std::optional<std::string> imagePath;
  // Why the automatic step gave up or the last Complete wrote nothing (a
  // clause such as "it changed since it was read"); empty otherwise.
  std::string failureReason;

  // Presenting and dismissing. viewDidLoad runs on the first show. A shown
  // screen closed from outside (the window manager's close button, a host's
  // close()) is dismissed and answers as Cancel does.
  void present() { show(); }
  void dismiss();

  // Binds the document, shows its image upright and starts automatic or
  // manual masking. A missing or unknown DocumenId toasts and dismisses.
  void viewDidLoad();

  // The detection result of the bound document (null: none).
  void accept(std::shared_ptr<ResultDocument> response) override;

  // Writes `image` over the regular file at `path` in the file's own format,
  // atomically, keeping its mode and owner; the bound document's file only
  // while it is still the file the document read. False, with the reason in
  // failureReason, when it cannot be encoded or written.
  bool overrideImage(const std::string& path, const Image& image);

  // The automatic step: finds the number lines of `result`, toasts by the
  // document's TYPE, then fills them on `image` or enters manual masking.
  // Lines a person would still read as the number (findReadableNumberLines)
  // are filled too. With MaskAllAadhaarNumber the fill is first checked by a
  // second reader: numbers it reads are filled too, the band of those fills
  // is read once more, and a number still read there leads to manual
  // masking with nothing kept.
  void identifyAadhaarDocNumberAndMask(const std::optional<RecognizedText>& result,
                                       const std::optional<Image>& image);
  // Recognises `image` itself, then runs the automatic step.
  void processImageWithRecognizer(const Image& image);

  // Builds a new editor over the shown image; none when there is no image or
  // the image view is empty.
  void setupPolygonMaskView();
  // Puts that editor on top of the image view.
  void showPolygonMaskView();
  // Editor points to points of currentImage; empty without an image or fit.
  std::vector<QPointF> mapPointsToImageCoordinates(const std::vector<QPointF>& points) const;
  // `image` with the polygon (image points) filled in the mask colour, counted
  // as one fill; `image` itself, nothing counted, for a polygon that covers
  // no pixel of the image.
  Image maskData(const Image& image, const std::vector<QPointF>& polygon);

  // The masking answer as it stands: the success or the failure form.
  std::string maskingAnswer(bool success) const;

 public slots:
  void btnCancelTap();
  // Back to the unpainted image and manual masking; recognition still
  // running is not used.
  void btnResetTap();
  void btnMaskTap();
  // Writes the result back and answers; the failure form when nothing is to
  // be written, the file changed since the document read it, or writing fails.
  // An unpainted result (Reset, then Complete) is not written: failure form.
  void btnCompleteTap();

 signals:
  // A toast was raised with this message.
  void toastRaised(const QString& message);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void toast(const QString& message);
  void manualEntry();
  void showEditor();
  void showImage(const std::optional<Image>& image);
  void fitEditorToView(QSize before);
  void finishAutomatic(const Image& filled, std::intptr_t fills, const QString& message);
  void checkMasked(const Image& filled, std::intptr_t fills, const QString& message, int round,
                   const std::optional<QRectF>& region);
  void checkRead(const std::optional<RecognizedText>& text, bool failed, const Image& filled,
                 std::intptr_t fills, const QString& message, int round);
  void checkFailed(const std::string& reason, bool stillReadable);
  bool fileChangedSinceRead() const;

  std::unique_ptr<Ui::AadhaarMask> ui_;
  std::unique_ptr<TextRecognizer> recognizer_;
  std::unique_ptr<TextRecognizer> checker_;
  int checkRun_ = 0;  // a newer automatic step or a Reset drops the checks of older ones
  int resets_ = 0;    // recognition started before a Reset is not used
  bool loaded_ = false;
  bool dismissing_ = false;  // the screen closes itself: no answer from the close
};

}  // namespace veltrio
