/*
 * Tests clsImageMatrix, a grid of cells laid over one page. Cell size comes from the page's
 * average width and height, each text element is registered in every cell its box strictly
 * overlaps, and moves find the nearest element above, below, left or right of another. Moves take
 * an overlap percentage and a flag that lets the search widen past empty rows or columns. The Grid
 * fixture adds elements to page 1, then build() completes the page, overrides the averages and
 * calls initialize. Later tests cover unusable sizes, registration bounds, vast sparse grids and
 * the free overlap helpers.
 */
#include "engine/ImageMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/DocConfiguration.h"

using namespace veltrio;

namespace {

// A page whose cells are 100 wide and 20 high: column c spans c*100+1 to
// c*100+99, row r spans r*20+1 to r*20+19.
class Grid : public testing::Test {
protected:
    Grid() : doc(1) {}
    // Releasing the grid here keeps registrations from outliving a test that stops early on a
    // failed assertion.
    ~Grid() override { grid.uninitialize(); }

    // The first call opens page 1 with no size; build() sets the size later. Returns the element
    // just appended.
    clsTextDetails* add(const char* text, double l, double t, double r, double b) {
        if (!doc.getPage(1)) doc.startNewPage(1, 0, 0, 1);
        doc.getPage(1)->addPageText(text, l, t, r, b, "", "");
        return doc.getPage(1)->elements.back();
    }

    // Averages computed by completePage are overwritten, so cell size is fixed by the test rather
    // than by the elements added.
    void build(int width = 1000, int height = 200, double aw = 100, double ah = 20) {
        if (!doc.getPage(1)) doc.startNewPage(1, width, height, 1);
        clsPageIdentifier* page = doc.getPage(1);
        page->width = width;
        page->height = height;
        doc.completePage(1);
        page->averageWidth = aw;
        page->averageHeight = ah;
        ASSERT_EQ(grid.initialize(&doc, 1), 0);
    }

    clsDocIdentifier doc;
    clsImageMatrix grid;
};

// A zeroed rule with only VALUE, STYPE and foundText set, for MoveDown_Strict.
_ElementConfig rule(const char* value, const char* stype, const char* found = nullptr) {
    _ElementConfig r{};
    r.VALUE = const_cast<char*>(value);
    r.STYPE = const_cast<char*>(stype);
    r.foundText = const_cast<char*>(found);
    return r;
}

}  // namespace

// With a page of 500 by 100 and cells of 100 by 20: 500/100+1 gives 6 columns and 100/20+1 gives 6
// rows. Cell (2,3) spans rows 41 to 59 and columns 301 to 399, leaving a one-unit gap between
// neighbouring cells.
TEST_F(Grid, CellGeometryAndCounts) {
    add("AA", 10, 2, 90, 18);
    build(500, 100);
    EXPECT_EQ(grid.getColumnCount(), 6);  // 5 average widths wide, plus one
    EXPECT_EQ(grid.getRowCount(), 6);
    const MatrixNode* n = grid.getNode(2, 3);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->top, 41);
    EXPECT_EQ(n->bottom, 59);
    EXPECT_EQ(n->left, 301);
    EXPECT_EQ(n->right, 399);
    // Row 6 is past the last row and column -1 is before the first; both give null.
    EXPECT_EQ(grid.getNode(6, 0), nullptr);
    EXPECT_EQ(grid.getNode(0, -1), nullptr);
    for (int r = 0; r < grid.getRowCount(); ++r)
        for (int c = 0; c < grid.getColumnCount(); ++c) {
            const MatrixNode* cell = grid.getNode(r, c);
            EXPECT_EQ(cell->top, grid.getNode(r, 0)->top);
            EXPECT_EQ(cell->left, grid.getNode(0, c)->left);
            // Every cell in a row shares its top and every cell in a column shares its left. A
            // cell reads row and column -1 exactly when it holds no text.
            EXPECT_EQ(cell->texts.empty(), cell->row == -1 && cell->column == -1);
        }
}

// 0/100+1 gives one column and 40/20+1 gives three rows.
TEST_F(Grid, PageOfWidthZeroHasOneColumn) {
    add("AA", 10, 2, 90, 18);
    build(0, 40);
    EXPECT_EQ(grid.getColumnCount(), 1);
    EXPECT_EQ(grid.getRowCount(), 3);
}

// WIDE (50 to 250) overlaps the interiors of columns 0, 1 and 2, so 3 registrations. TALL (10 to
// 30) overlaps rows 0 and 1, so 2. GAP (99.5 to 100.5) falls between column 0's right edge 99 and
// column 1's left edge 101, so it lands in no cell.
TEST_F(Grid, RegistrationCountsAndUninitialize) {
    clsTextDetails* wide = add("WIDE", 50, 5, 250, 15);   // columns 0, 1, 2 of row 0
    clsTextDetails* gap = add("GAP", 99.5, 5, 100.5, 15);  // between columns 0 and 1
    clsTextDetails* tall = add("TALL", 110, 10, 190, 30);  // rows 0 and 1 of column 1
    build();
    EXPECT_EQ(wide->referenceCount, 3);
    EXPECT_EQ(gap->referenceCount, 0);
    EXPECT_EQ(tall->referenceCount, 2);
    EXPECT_TRUE(grid.findMatrixNode(gap).empty());

    const MatrixNode* cell = grid.getNode(0, 1);
    ASSERT_EQ(cell->texts.size(), 2u);
    // A cell keeps its texts in the order the elements were added.
    EXPECT_EQ(cell->texts[0], wide);  // arrival order
    EXPECT_EQ(cell->texts[1], tall);
    EXPECT_EQ(cell->row, 0);
    EXPECT_EQ(cell->column, 1);
    // Cell (1,0) holds nothing, so it carries row -1.
    EXPECT_EQ(grid.getNode(1, 0)->row, -1);

    std::vector<MatrixNode*> cells = grid.findMatrixNode(tall);
    ASSERT_EQ(cells.size(), 2u);
    // findMatrixNode lists cells row by row.
    EXPECT_EQ(cells[0], grid.getNode(0, 1));  // row-major
    EXPECT_EQ(cells[1], grid.getNode(1, 1));

    for (auto move : {&clsImageMatrix::MoveDown, &clsImageMatrix::MoveUp,
                      &clsImageMatrix::MoveLeft, &clsImageMatrix::MoveRight}) {
        // An element in no cell, or null, can move nowhere in any direction.
        EXPECT_EQ((grid.*move)(gap, 0, 1), nullptr);
        EXPECT_EQ((grid.*move)(nullptr, 0, 1), nullptr);
    }

    // After uninitialize, registered elements read 1, GAP stays 0, the grid is 0 by 0 and moves
    // return null.
    grid.uninitialize();
    EXPECT_EQ(wide->referenceCount, 1);
    EXPECT_EQ(tall->referenceCount, 1);
    EXPECT_EQ(gap->referenceCount, 0);
    EXPECT_EQ(grid.getRowCount(), 0);
    EXPECT_EQ(grid.getColumnCount(), 0);
    EXPECT_EQ(grid.MoveDown(wide, 0, 1), nullptr);
}

// A1 spans rows 0 to 2 and columns 1 to 2: six cells. trimRow mode 0 keeps only the bottom row and
// mode 1 the top row. trimColumn mode 2 keeps the rightmost column and mode 3 the leftmost. Any
// other mode returns the cells unchanged, and empty input stays empty.
TEST_F(Grid, TrimRowAndColumn) {
    add("A1", 110, 10, 290, 50);  // rows 0..2, columns 1..2
    build();
    std::vector<MatrixNode*> cells = grid.findMatrixNode(doc.getPage(1)->elements[0]);
    ASSERT_EQ(cells.size(), 6u);
    auto rows = [](const std::vector<MatrixNode*>& v) {
        std::vector<std::pair<int, int>> out;
        for (auto* n : v) out.emplace_back(n->row, n->column);
        return out;
    };
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(rows(grid.trimRow(cells, 0)), (P{{2, 1}, {2, 2}}));
    EXPECT_EQ(rows(grid.trimRow(cells, 1)), (P{{0, 1}, {0, 2}}));
    EXPECT_EQ(rows(grid.trimColumn(cells, 2)), (P{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(rows(grid.trimColumn(cells, 3)), (P{{0, 1}, {1, 1}, {2, 1}}));
    for (int mode : {-1, 2, 3, 7}) EXPECT_EQ(grid.trimRow(cells, mode).size(), 6u);
    for (int mode : {0, 1, 4}) EXPECT_EQ(grid.trimColumn(cells, mode).size(), 6u);
    EXPECT_TRUE(grid.trimRow({}, 0).empty());
}

// VALUE is in row 3, with rows 1 and 2 empty. Without the continue flag only the next row is
// searched, giving null; with it, the search widens until row 3. From row 3 it runs to the last
// row and finds nothing.
TEST_F(Grid, MoveDownWidensOnlyWithTheContinueFlag) {
    clsTextDetails* key = add("KEY", 10, 2, 90, 18);
    clsTextDetails* far = add("VALUE", 10, 62, 90, 78);  // row 3; rows 1 and 2 empty
    build();
    EXPECT_EQ(grid.MoveDown(key, 0, 0), nullptr);
    EXPECT_EQ(grid.MoveDown(key, 0, 1), far);
    EXPECT_EQ(grid.MoveDown(far, 0, 1), nullptr);  // runs out of grid
    EXPECT_EQ(grid.MoveUp(far, 0, 0), nullptr);
    EXPECT_EQ(grid.MoveUp(far, 0, 1), key);
}

// Elements whose text equals the anchor's, ignoring case, are skipped. "name" is nearest in row 1
// but is passed over for OTHER. Once OTHER reads Name too, every line below matches and the
// widened search finds nothing.
TEST_F(Grid, MoveDownSkipsEveryElementWithTheSameText) {
    clsTextDetails* key = add("NAME", 10, 2, 90, 18);
    add("name", 10, 21, 90, 24);  // nearest, but the same text
    clsTextDetails* other = add("OTHER", 10, 25, 90, 38);
    clsTextDetails* again = add("NAME", 10, 42, 90, 58);
    build();
    EXPECT_EQ(grid.MoveDown(key, 0, 0), other);
    EXPECT_EQ(grid.MoveDown(other, 0, 0), again);
    other->text = "Name";
    EXPECT_EQ(grid.MoveDown(key, 0, 1), nullptr);  // every line below reads NAME
}

// TOUCH starts at x 50 where KEY ends; spans sharing that edge count as overlapping. Moving TOUCH
// to 50.5 removes the overlap.
TEST_F(Grid, MoveDownAcceptsATouchingSpan) {
    clsTextDetails* key = add("KEY", 10, 2, 50, 18);
    clsTextDetails* touch = add("TOUCH", 50, 22, 90, 38);
    build();
    EXPECT_EQ(grid.MoveDown(key, 90, 0), touch);  // the percentage does not narrow it
    touch->left = 50.5;
    EXPECT_EQ(grid.MoveDown(key, 0, 0), nullptr);
}

// KEY spans 10 to 110 and THIN 80 to 180: an overlap of 30, or 30% of either width, so 50 refuses
// and 30 accepts. With THIN ending at 120, the same 30 is 75% of THIN's width of 40 and passes 50.
// The percentage is met against the narrower box.
TEST_F(Grid, MoveUpPercentage) {
    clsTextDetails* key = add("KEY", 10, 42, 110, 58);    // row 2, columns 0 and 1
    clsTextDetails* thin = add("THIN", 80, 22, 180, 38);  // overlap 30 of 100 and 100
    build();
    EXPECT_EQ(grid.MoveUp(key, 50, 0), nullptr);
    EXPECT_EQ(grid.MoveUp(key, 30, 0), thin);
    EXPECT_EQ(grid.MoveUp(key, 0, 0), thin);
    thin->right = 120;  // overlap 30 of t's width 40: 75 %
    EXPECT_EQ(grid.MoveUp(key, 50, 0), thin);
}

// Distances run from the key's top, 75, to each candidate's top and compare on their integer part.
// FIRST is 10.8 and SECOND 10.2, both 10, while NEARER at 9 wins, and still wins at 9.5. At 64.9,
// NEARER is 10.1 and ties, and the earliest added, FIRST, is returned.
TEST_F(Grid, MoveUpDistancesTieOnTheirIntegerPart) {
    clsTextDetails* key = add("KEY", 10, 75, 90, 78);
    clsTextDetails* first = add("FIRST", 10, 64.2, 90, 70);   // 10.8 above
    add("SECOND", 10, 64.8, 90, 70);                          // 10.2 above
    clsTextDetails* nearer = add("NEARER", 10, 66, 90, 70);   // 9 above
    build();
    EXPECT_EQ(grid.MoveUp(key, 0, 0), nearer);
    nearer->top = 65.5;  // 9.5 above: still nearer
    EXPECT_EQ(grid.MoveUp(key, 0, 0), nearer);
    nearer->top = 64.9;  // 10.1 above: ties with the earlier ones
    EXPECT_EQ(grid.MoveUp(key, 0, 0), first);
}

// Row 1 is empty, so only the continue flag lets MoveUp from row 2 reach TOP in row 0.
TEST_F(Grid, MoveUpFromRowTwoReachesRowZero) {
    clsTextDetails* top = add("TOP", 10, 2, 90, 18);
    clsTextDetails* key = add("KEY", 10, 42, 90, 58);
    build();
    EXPECT_EQ(grid.MoveUp(key, 0, 0), nullptr);
    EXPECT_EQ(grid.MoveUp(key, 0, 1), top);
}

// T is the nearest element to the right, but at 18.5 high and 10 wide it is taller than it is
// wide. It is refused, and with no continue flag nothing is returned. At 9.5 high it is accepted.
// Once T no longer lies right of KEY, the search reaches WIDE in column 1 even without the flag.
TEST_F(Grid, MoveRightRefusesATallNearestElement) {
    clsTextDetails* key = add("KEY", 10, 2, 60, 18);
    clsTextDetails* tall = add("T", 70, 0.5, 80, 19);  // 10 wide, 18.5 high
    clsTextDetails* wide = add("WIDE", 120, 2, 190, 18);
    build();
    EXPECT_EQ(grid.MoveRight(key, 0, 0), nullptr);
    tall->bottom = 10;  // no longer taller than wide
    EXPECT_EQ(grid.MoveRight(key, 0, 0), tall);
    tall->left = 5;  // no longer right of the key: the search widens
    EXPECT_EQ(grid.MoveRight(key, 0, 0), wide);
}

// KEY is 16 high (2 to 18). HALF overlaps it from 10 to 18, which is 8, or 50%. LOW overlaps 12 to
// 28, which is 6, or 37.5%. So 50 skips the nearer LOW for HALF, 0 takes LOW, and 60 reaches FAR,
// which overlaps fully.
TEST_F(Grid, MoveLeftPercentageAndNearest) {
    clsTextDetails* key = add("KEY", 310, 2, 390, 18);   // column 3, 16 high
    clsTextDetails* half = add("HALF", 110, 10, 190, 30);  // overlap 8: 50 %
    clsTextDetails* low = add("LOW", 210, 12, 290, 28);    // overlap 6: 37.5 %
    add("FAR", 10, 2, 90, 18);
    build();
    EXPECT_EQ(grid.MoveLeft(key, 50, 1), half);
    EXPECT_EQ(grid.MoveLeft(key, 0, 1), low);
    EXPECT_EQ(grid.MoveLeft(key, 60, 1)->text, "FAR");
    // Every widening reaches a column that holds an element, so the
    // continue flag does not matter here.
    EXPECT_EQ(grid.MoveLeft(key, 50, 0), half);
}

// Plain MoveDown takes HIGHER, whose top, 22, is nearest. The strict move instead takes CENTRED,
// whose horizontal centre, 50, matches KEY's. It does so for a TEXT rule whose key is not the
// anchor, for a VALUE rule and for a null rule. When VALUE equals the anchor text ignoring case,
// it behaves as plain MoveDown. A null anchor gives null.
TEST_F(Grid, MoveDownStrict) {
    clsTextDetails* key = add("KEY", 10, 2, 90, 18);          // centre 50
    clsTextDetails* higher = add("HIGHER", 60, 22, 95, 38);   // top 22, centre 77.5
    clsTextDetails* centred = add("CENTRED", 15, 25, 85, 38);  // top 25, centre 50
    build();
    EXPECT_EQ(grid.MoveDown(key, 50, 1), higher);
    _ElementConfig other = rule("KE", "TEXT");
    EXPECT_EQ(grid.MoveDown_Strict(&other, key, 50, 1), centred);  // one word: the line
    _ElementConfig same = rule("key", "TEXT");
    EXPECT_EQ(grid.MoveDown_Strict(&same, key, 50, 1), higher);  // plain MoveDown
    _ElementConfig value = rule("NAME", "VALUE");
    EXPECT_EQ(grid.MoveDown_Strict(&value, key, 50, 1), centred);
    EXPECT_EQ(grid.MoveDown_Strict(nullptr, key, 50, 1), centred);
    EXPECT_EQ(grid.MoveDown_Strict(&value, nullptr, 50, 1), nullptr);
}

// Word positions come from byte offsets scaled by width over length. In the key line, 80/8 gives
// 10 per byte, so DOB (bytes 5 to 8) spans 60 to 90 with centre 75. In the line below, 80/15 gives
// 16/3 per byte, so the date's centre is 63.3 and JOHN's 20.7. The word whose centre is nearest
// the key word's centre is returned as a new element with the line's top and bottom, registered in
// no cell.
TEST_F(Grid, MoveDownStrictWordMode) {
    clsTextDetails* key = add("NAME DOB", 10, 2, 90, 18);           // 10 per byte
    clsTextDetails* line = add("JOHN 12/05/1990", 10, 22, 90, 38);  // 16/3 per byte
    build();

    // Key DOB at bytes 5..8: centre 75; the date's centre is 63.3, JOHN's 20.7.
    _ElementConfig dob = rule("DOB", "text");
    clsTextDetails* word = grid.MoveDown_Strict(&dob, key, 50, 1);
    ASSERT_NE(word, nullptr);
    EXPECT_NE(word, line);
    EXPECT_EQ(word->text, "12/05/1990");
    EXPECT_NEAR(word->left, 10 + 5 * 16.0 / 3, 1e-9);
    EXPECT_NEAR(word->right, 90, 1e-9);
    EXPECT_EQ(word->top, 22);
    EXPECT_EQ(word->bottom, 38);
    EXPECT_EQ(word->referenceCount, 0);

    // The found key text takes precedence over VALUE.
    _ElementConfig found = rule("DOB", "TEXT", "NAME");
    // NAME spans 10 to 50, centre 30, so JOHN at 20.7 is nearer than the date.
    clsTextDetails* john = grid.MoveDown_Strict(&found, key, 50, 1);
    ASSERT_NE(john, nullptr);
    EXPECT_EQ(john->text, "JOHN");

    // A key that does not occur (exact comparison) leaves the line whole.
    _ElementConfig lower = rule("dob", "TEXT");
    EXPECT_EQ(grid.MoveDown_Strict(&lower, key, 50, 1), line);

    // Moves work from a narrowed word too.
    EXPECT_EQ(grid.MoveUp(word, 0, 1), key);
}

// Splits on blanks and tabs. Each word is placed at the first occurrence of its text at 10 per
// byte, so the second AB gets 0 to 20 like the first rather than 60 to 80. Words keep the line's
// top and bottom, have an empty font and no registrations. Blank text or null gives no words.
TEST_F(Grid, SplitTextAndRect) {
    clsTextDetails* e = add("AB CD\tAB", 0, 5, 80, 15);  // 10 per byte
    build();
    auto words = grid.splitTextAndRect(e);
    ASSERT_EQ(words.size(), 3u);
    struct Want {
        const char* text;
        double left, right;
    } want[] = {{"AB", 0, 20}, {"CD", 30, 50}, {"AB", 0, 20}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(words[i]->text, want[i].text);
        EXPECT_DOUBLE_EQ(words[i]->left, want[i].left);
        EXPECT_DOUBLE_EQ(words[i]->right, want[i].right);
        EXPECT_EQ(words[i]->top, 5);
        EXPECT_EQ(words[i]->bottom, 15);
        EXPECT_EQ(words[i]->font, "");
        EXPECT_EQ(words[i]->referenceCount, 0);
    }
    clsTextDetails blank(" \t ", 0, 0, 10, 10, "", "");
    EXPECT_TRUE(grid.splitTextAndRect(&blank).empty());
    EXPECT_TRUE(grid.splitTextAndRect(nullptr).empty());
}

// Odd averages (37.3 by 11.9) and 2000 random boxes, including some off the page and some 1.5 wide
// near cell gaps. findMatrixNode must return exactly the cells whose interiors strictly overlap
// the box, row by row. The fixed seed makes every run the same.
TEST_F(Grid, FindMatrixNodeAgreesWithTheStrictTestOnEveryCell) {
    add("AA", 10, 2, 90, 18);
    build(730, 170, 37.3, 11.9);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-60, 800);
    for (int i = 0; i < 2000; ++i) {
        double x0 = coord(rng), x1 = coord(rng), y0 = coord(rng) / 4, y1 = coord(rng) / 4;
        if (i % 3 == 0) x1 = x0 + 1.5;  // narrow boxes near the gaps
        clsTextDetails e("E", std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                         std::max(y0, y1), "", "");
        std::vector<const MatrixNode*> expected;
        for (int r = 0; r < grid.getRowCount(); ++r)
            for (int c = 0; c < grid.getColumnCount(); ++c) {
                const MatrixNode* n = grid.getNode(r, c);
                if (n->top < e.bottom && e.top < n->bottom && n->left < e.right &&
                    e.left < n->right)
                    expected.push_back(n);
            }
        std::vector<MatrixNode*> got = grid.findMatrixNode(&e);
        ASSERT_EQ(std::vector<const MatrixNode*>(got.begin(), got.end()), expected) << i;
    }
}

// Averages and page sizes that cannot size cells directly still give a grid;
// a box of 1 x 1 units lies in the first cell whenever the cells are wider
// and taller than 2 units.
TEST(GridInitialize, LaysOutPagesWithUnusableAveragesOrSizes) {
    // Unusable averages fall back to cells as large as the page. A NaN, zero or infinite average
    // width gives 100/100+1 = 2 columns, and a negative average height gives 2 rows. A negative
    // page width counts as 0, and so gives one column. One-unit cells give 100001 by 100001 cells
    // with no registration, and the column count stops at the largest int.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int most = std::numeric_limits<int>::max();
    struct Case {
        const char* name;
        int width, height;
        double aw, ah;
        int columns, rows, registrations;
    } cases[] = {
        {"no average width: cells as wide as the page", 100, 100, nan, 20, 2, 6, 1},
        {"zero average width", 100, 100, 0, 20, 2, 6, 1},
        {"negative average height", 100, 100, 20, -1, 6, 2, 1},
        {"infinite average width", 100, 100, inf, 20, 2, 6, 1},
        {"no averages on a page without size", 0, 0, nan, nan, 1, 1, 0},
        {"negative page width counts as 0", -500, 100, 20, 20, 1, 6, 1},
        {"ten billion cells of one unit", 100000, 100000, 1, 1, 100001, 100001, 0},
        {"more columns than an int holds", 2000000000, 10, 1e-300, 20, most, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clsDocIdentifier doc(1);
        doc.startNewPage(1, c.width, c.height, 1);
        doc.addPageText(1, "LINE", 1, 1, 2, 2, "", "");
        doc.completePage(1);
        doc.getPage(1)->averageWidth = c.aw;
        doc.getPage(1)->averageHeight = c.ah;
        clsImageMatrix grid;
        ASSERT_EQ(grid.initialize(&doc, 1), 0);
        EXPECT_EQ(grid.getColumnCount(), c.columns);
        EXPECT_EQ(grid.getRowCount(), c.rows);
        clsTextDetails* line = doc.getPage(1)->elements[0];
        EXPECT_EQ(line->referenceCount, c.registrations);
        EXPECT_EQ(grid.occupiedCellCount(), static_cast<size_t>(c.registrations));
        // From the only element there is never anything below, even with the continue flag.
        EXPECT_EQ(grid.MoveDown(line, 0, 1), nullptr);
        grid.uninitialize();
    }

    clsDocIdentifier empty(1);
    empty.startNewPage(1, 100, 100, 1);
    empty.completePage(1);  // no elements: averages are not numbers
    clsImageMatrix grid;
    EXPECT_EQ(grid.initialize(&empty, 1), 0);
    // A missing page or a null document makes initialize return 22 instead of 0.
    EXPECT_EQ(grid.initialize(&empty, 2), 22);
    EXPECT_EQ(grid.initialize(nullptr, 1), 22);
}

// An element that would fill more than kMaxCellsPerElement cells lies in
// none; a page that needs more than kMaxRegistrations in all is refused.
TEST(GridInitialize, BoundsTheRegistrations) {
    // Builds a 1000 by 1000 page with 4-unit cells: SMALL (10 to 12) falls in one cell, plus count
    // boxes of size by size from the origin.
    auto page = [](clsDocIdentifier& doc, int count, double size) {
        doc.startNewPage(1, 1000, 1000, 1);
        doc.addPageText(1, "SMALL", 10, 10, 12, 12, "", "");
        for (int i = 0; i < count; ++i)
            doc.addPageText(1, ("BOX " + std::to_string(i)).c_str(), 0, 0, size, size, "", "");
        doc.completePage(1);
        doc.getPage(1)->averageWidth = 4;  // SMALL lies in one cell
        doc.getPage(1)->averageHeight = 4;
    };
    clsDocIdentifier oneHuge(1);
    // 600/4 = 150 cells a side, about 22500 in all: past the per-element bound, so the box is left
    // out while SMALL is still registered.
    page(oneHuge, 1, 600);  // about 22500 cells
    clsImageMatrix grid;
    ASSERT_EQ(grid.initialize(&oneHuge, 1), 0);
    EXPECT_EQ(oneHuge.getPage(1)->elements[0]->referenceCount, 1);
    EXPECT_EQ(oneHuge.getPage(1)->elements[1]->referenceCount, 0);
    EXPECT_TRUE(grid.findMatrixNode(oneHuge.getPage(1)->elements[1]).empty());
    grid.uninitialize();

    clsDocIdentifier manyLarge(1);
    // 360/4 = 90 cells a side, 8100 per box, and 486000 for the 60 boxes: initialize returns 22,
    // leaves the grid at 0 rows and registers no element at all, SMALL included.
    page(manyLarge, 60, 360);  // 60 boxes of about 8100 cells each
    EXPECT_EQ(grid.initialize(&manyLarge, 1), 22);
    EXPECT_EQ(grid.getRowCount(), 0);
    for (clsTextDetails* e : manyLarge.getPage(1)->elements) EXPECT_EQ(e->referenceCount, 0);
}

// Moves over a grid of millions of cells cost no more than the cells that
// hold elements.
TEST(GridInitialize, MovesAcrossAVastEmptyGrid) {
    // 12000/20+1 gives 601 columns and 9000/2+1 gives 4501 rows, about 2.7 million cells, nearly
    // all empty. Widened moves still cross the page to elements at the far edges, and nothing lies
    // left of or above TOP LEFT.
    clsDocIdentifier doc(1);
    doc.startNewPage(1, 12000, 9000, 1);
    doc.addPageText(1, "TOP LEFT", 10, 10, 30, 12, "", "");
    doc.addPageText(1, "BOTTOM", 10, 8900, 30, 8902, "", "");
    doc.addPageText(1, "RIGHT", 11900, 10, 11920, 12, "", "");
    doc.completePage(1);  // averages 20 x 2: 601 columns, 4501 rows
    clsImageMatrix grid;
    ASSERT_EQ(grid.initialize(&doc, 1), 0);
    EXPECT_EQ(grid.getColumnCount(), 601);
    EXPECT_EQ(grid.getRowCount(), 4501);
    const auto& e = doc.getPage(1)->elements;
    EXPECT_EQ(grid.MoveDown(e[0], 0, 0), nullptr);
    EXPECT_EQ(grid.MoveDown(e[0], 0, 1), e[1]);
    EXPECT_EQ(grid.MoveUp(e[1], 0, 1), e[0]);
    EXPECT_EQ(grid.MoveRight(e[0], 0, 1), e[2]);
    EXPECT_EQ(grid.MoveLeft(e[2], 0, 1), e[0]);
    EXPECT_EQ(grid.MoveLeft(e[0], 0, 1), nullptr);
    EXPECT_EQ(grid.MoveUp(e[0], 0, 1), nullptr);
    grid.uninitialize();
}

// A NaN box lands in no cell, an infinite box lands in every cell, and a box far to the negative
// side lands in none. The moves from each element are called only to show they return without
// failing; their results are not checked.
TEST(GridInitialize, ToleratesUnusualElementBoxes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    clsDocIdentifier doc(1);
    doc.startNewPage(1, 300, 100, 1);
    // Straight onto the page: the document refuses such boxes.
    clsPageIdentifier* page = doc.getPage(1);
    page->addPageText("GOOD", 10, 10, 60, 20, "", "");
    page->addPageText("NAN", nan, 10, 60, 20, "", "");
    page->addPageText("HUGE", -inf, -inf, inf, inf, "", "");
    page->addPageText("NEGATIVE", -1e300, 30, -1e299, 40, "", "");
    doc.completePage(1);
    doc.getPage(1)->averageWidth = 50;
    doc.getPage(1)->averageHeight = 10;
    clsImageMatrix grid;
    ASSERT_EQ(grid.initialize(&doc, 1), 0);
    const auto& e = doc.getPage(1)->elements;
    EXPECT_EQ(e[1]->referenceCount, 0);
    EXPECT_EQ(e[2]->referenceCount, grid.getRowCount() * grid.getColumnCount());
    EXPECT_EQ(e[3]->referenceCount, 0);
    for (clsTextDetails* t : e) {
        grid.MoveDown(t, 50, 1);
        grid.MoveUp(t, 50, 1);
        grid.MoveLeft(t, 50, 1);
        grid.MoveRight(t, 50, 1);
    }
    grid.uninitialize();
}

// A first span given as 10 then 0 still overlaps 5 to 6, and spans that only touch at 10 count as
// overlapping.
TEST(GridGeometry, FreeOverlapFunctions) {
    struct V {
        double t1, b1, t2, b2;
        bool overlap;
    } vertical[] = {
        {0, 10, 5, 15, true},  {0, 10, 10, 20, true}, {0, 10, 11, 20, false},
        {10, 0, 5, 6, true},   {0, 10, 2, 3, true},   {20, 30, 0, 10, false},
    };
    for (const V& v : vertical)
        EXPECT_EQ(doLinesOverlapVertically(v.t1, v.b1, v.t2, v.b2), v.overlap)
            << v.t1 << " " << v.b1 << " " << v.t2 << " " << v.b2;

    EXPECT_TRUE(areRectanglesOverlapping(0, 10, 0, 10, 5, 15, 5, 15));
    // Rectangles that only share an edge do not overlap, unlike line spans that touch.
    EXPECT_FALSE(areRectanglesOverlapping(0, 10, 0, 10, 10, 20, 0, 10));  // shared edge
    EXPECT_FALSE(areRectanglesOverlapping(0, 10, 0, 10, 0, 10, 10, 20));
    EXPECT_TRUE(areRectanglesOverlapping(0, 10, 0, 10, 2, 3, 2, 3));
}
