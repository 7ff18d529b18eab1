#include "VeltrioSDK/MaskedImageWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace veltrio {

QImage onWhite(const QImage& image) {
  if (image.isNull() || !image.hasAlphaChannel()) return image;
  QImage source = image;
  source.setDevicePixelRatio(1);
  QImage out(image.size(), QImage::Format_RGB32);
  if (out.isNull()) return {};
  out.fill(Qt::white);
  QPainter painter(&out);
  if (!painter.isActive()) return {};
  painter.drawImage(QPoint(0, 0), source);
  painter.end();
  out.setDevicePixelRatio(image.devicePixelRatio());
  return out;
}

QByteArray storedImageFormat(const QString& path) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  return reader.format().toLower();
}

QByteArray encodeImage(const QImage& image, const QByteArray& format, std::string* error) {
  auto refuse = [&](const std::string& reason) {
    if (error) *error = reason;
    return QByteArray();
  };
  const QByteArray name = format.toLower();
  if (name.isEmpty() || !QImageWriter::supportedImageFormats().contains(name)) {
    return refuse((name.isEmpty() ? std::string("this") : name.toUpper().toStdString()) +
                  " images cannot be written back");
  }
  if (image.isNull()) return refuse("there is no image to write");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, name);
  if (name == "jpeg" || name == "jpg") writer.setQuality(100);
  if (!writer.write(image) || bytes.isEmpty()) {
    return refuse("the image cannot be encoded as " + name.toUpper().toStdString() + ": " +
                  writer.errorString().toStdString());
  }
  return bytes;
}

std::optional<std::string> writeMaskedImage(const std::string& path, const QImage& image) {
  struct stat old {};
  if (path.empty() || ::lstat(path.c_str(), &old) != 0) {
    return "it cannot be examined: " + std::string(std::strerror(errno));
  }
  if (S_ISLNK(old.st_mode)) return std::string("it is a symbolic link, not a regular file");
  if (!S_ISREG(old.st_mode)) return std::string("it is not a regular file");

  const QString file = QFile::decodeName(QByteArray::fromStdString(path));
  const QByteArray format = storedImageFormat(file);
  if (format.isEmpty()) return std::string("its image format cannot be told");
  std::string error;
  const QByteArray bytes = encodeImage(onWhite(image), format, &error);
  if (bytes.isEmpty()) return error;

  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    return "it cannot be written: " + out.errorString().toStdString();
  }
  const int fd = out.handle();
  // Owner first: changing it may clear the set-id bits that the mode restores.
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      const int reason = errno;
      if (::geteuid() == 0) {
        out.cancelWriting();
        return "its owner cannot be kept: " + std::string(std::strerror(reason));
      }
      (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);  // the group, when allowed
    }
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) {
    const int reason = errno;
    out.cancelWriting();
    return "its mode cannot be kept: " + std::string(std::strerror(reason));
  }
  if (out.write(bytes) != bytes.size() || !out.commit()) {
    const std::string reason = "it cannot be written: " + out.errorString().toStdString();
    out.cancelWriting();
    return reason;
  }
  return std::nullopt;
}

}  // namespace veltrio
