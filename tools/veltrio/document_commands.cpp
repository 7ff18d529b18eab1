// detect, extract, verify and kinds: the document requests on one image,
// their JSON answer on standard output.
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "Subcommand.h"
#include "VeltrioSDK/AiDocument.h"

namespace veltrio::cli {
namespace {

// The callback keeps the response in `text`, which stays empty until accept runs; ask loops on
// that.
class Answer : public AiDocument::ResponseCallback {
 public:
  void accept(const std::string& response) override { text = response; }
  std::optional<std::string> text;
};

// Runs one request and waits for its answer (the event loop delivers the
// recognizer's completion); the JSON, or nothing after saying there is none.
using Ask = std::function<void(AiDocument&, std::shared_ptr<Answer>)>;

// The document stays alive in this frame while the request runs, since the event loop keeps
// running until the answer arrives.
std::optional<std::string> ask(const QByteArray& path, const Ask& request) {
  std::shared_ptr<AiDocument> document = openDocument(path);
  if (!document) return std::nullopt;
  auto callback = std::make_shared<Answer>();
  request(*document, callback);
  while (!callback->text) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // An empty response counts as no answer; the document's OCR error, when set, tells why.
  if (callback->text->empty()) {
    if (document->OCR_ERROR) {
      fail(shown(path) + ": the text cannot be recognised: " + *document->OCR_ERROR);
    } else {
      fail(shown(path) + ": no answer (no text recognised, or no configuration to classify with)");
    }
    return std::nullopt;
  }
  return callback->text;
}

int print(const std::optional<std::string>& answer) {
  // Nothing is printed for a missing answer: ask or openDocument has already written the reason.
  if (!answer) return kFailure;
  std::cout << *answer << '\n';  // flushed, and checked, when the command ends
  return kSuccess;
}

// The configured kinds, or nothing after one line on standard error. The
// list's own parse message is a library line on standard output; here it
// joins the error line instead of passing for a kind.
std::optional<std::vector<std::string>> configuredKinds() {
  std::ostringstream said;
  // The list writes its parse message to std::cout, so its buffer is swapped for `said` during the
  // call and put back before anything else is written.
  std::streambuf* out = std::cout.rdbuf(said.rdbuf());
  std::optional<std::vector<std::string>> names = AiDocument::GetKYCDocumentList();
  std::cout.rdbuf(out);
  if (!names) {
    std::string why = said.str();
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    std::replace(why.begin(), why.end(), '\n', ' ');
    fail("the document kinds cannot be read from the configuration" +
         (why.empty() ? std::string() : " (" + why + ")"));
  }
  return names;
}

// Declared ahead because the Subcommand constants below take their addresses.
int detect(const QByteArrayList& arguments);
int extract(const QByteArrayList& arguments);
int verify(const QByteArrayList& arguments);
int kinds(const QByteArrayList& arguments);

const Subcommand kDetect{"detect", "IMAGE", "the kind of document in IMAGE", detect};
const Subcommand kExtract{"extract", "IMAGE", "the kind and the fields of the document in IMAGE",
                          extract};
const Subcommand kVerify{"verify", "KIND IMAGE",
                         "whether IMAGE is a document of KIND (exit 0 yes, 1 no)", verify};
const Subcommand kKinds{"kinds", "", "the configured document kinds, one a line", kinds};

constexpr std::string_view kOneImage = "one image is needed";

// Registration runs at static initialisation, in the array's order, so the help lists detect,
// extract, verify and kinds in that order.
const Subcommand::Registration registered[] = {
    Subcommand::Registration(kDetect), Subcommand::Registration(kExtract),
    Subcommand::Registration(kVerify), Subcommand::Registration(kKinds)};

int detect(const QByteArrayList& arguments) {
  std::optional<QByteArrayList> operands = operandsOf(kDetect, arguments);
  if (!operands) return kUsage;
  // For example, "veltrio detect a.jpg b.jpg" gives the usage line and exit 2.
  if (operands->size() != 1) return usage(kDetect, kOneImage);
  return print(
      ask(operands->at(0), [](AiDocument& d, std::shared_ptr<Answer> a) { d.KYCDetect(a); }));
}

int extract(const QByteArrayList& arguments) {
  std::optional<QByteArrayList> operands = operandsOf(kExtract, arguments);
  if (!operands) return kUsage;
  if (operands->size() != 1) return usage(kExtract, kOneImage);
  return print(
      ask(operands->at(0), [](AiDocument& d, std::shared_ptr<Answer> a) { d.KYCExtract(a); }));
}

// Exit 0 verified, 1 not verified (the answer still printed), 2 for a kind
// that is not configured.
int verify(const QByteArrayList& arguments) {
  std::optional<QByteArrayList> operands = operandsOf(kVerify, arguments);
  if (!operands) return kUsage;
  // An empty kind could match nothing usable, so it is refused as bad usage.
  if (operands->size() != 2 || operands->at(0).isEmpty())
    return usage(kVerify, "a kind and one image are needed");
  const std::string kind = operands->at(0).toStdString();
  std::optional<std::vector<std::string>> known = configuredKinds();
  if (!known) return kFailure;
  // The kind is matched byte for byte against the configured names.
  if (std::find(known->begin(), known->end(), kind) == known->end()) {
    std::string list;
    // For example, the names {"PAN", "DL"} give "PAN, DL"; an empty list shows as "none".
    for (const std::string& name : *known) list += (list.empty() ? "" : ", ") + name;
    std::cerr << "veltrio: verify: " << shown(operands->at(0))
              << " is not a configured kind (configured: " << (list.empty() ? "none" : list) << ")"
              << std::endl;
    return kUsage;
  }
  std::optional<std::string> answer = ask(
      operands->at(1), [&kind](AiDocument& d, std::shared_ptr<Answer> a) { d.KYCVerify(kind, a); });
  // print fails only when there is no answer, so *answer is set from here on.
  if (print(answer) != kSuccess) return kFailure;
  const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(*answer)).object();
  // A reply that is not a JSON object, or that has no boolean STATUS, reads as not verified: exit
  // 1, with the answer already printed.
  return json.value("STATUS").toBool() ? kSuccess : kFailure;
}

int kinds(const QByteArrayList& arguments) {
  std::optional<QByteArrayList> operands = operandsOf(kKinds, arguments);
  if (!operands) return kUsage;
  if (!operands->isEmpty()) return usage(kKinds, "no arguments are taken");
  std::optional<std::vector<std::string>> names = configuredKinds();
  if (!names) return kFailure;
  // Written to std::cout unflushed; a failed write is reported by the command's finish.
  for (const std::string& name : *names) std::cout << name << '\n';
  return kSuccess;
}

}  // namespace
}  // namespace veltrio::cli
