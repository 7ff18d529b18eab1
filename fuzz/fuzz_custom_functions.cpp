// Expression functions on an arbitrary expression and working text: the
// input up to its first line feed is the expression, the rest the text.
#include <cstdint>
#include <string>

#include "engine/CustomFunctions.h"
#include "fuzz_support.h"

using namespace veltrio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::string expression = in.until('\n');
  const std::string text = in.rest();

  clsCustomFunctions functions(expression, text);
  const std::string result = functions.evaluate();
  // Only REMOVESPACES may change the working text, and only by dropping spaces.
  FUZZ_CHECK(functions.text().size() <= text.size());
  (void)result;
  return 0;
}
