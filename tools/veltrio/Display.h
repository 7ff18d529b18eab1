// Whether a window can be shown, checked before Qt starts its window platform
// (which aborts the process on a display that does not answer, and waits
// forever on one that takes a connection but never answers): the X server or
// Wayland compositor the environment names must answer a first request. The
// displays are asked at once, within one bound that covers name lookups too.
#pragma once

#include <netdb.h>

#include <optional>
#include <string>

namespace veltrio::cli {

// How long the displays have, together, to take a connection and answer.
constexpr int kDisplayAnswerMs = 5000;

// Why no window can be shown, as one line, or nothing when one can: no
// DISPLAY or WAYLAND_DISPLAY, an X server refusing the authorisation, none
// that answers within `limitMs`, or QT_QPA_PLATFORM naming only platforms
// without windows (offscreen, minimal) or displays that do not answer. Sets
// QT_QPA_PLATFORM to the platform to start when not every display it would
// try answers; a display that answers is not kept waiting on one that does
// not.
std::optional<std::string> windowDisplayProblem(int limitMs = kDisplayAnswerMs);

// How an X server met the connection setup request.
struct XAnswer {
  enum Kind {
    none,      // nothing there, or no answer in time
    answered,  // accepted it, or closed the connection on it
    refused,   // failed it, or asked for another authentication
  } kind = none;
  std::string reason;  // the server's words for a refusal, control characters escaped
};

// Looks up addresses as getaddrinfo does.
using NameLookup = int (*)(const char* host, const char* service, const addrinfo* hints,
                           addrinfo** found);

// How the X server at `display` ([protocol/][host]:number[.screen]) meets
// the setup request within `limitMs`, its name lookup (by `lookup`)
// included. The request carries the cookie the X library would send, from
// XAUTHORITY or ~/.Xauthority. Without a host the server is looked for at
// `socketFolder`/Xnumber, first under that name in the abstract namespace,
// then at TCP port 6000 + number on localhost; with a host, at that port on
// the host; "unix/" keeps to the socket, "tcp/", "inet/", "inet6/" to TCP.
XAnswer xDisplayAnswer(const std::string& display, int limitMs,
                       const std::string& socketFolder = "/tmp/.X11-unix",
                       NameLookup lookup = ::getaddrinfo);

// Whether the Wayland compositor at the socket `path` answers a sync
// request, or closes the connection on it, within `limitMs`.
bool waylandDisplayAnswers(const std::string& path, int limitMs);

}  // namespace veltrio::cli
