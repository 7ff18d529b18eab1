// Whether the tests run under CI (CI=true): there a missing prerequisite (a
// locale, a test corpus) fails the test; elsewhere the test is skipped with
// a message naming what is missing.
#pragma once

#include <cstdlib>
#include <cstring>

namespace veltrio_test {

inline bool underCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace veltrio_test
