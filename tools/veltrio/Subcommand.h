// Subcommands of the veltrio command. Each source file of the command
// registers its own with a static Subcommand::Registration, so adding one
// touches no other file.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrio {
class AiDocument;
}

namespace veltrio::cli {

struct Subcommand {
  const char* name;     // the word after "veltrio"
  const char* usage;    // its arguments, for the help ("KIND IMAGE")
  const char* summary;  // one line for the help
  // Runs with the arguments after the name, as the raw bytes the system gave
  // (file names need not be UTF-8); answers the exit status.
  int (*run)(const QByteArrayList& arguments);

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

// "veltrio: " + message, a control character left in the message (a
// library's text) escaped; without the newline.
std::string failLine(std::string_view message);

// Writes failLine(message) as one line on standard error; kFailure.
int fail(std::string_view message);

// A name the user gave (a file, a kind, an argument; raw bytes) as messages
// show it, control characters escaped: tools/QuotedName.h.
std::string shown(const QByteArray& name);

// Flushes standard output: nothing when all written to it so far got there,
// else the system's reason (empty when there is none). A failure is answered
// once; later calls answer nothing.
std::optional<std::string> outputFailure();

// Bad usage: "veltrio: NAME: REASON; usage: veltrio NAME USAGE" as one line
// on standard error; kUsage.
int usage(const Subcommand& subcommand, std::string_view reason);

// The operands of a subcommand without options: the arguments with the first
// "--" taken out. Nothing, after the usage line, when an argument before it
// looks like an option ("-x", "--x").
std::optional<QByteArrayList> operandsOf(const Subcommand& subcommand,
                                         const QByteArrayList& arguments);

// The document of the image file `path` (raw bytes), or null after one line
// on standard error that names the file and the reason (no such file,
// permission denied, not a regular file, not an image, or the engine could
// not start).
std::shared_ptr<AiDocument> openDocument(const QByteArray& path);

}  // namespace veltrio::cli
