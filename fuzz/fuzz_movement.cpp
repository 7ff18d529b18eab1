// Movement texts: read as direction and count, then applied from a line of a
// fixed page laid out on the layout grid. Input: one byte of choices, the
// MOVEMENT text up to the first line feed, then the rule's VALUE.
#include <cstdint>
#include <string>

#include "engine/DataExtraction.h"
#include "engine/DocConfiguration.h"
#include "engine/ElementValues.h"
#include "engine/ImageMatrix.h"
#include "engine/PageStore.h"
#include "fuzz_support.h"

using namespace veltrio;

namespace {

struct PageLine {
  const char* text;
  double left, top, right, bottom;
};

// Two columns of lines with a few multi-word ones, some overlapping.
constexpr PageLine kLines[] = {
    {"INCOME TAX DEPARTMENT", 10, 20, 400, 40},
    {"NAME", 10, 60, 120, 80},
    {"RAHUL KUMAR SHARMA", 10, 80, 300, 100},
    {"FATHER'S NAME", 10, 120, 200, 140},
    {"SURESH KUMAR", 10, 140, 220, 160},
    {"DATE OF BIRTH", 10, 180, 200, 200},
    {"01/01/1990", 10, 200, 160, 220},
    {"SIGNATURE", 500, 200, 640, 220},
    {"ABCDE1234F", 500, 60, 660, 80},
    {"DOB 12/12/1985 MALE", 400, 120, 700, 140},
    {"A B C D E F G", 300, 240, 900, 260},
    {"X", 0, 0, 1000, 400},
};
constexpr int kLineCount = static_cast<int>(sizeof kLines / sizeof kLines[0]);

const char* const kStypes[] = {"TEXT", "text", "KEY", "INLINE", nullptr, ""};

// The page is made once; each input lays it out on a grid of its own, since
// word-mode moves leave new elements in the grid.
clsDocIdentifier& document() {
  static clsDocIdentifier* d = [] {
    auto* made = new clsDocIdentifier(1);
    made->startNewPage(1, 1000, 400, 1);
    clsPageIdentifier* page = made->getPage(1);
    for (const PageLine& l : kLines)
      page->addPageText(l.text, l.left, l.top, l.right, l.bottom, "", "");
    made->completePage(1);
    page->averageWidth = 100;
    page->averageHeight = 20;
    return made;
  }();
  return *d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t choice = in.byte();
  std::string movement = in.until('\n');
  std::string value = in.rest();

  int count = 12345;
  const int32_t direction = getDirectionFromString(movement, &count);
  FUZZ_CHECK((direction >= MOVE_UP && direction <= MOVE_DOWN_STRICT) ||
             direction == MOVE_INVALID);
  if (count == -1) FUZZ_CHECK(direction == MOVE_UP || direction == MOVE_INVALID);
  FUZZ_CHECK(getDirectionFromString(movement, nullptr) == direction);

  clsPageIdentifier* page = document().getPage(1);
  clsImageMatrix grid;
  FUZZ_CHECK(grid.initialize(&document(), 1) == 0);

  _ElementConfig rule{};
  rule.MOVEMENT = movement.data();
  rule.VALUE = (choice & 0x40) ? nullptr : value.data();
  rule.STYPE = const_cast<char*>(kStypes[(choice >> 4) % 6]);
  if (choice & 0x80) element_set_found_text(&rule, value.c_str());

  clsDataExtraction extraction;
  extraction.page = page;
  extraction.grid = &grid;
  clsTextDetails* start = page->elements[(choice & 0x0f) % kLineCount];
  clsTextDetails* reached = extraction.doMovement(&rule, start);
  if (reached != nullptr) (void)reached->text.size();

  element_set_found_text(&rule, nullptr);
  grid.uninitialize();
  return 0;
}
