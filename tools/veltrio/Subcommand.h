// Subcommands of the veltrio command. Each source file of the command
// registers its own with a static Subcommand::Registration, so adding one
// touches no other file.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace veltrio {
class AiDocument;
}

namespace veltrio::cli {

struct Subcommand {
  const char* name;     // the word after "veltrio"
  const char* usage;    // its arguments, for the help ("KIND IMAGE")
  const char* summary;  // one line for the help
  // Runs with the arguments after the name; answers the exit status.
  int (*run)(const QStringList& arguments);

  struct Registration {
    explicit Registration(const Subcommand& subcommand);
  };
};

// Every registered subcommand, in registration order.
std::vector<Subcommand>& subcommands();

// Exit statuses: success, a failure (file, engine, answer), bad usage.
constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

// Writes "veltrio: " + message as one line on standard error; kFailure.
int fail(const QString& message);

// Writes the subcommand's usage line on standard error; kUsage.
int usage(const Subcommand& subcommand);

// The document of the image file `path`, or null after one line on standard
// error that names the file (missing, unreadable, not an image, or the
// engine could not start).
std::shared_ptr<AiDocument> openDocument(const QString& path);

}  // namespace veltrio::cli
