// Extraction configuration loader on arbitrary texts: the records are read
// back and released again.
#include <cstdint>
#include <string>

#include "config_support.h"
#include "engine/DocConfiguration.h"

using namespace veltrio;
using veltrio::fuzz::LoadedList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  LoadedList out;
  const int rc = parse_extractor_config(&out, text.c_str(), "../");
  FUZZ_CHECK(rc == 0 || rc == 12 || rc == 22);
  if (rc == 0) fuzz::touchMappings(out);
  FUZZ_CHECK(free_extractor_config(&out) == 0);
  return 0;
}
