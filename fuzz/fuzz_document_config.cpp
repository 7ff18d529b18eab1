// Document configuration loader on arbitrary texts: the records are read
// back, a document-kind model is built over them, and everything is
// released again.
#include <cstdint>
#include <string>

#include "config_support.h"
#include "engine/DocConfiguration.h"
#include "engine/DocMarker.h"
#include "spelling/SpellChecker.h"

using namespace veltrio;
using veltrio::fuzz::LoadedList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  LoadedList out;
  const int rc = parse_document_config(&out, text.c_str(), "../");
  FUZZ_CHECK(rc == 0 || rc == 12 || rc == 22);
  if (rc == 0) {
    fuzz::touchDocuments(out);
    // The model borrows the records and fills the shared dictionary.
    SpellCheckerInitialize(1024, 2, 3);
    {
      clsDocMarker model("", nullptr, 0);
      const auto* records = static_cast<const _DocumentConfiguration*>(out.list);
      for (int32_t i = 0; i < out.count; ++i) model.addDocConfig(&records[i]);
      model.initializeForMatch(size > 0 && (data[0] & 1));
    }
    FUZZ_CHECK(SpellCheckerUnInitialize() == 0);
  }
  FUZZ_CHECK(free_document_config(&out) == 0);
  return 0;
}
