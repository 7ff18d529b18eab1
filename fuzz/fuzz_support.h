// Small helpers shared by the fuzz targets: reading typed values off the
// fuzz input and failing loudly when a checked property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sanitizer/common_interface_defs.h>

namespace veltrio::fuzz {

// Stops the run with a message; libFuzzer records the input as a crash. The
// message goes where the sanitizers report, which stays open when the runs
// close the target's own stdout and stderr.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  char message[512];
  std::snprintf(message, sizeof message, "fuzz check failed: %s (%s:%d)", what, file, line);
  __sanitizer_report_error_summary(message);
  std::abort();
}

#define FUZZ_CHECK(cond) \
  ((cond) ? (void)0 : ::veltrio::fuzz::fail(#cond, __FILE__, __LINE__))

// Reads values off the front of the input; past its end every read gives
// zeros and empty texts.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t remaining() const { return size_ - pos_; }
  bool empty() const { return pos_ >= size_; }

  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  template <typename T>
  T raw() {
    T value{};
    const size_t n = remaining() < sizeof(T) ? remaining() : sizeof(T);
    std::memcpy(&value, data_ + pos_, n);
    pos_ += n;
    return value;
  }

  // Up to max_len bytes, the length taken from the next byte.
  std::string text(size_t max_len = 255) {
    size_t n = byte();
    if (n > max_len) n = max_len;
    return bytes(n);
  }

  std::string bytes(size_t n) {
    if (n > remaining()) n = remaining();
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }

  // Everything up to the next byte `stop` (which is consumed), or the rest.
  std::string until(char stop) {
    const void* at = std::memchr(data_ + pos_, stop, remaining());
    if (at == nullptr) return rest();
    const size_t n = static_cast<const uint8_t*>(at) - (data_ + pos_);
    std::string out = bytes(n);
    ++pos_;
    return out;
  }

  std::string rest() { return bytes(remaining()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace veltrio::fuzz
