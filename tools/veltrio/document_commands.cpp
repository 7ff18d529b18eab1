// detect, extract, verify and kinds: the document requests on one image,
// their JSON answer on standard output.
#include <QCoreApplication>
#include <QEventLoop>
#include <functional>
#include <iostream>
#include <optional>

#include "Subcommand.h"
#include "VeltrioSDK/AiDocument.h"

namespace veltrio::cli {
namespace {

class Answer : public AiDocument::ResponseCallback {
 public:
  void accept(const std::string& response) override { text = response; }
  std::optional<std::string> text;
};

// Runs one request and waits for its answer (the event loop delivers the
// recognizer's completion); prints the JSON, or says there is none.
using Ask = std::function<void(AiDocument&, std::shared_ptr<Answer>)>;

int answer(const QString& path, const Ask& ask) {
  std::shared_ptr<AiDocument> document = openDocument(path);
  if (!document) return kFailure;
  auto callback = std::make_shared<Answer>();
  ask(*document, callback);
  while (!callback->text) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (callback->text->empty()) {
    return fail(path + ": no answer (no text recognised, or no configuration to classify with)");
  }
  std::cout << *callback->text << std::endl;
  return kSuccess;
}

int detect(const QStringList& arguments);
int extract(const QStringList& arguments);
int verify(const QStringList& arguments);
int kinds(const QStringList& arguments);

const Subcommand kDetect{"detect", "IMAGE", "the kind of document in IMAGE", detect};
const Subcommand kExtract{"extract", "IMAGE", "the kind and the fields of the document in IMAGE",
                          extract};
const Subcommand kVerify{"verify", "KIND IMAGE", "whether IMAGE shows a document of KIND", verify};
const Subcommand kKinds{"kinds", "", "the configured document kinds, one a line", kinds};

const Subcommand::Registration registered[] = {
    Subcommand::Registration(kDetect), Subcommand::Registration(kExtract),
    Subcommand::Registration(kVerify), Subcommand::Registration(kKinds)};

int detect(const QStringList& arguments) {
  if (arguments.size() != 1) return usage(kDetect);
  return answer(arguments[0], [](AiDocument& d, std::shared_ptr<Answer> a) { d.KYCDetect(a); });
}

int extract(const QStringList& arguments) {
  if (arguments.size() != 1) return usage(kExtract);
  return answer(arguments[0], [](AiDocument& d, std::shared_ptr<Answer> a) { d.KYCExtract(a); });
}

int verify(const QStringList& arguments) {
  if (arguments.size() != 2 || arguments[0].isEmpty()) return usage(kVerify);
  std::string kind = arguments[0].toStdString();
  return answer(arguments[1],
                [&kind](AiDocument& d, std::shared_ptr<Answer> a) { d.KYCVerify(kind, a); });
}

int kinds(const QStringList& arguments) {
  if (!arguments.isEmpty()) return usage(kKinds);
  std::optional<std::vector<std::string>> names = AiDocument::GetKYCDocumentList();
  if (!names) return fail("the document kinds cannot be read from the configuration");
  for (const std::string& name : *names) std::cout << name << '\n';
  std::cout.flush();
  return kSuccess;
}

}  // namespace
}  // namespace veltrio::cli
