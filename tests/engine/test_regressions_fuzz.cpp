// Inputs that the fuzz targets once found faulty, replayed as ordinary tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_support.h"
#include "engine/CompiledExpressions.h"
#include "engine/DocConfiguration.h"
#include "engine/ImageMatrix.h"
#include "engine/PageStore.h"

namespace veltrio {
namespace {

using testing::Engine;
using testing::PageLine;

struct FuzzPage {
  const char* name;
  int width, height;
  std::vector<PageLine> lines;
};

// A classifiable page with a box list that each time asked the layout grid
// for far more work than a page needs.
std::vector<PageLine> panLines(double left, double top, double right, double bottom) {
  std::vector<PageLine> lines;
  for (const char* text : {"INCOME TAX DEPARTMENT", "PERMANENT ACCOUNT NUMBER", "ABCPE1234F",
                           "NAME", "RAHUL KUMAR", "FATHER'S NAME", "SURESH KUMAR"})
    lines.push_back({text, left, top, right, bottom});
  return lines;
}

// Lines whose widths and heights are negative enough to pull the averages
// down to about one unit, under `count` boxes that cover the whole page.
std::vector<PageLine> coveringLines(double size, int count) {
  std::vector<PageLine> lines = panLines(0, 0, size, size);
  for (int i = 0; i < count; ++i) lines.push_back({"FULL " + std::to_string(i), 0, 0, size, size});
  const int covering = static_cast<int>(lines.size());
  const double negative = (2.0 * covering * 0.999 - covering * size) / covering;
  for (int i = 0; i < covering; ++i)
    lines.push_back({"NEG " + std::to_string(i), size, size, size + negative, size + negative});
  return lines;
}

// Seven lines 4 units high, one under the other, in a column one cell wide.
std::vector<PageLine> tallColumn() {
  std::vector<PageLine> lines;
  double top = 0;
  for (const PageLine& l : panLines(0, 0, 10, 4)) {
    lines.push_back({l.text, 0, top, 10, top + 4});
    top += 8;
  }
  return lines;
}

const std::vector<FuzzPage>& gridPages() {
  static const std::vector<FuzzPage> pages = {
      // A page of 2147483647 units in height over elements averaging 6403:
      // 335000 rows of one cell each.
      {"tall page",
       -5,
       2147483647,
       {
           {"n19 7\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
            "00 60 GOVERNMENT OF IND5006  0190 12dIA",
            0, 0, 0, 0},
           {"ainan 0 in20 700 60 GOVERNMENT OF INDIA", 200, 120, 600, 0},
           {"\xf0" "60 Priya Sharma", 200, 120, 600, 1},
           {"DOB: 12/05/1988", 200, 170, 600, 210},
           {"FEMALE", 200, 220, 500, 260},
           {"\xdc" "45 6789 0123", 200, 400, 60, 50042},
           {"MERA AADHAA, MERI PEHf 10 0INCOME TAX DEPARTMENT00 10 10 DOB", 100, 5200, 800, 540},
       }},
      // A million cells in one column.
      {"one column of a million cells", 9, 3999960, tallColumn()},
      // About 100000 cells, each holding some 200 elements.
      {"boxes covering every cell", 310, 310, coveringLines(310, 200)},
      // About 980000 cells, each holding some 200 elements.
      {"boxes covering a million cells", 990, 990, coveringLines(990, 200)},
  };
  return pages;
}

// The bridge answers every such page and extracts its keys.
TEST(FuzzRegressions, BridgeAnswersPagesThatAskMuchOfTheGrid) {
  Engine engine(".");
  ASSERT_NE(engine.classifier, nullptr);
  for (const FuzzPage& page : gridPages()) {
    SCOPED_TRACE(page.name);
    std::unique_ptr<ResultDoc> answer = engine.predict(page.width, page.height, page.lines);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->classification);
    ASSERT_TRUE(answer->keyValue.has_value());
    EXPECT_FALSE(answer->keyValue->empty());
  }
}

// Swapped corners are put in order and only occupied cells are stored: the
// grid lays such pages out within its bounds.
TEST(FuzzRegressions, GridLaysOutPagesThatOnceNeededTooMuchWork) {
  for (const FuzzPage& page : gridPages()) {
    SCOPED_TRACE(page.name);
    clsDocIdentifier document(1);
    document.startNewPage(1, page.width, page.height, 1);
    for (const PageLine& l : page.lines)
      document.addPageText(1, l.text.c_str(), l.left, l.top, l.right, l.bottom, "", "");
    document.completePage(1);
    clsImageMatrix grid;
    ASSERT_EQ(grid.initialize(&document, 1), 0);
    int64_t registrations = 0;
    for (clsTextDetails* e : document.getPage(1)->elements) registrations += e->referenceCount;
    EXPECT_LE(registrations, clsImageMatrix::kMaxRegistrations);
    EXPECT_LE(grid.occupiedCellCount(), static_cast<size_t>(registrations));
    grid.uninitialize();
  }
}

// The same kinds of pages within the bounds are still laid out.
TEST(FuzzRegressions, GridStillLaysOutLargePagesWithinItsBounds) {
  clsDocIdentifier document(1);
  document.startNewPage(1, 9, 399960, 1);
  for (const PageLine& l : tallColumn())
    document.addPageText(1, l.text.c_str(), l.left, l.top, l.right, l.bottom, "", "");
  document.completePage(1);
  clsImageMatrix grid;
  ASSERT_EQ(grid.initialize(&document, 1), 0);
  EXPECT_EQ(grid.getColumnCount(), 1);
  EXPECT_EQ(grid.getRowCount(), 99991);
  clsTextDetails* first = document.getPage(1)->elements.front();
  ASSERT_NE(grid.MoveDown(first, 50, 1), nullptr);
  EXPECT_EQ(grid.MoveDown(first, 50, 1)->text, "PERMANENT ACCOUNT NUMBER");
  grid.uninitialize();
}

// The process-wide structure is never uninitialised by the front end; its
// compiled expressions must not be lost when it goes at exit (the leak
// checker reports them otherwise).
TEST(FuzzRegressions, StructureReleasesItsExpressionsWhenItGoes) {
  _DocumentClassifierStructure structure{};
  initialize_global_expression(&structure);
  EXPECT_EQ(structure.globalExpressions.size(), 4u);
}

}  // namespace
}  // namespace veltrio
