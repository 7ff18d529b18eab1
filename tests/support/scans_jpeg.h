// A JPEG of as many progressive scans as a test asks for: a grey 8 x 8
// picture whose coefficients, all zero, are sent one band and one bit at a
// time, so that every scan is one a decoder accepts.
#pragma once

#include <QByteArray>
#include <array>
#include <initializer_list>
#include <vector>

namespace veltrio_test {

// The most scans jpegOfScans() makes: the DC band and the 63 AC bands, each
// first sent at 5 bits short and then refined bit by bit.
constexpr int kMostScans = 64 * 6;

// A valid progressive JPEG of `scans` scans (1 to kMostScans).
inline QByteArray jpegOfScans(int scans) {
  QByteArray jpeg;
  const auto put = [&jpeg](std::initializer_list<int> bytes) {
    for (int b : bytes) jpeg.append(char(b));
  };
  put({0xFF, 0xD8});
  put({0xFF, 0xDB, 0x00, 0x43, 0x00});  // quantisation table 0: all ones
  jpeg.append(QByteArray(64, 1));
  // Progressive frame: 8 bits, 8 x 8, one component using table 0.
  put({0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
  // DC and AC Huffman tables 0: the one code '0' for symbol 0 (difference
  // 0; end of band).
  for (int tableClass : {0x00, 0x10}) {
    put({0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});
    jpeg.append(QByteArray(15, 0));
    put({0x00});
  }
  constexpr int first = 5;  // bits left out of the first scan of a band
  std::vector<std::array<int, 4>> script;  // Ss, Se, Ah, Al
  for (int band = 0; band < 64; ++band) script.push_back({band, band, 0, first});
  for (int bit = first; bit > 0; --bit)
    for (int band = 0; band < 64; ++band) script.push_back({band, band, bit, bit - 1});
  for (int i = 0; i < scans && i < int(script.size()); ++i) {
    const auto [ss, se, ah, al] = script[i];
    put({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, ss, se, (ah << 4) | al});
    put({0x7F});  // the code '0' (or a refinement bit 0), padded with ones
  }
  put({0xFF, 0xD9});
  return jpeg;
}

}  // namespace veltrio_test
