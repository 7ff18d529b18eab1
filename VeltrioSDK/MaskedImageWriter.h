// Writing a masked image back over its file: in the file's own format,
// composited on white, replaced atomically with the old file's exact mode bits
// and, where the process may change them, its owner and group.
#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>
#include <string>

namespace veltrio {

// The image format of the file at `path` (a local byte path) judged by its
// content ("png", "jpeg", ...); empty when it is no image Qt knows.
QByteArray storedImageFormat(const std::string& path);

// `image` encoded in `format`, JPEG at quality 100. Empty, with a one-line
// reason in `error`, for a format Qt cannot write or a failed encoding.
QByteArray encodeImage(const QImage& image, const QByteArray& format, std::string* error);

// Replaces the regular file at `path` (a local byte path) with `image` on
// white, in the file's own format. Nothing on success; otherwise the reason
// in one line, the file left as it was: not a regular file, a format that
// cannot be written back, an encoding failure, a file or folder that cannot be
// written, an owner that cannot be kept.
std::optional<std::string> writeMaskedImage(const std::string& path, const QImage& image);

}  // namespace veltrio
