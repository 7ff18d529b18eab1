// veltrio: reads identity documents from photos and answers in JSON.
//   veltrio COMMAND [ARGUMENTS]    veltrio --help    veltrio --version
#include <QApplication>
#include <cstring>
#include <iostream>

#include "Subcommand.h"
#include "engine/Version.h"

namespace {

void help() {
  std::cout << "usage: veltrio COMMAND [ARGUMENTS]\n\n"
               "Reads identity documents from photos: recognises the text, classifies the\n"
               "document, extracts its fields and answers in JSON.\n\ncommands:\n";
  for (const veltrio::cli::Subcommand& command : veltrio::cli::subcommands()) {
    std::string call = std::string(command.name) + ' ' + command.usage;
    call.resize(std::max<size_t>(call.size() + 2, 22), ' ');
    std::cout << "  " << call << command.summary << '\n';
  }
  std::cout << "\noptions:\n"
               "  -h, --help            this help\n"
               "  --version             the engine's version\n";
}

int version() {
  std::unique_ptr<veltrio::engine::Common> common = veltrio::engine::Config().common();
  std::cout << "veltrio " << common->SDK_VERSION() << " (" << common->SDK_UPDATED_ON() << ")\n";
  return veltrio::cli::kSuccess;
}

// Qt's own notes (no runtime folder, font fallbacks) are not for the user of
// a command line; its errors still show.
void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::cerr << "veltrio: " << message.toStdString() << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace veltrio::cli;
  if (argc < 2) {
    std::cerr << "usage: veltrio COMMAND [ARGUMENTS] (veltrio --help lists the commands)\n";
    return kUsage;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    help();
    return kSuccess;
  }
  if (!std::strcmp(argv[1], "--version")) return version();

  const Subcommand* command = nullptr;
  for (const Subcommand& c : subcommands()) {
    if (!std::strcmp(argv[1], c.name)) command = &c;
  }
  if (!command) {
    std::cerr << "veltrio: unknown command '" << argv[1] << "' (veltrio --help lists them)\n";
    return kUsage;
  }

  // Without a display the offscreen platform serves.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  qInstallMessageHandler(quietQt);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName("veltrio");
  QStringList arguments;
  for (int i = 2; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return command->run(arguments);
}
