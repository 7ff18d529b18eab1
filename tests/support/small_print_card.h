// A card whose number stands large and again in a small line, the copy that
// masking must not leave readable.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

namespace veltrio_test {

// Where the small lines start.
constexpr int kSmallPrintLeft = 60;

// A 1000 x 630 white page: a heading, a name, a birth date, the number large,
// then an address and "Your Aadhaar No.: 8358 9146 3363" in `font` at `pixels`.
inline QImage smallPrintCard(QFont font, int pixels) {
  QImage page(1000, 630, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  painter.setPen(Qt::black);
  font.setPixelSize(26);
  painter.setFont(font);
  painter.drawText(60, 80, "GOVERNMENT OF INDIA");
  painter.drawText(60, 180, "Ravi Kumar Sharma");
  painter.drawText(60, 230, "DOB: 14/03/1988");
  font.setPixelSize(34);
  painter.setFont(font);
  painter.drawText(330, 420, "8358 9146 3363");
  font.setPixelSize(pixels);
  painter.setFont(font);
  painter.drawText(kSmallPrintLeft, 520, "Address: 12 Lake Road, Pune 411001");
  painter.drawText(kSmallPrintLeft, 545, "Your Aadhaar No.: 8358 9146 3363");
  painter.end();
  return page;
}

}  // namespace veltrio_test
