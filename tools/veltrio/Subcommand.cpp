/*
 * Helpers that every subcommand shares. A registry list is filled by static Registration objects
 * before main reads it. One-line messages go to standard error with control characters escaped,
 * and exit statuses are fixed per kind of failure. The file also splits operands from options,
 * reports a standard output failure once, and opens a document with any engine exception turned
 * into a single failure line.
 */
#include "Subcommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "VeltrioSDK/AiDocument.h"
#include "tools/QuotedName.h"

namespace veltrio::cli {

std::vector<Subcommand>& subcommands() {
  // A function-local static is built on first call, so registrations made from other files' static
  // initializers find it ready whatever order those files are initialised in.
  static std::vector<Subcommand> all;
  return all;
}

Subcommand::Registration::Registration(const Subcommand& subcommand) {
  // Copies the Subcommand: a later edit to the registering object does not show in the list.
  subcommands().push_back(subcommand);
}

std::string failLine(std::string_view message) {
  return "veltrio: " + tools::withControlsEscaped(message);
}

int fail(std::string_view message) {
  std::cerr << failLine(message) + "\n" << std::flush;
  return kFailure;
}

std::string shown(const QByteArray& name) {
  return tools::quotedName(std::string_view(name.constData(), size_t(name.size())));
}

std::optional<std::string> outputFailure() {
  static bool answered = false;
  // Cleared first so that a successful fflush leaves error at 0 rather than a stale errno from
  // earlier calls.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = flushed ? 0 : errno;
  // A stream error with a successful flush (std::cout gone bad earlier) still counts, with an
  // empty reason.
  if (answered || (flushed && std::cout.good() && !std::ferror(stdout))) return std::nullopt;
  answered = true;
  // A null description, or an error number of 0, becomes the empty reason.
  const char* reason = error ? ::strerrordesc_np(error) : nullptr;
  return std::string(reason ? reason : "");
}

int usage(const Subcommand& subcommand, std::string_view reason) {
  std::cerr << "veltrio: " << subcommand.name << ": " << reason << "; usage: veltrio "
            << subcommand.name << (*subcommand.usage ? " " : "") << subcommand.usage << std::endl;
  return kUsage;
}

std::optional<QByteArrayList> operandsOf(const Subcommand& subcommand,
                                         const QByteArrayList& arguments) {
  QByteArrayList operands;
  bool options = true;
  for (const QByteArray& argument : arguments) {
    if (options && argument == "--") {
      options = false;
    } else if (options && argument.size() > 1 && argument.startsWith('-')) {
      usage(subcommand, "unknown option " + shown(argument) +
                            " (a file whose name starts with '-' goes after --)");
      return std::nullopt;
    } else {
      operands << argument;
    }
  }
  return operands;
}

std::shared_ptr<AiDocument> openDocument(const QByteArray& path) {
  try {
    return AiDocument::create(nullptr, path.toStdString());
  } catch (const VeltrioError&) {
    fail(shown(path) + ": " + VeltrioError::Reason);
  } catch (const std::exception& error) {
    fail("cannot start the engine for " + shown(path) + ": " + error.what());
  } catch (...) {
    fail("cannot start the engine for " + shown(path) +
         ": the configuration assets cannot be read");
  }
  return nullptr;
}

}  // namespace veltrio::cli
