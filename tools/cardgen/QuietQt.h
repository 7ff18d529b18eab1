// Qt's own remarks (no runtime folder, a font without OpenType support) are
// not for the user of the card tools: each tool says in its own line what
// failed. Only a fatal error, which ends the run, shows.
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace veltrio::cardgen {

// Sends Qt's messages to the quiet handler; call before the application.
inline void quietQt() {
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message.section('\n', 0, 0)));
  });
}

}  // namespace veltrio::cardgen
