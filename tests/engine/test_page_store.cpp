/*
 * Exercises clsDocIdentifier, which keeps pages by number and, for each, the text elements added
 * to it. addPageText cleans and upper-cases each line, drops lines that end up too short, puts the
 * box corners in order and adds the box size to the page sums; completePage then turns the sums
 * into averages and fills a per-page spell checker with the kept lines. Lookups on a page number
 * that was never started report -1 or null, and predictPage passes a page's elements to a
 * classifier object that has predictDocument.
 */
#include "engine/PageStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "spelling/SpellChecker.h"

using namespace veltrio;

namespace {

class PageStore : public testing::Test {
protected:
    // Every test starts with page 1 of 600 by 800 and flag 1.
    PageStore() : doc(1) { doc.startNewPage(1, 600, 800, 1); }

    clsPageIdentifier& page() { return *doc.getPage(1); }

    void add(const char* text, double l = 0, double t = 0, double r = 10, double b = 10) {
        doc.addPageText(1, text, l, t, r, b, "", "");
    }

    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const clsTextDetails* e : page().elements) out.push_back(e->text);
        return out;
    }

    clsDocIdentifier doc;
};

}  // namespace

TEST_F(PageStore, CleaningTable) {
    struct Case {
        const char* in;
        const char* kept;  // null: dropped
    } cases[] = {
        {"  Name: ", "NAME"},
        {"12/05/1990.", "12/05/1990"},
        {"A.", nullptr},
        {". :", nullptr},
        {"ab", "AB"},
        {"a", nullptr},
        {"", nullptr},
        {"::", nullptr},
        {"\tx\t", "\tX\t"},
        {"\\/;x y;/\\", "X Y"},
        {"caf\xC3\xA9", "CAF\xC3\xA9"},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        clsDocIdentifier d(1);
        d.startNewPage(1, 100, 100, 1);
        d.addPageText(1, c.in, 0, 0, 10, 10, "", "");
        const auto& elements = d.getPage(1)->elements;
        SCOPED_TRACE(c.in ? c.in : "(null)");
        if (c.kept) {
            ASSERT_EQ(elements.size(), 1u);
            EXPECT_EQ(elements[0]->text, c.kept);
            EXPECT_EQ(d.getPage(1)->sumWidth, 10);
        } else {
            EXPECT_TRUE(elements.empty());
            EXPECT_EQ(d.getPage(1)->sumWidth, 0);
        }
    }
}

TEST_F(PageStore, KeepsOnlyLongerLinesInArrivalOrder) {
    add("ab");
    add("a");
    add("");
    add("::");
    add("cd");
    EXPECT_EQ(texts(), (std::vector<std::string>{"AB", "CD"}));
    EXPECT_EQ(page().elements[0]->referenceCount, 0);
}

TEST_F(PageStore, AveragesCountKeptElementsOnly) {
    add("one", 0, 0, 10, 20);
    add("x", 0, 0, 1000, 1000);  // dropped
    add("two", 0, 0, 30, 40);
    double w = 0, h = 0;
    doc.getAverageSize(1, w, h);
    // Averages stay zero until completePage computes them.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    doc.completePage(1);
    doc.getAverageSize(1, w, h);
    // Only the two kept boxes count: widths 10+30=40 and heights 20+40=60, each divided by 2; the
    // dropped 1000 by 1000 box adds nothing.
    EXPECT_DOUBLE_EQ(w, 20);
    EXPECT_DOUBLE_EQ(h, 30);
    EXPECT_DOUBLE_EQ(page().sumWidth, 40);
    EXPECT_DOUBLE_EQ(page().sumHeight, 60);

    // Completing again gives the same averages.
    doc.completePage(1);
    doc.getAverageSize(1, w, h);
    EXPECT_DOUBLE_EQ(w, 20);
    EXPECT_EQ(page().calculateZoomFactor(), 2);
    EXPECT_DOUBLE_EQ(page().averageHeight, 30);
}

TEST_F(PageStore, BoxesArePutInOrderAndNonFiniteOnesRefused) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // Corners given in reverse are put in order: (30,40,10,20) is stored as left 10, top 20, right
    // 30, bottom 40, so width and height are both 20.
    EXPECT_EQ(doc.addPageText(1, "swapped", 30, 40, 10, 20, "", ""), 0);
    const clsTextDetails* e = page().elements.at(0);
    EXPECT_EQ(e->left, 10);
    EXPECT_EQ(e->top, 20);
    EXPECT_EQ(e->right, 30);
    EXPECT_EQ(e->bottom, 40);
    EXPECT_DOUBLE_EQ(page().sumWidth, 20);
    EXPECT_DOUBLE_EQ(page().sumHeight, 20);

    const double bad[][4] = {{nan, 0, 10, 10}, {0, nan, 10, 10}, {0, 0, inf, 10},
                             {0, 0, 10, -inf}, {nan, nan, nan, nan}};
    // Any non-finite coordinate makes addPageText return 22 and store nothing; a page that was
    // never started returns 0 and also stores nothing.
    for (const auto& b : bad) EXPECT_EQ(doc.addPageText(1, "bad", b[0], b[1], b[2], b[3], "", ""), 22);
    EXPECT_EQ(doc.addPageText(2, "absent page", 0, 0, 1, 1, "", ""), 0);
    EXPECT_EQ(page().elements.size(), 1u);
    EXPECT_DOUBLE_EQ(page().sumWidth, 20);
}

TEST_F(PageStore, EmptyPageAveragesAreNotANumber) {
    doc.completePage(1);
    double w = 0, h = 0;
    doc.getAverageSize(1, w, h);
    // With no kept element the averages are NaN, not zero.
    EXPECT_TRUE(std::isnan(w));
    EXPECT_TRUE(std::isnan(h));
}

TEST_F(PageStore, RepeatedLineRaisesTheTermCount) {
    add("same line");
    // Both lines upper-case to SAME LINE, so the page's spell checker holds one term with count 2.
    add("Same Line");
    doc.completePage(1);
    ASSERT_EQ(page().elements.size(), 2u);
    _SpellChecker* sc = page().spellChecker;
    ASSERT_NE(sc, nullptr);
    int32_t n = 0;
    _search_result** results = sc->search(sc, "SAME LINE", &n);
    ASSERT_NE(results, nullptr);
    ASSERT_GE(n, 1);
    EXPECT_STREQ(results[0]->term, "SAME LINE");
    EXPECT_EQ(results[0]->distance, 0);
    EXPECT_EQ(results[0]->count, 2);
    sc->free_result(sc, results, n);
}

TEST_F(PageStore, SizesAndAbsentPages) {
    double w = 0, h = 0;
    doc.getPageSize(1, w, h);
    EXPECT_EQ(w, 600.0);
    EXPECT_EQ(h, 800.0);
    doc.getPageSize(2, w, h);
    // An unknown page number reports -1 for both values; the calls on page 2 below change nothing.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    doc.getAverageSize(2, w, h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);

    doc.addPageText(2, "ignored", 0, 0, 1, 1, "", "");
    doc.completePage(2);
    doc.destroyPage(2);
    EXPECT_EQ(doc.getPage(2), nullptr);
    EXPECT_NE(doc.getPage(1), nullptr);
    EXPECT_TRUE(page().elements.empty());
}

TEST_F(PageStore, SecondStartOfTheSamePageKeepsTheFirst) {
    add("first");
    // A second start of a started page is ignored: size, flag and elements stay from the first
    // call.
    doc.startNewPage(1, 10, 10, 0);
    double w = 0, h = 0;
    doc.getPageSize(1, w, h);
    EXPECT_EQ(w, 600.0);
    EXPECT_EQ(h, 800.0);
    EXPECT_EQ(page().pageFlag, 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"FIRST"}));
}

TEST_F(PageStore, DestroyPageReleasesItAndEmptiesTheMap) {
    doc.startNewPage(2, 10, 10, 1);
    add("line one");
    doc.addPageText(2, "line two", 0, 0, 1, 1, "", "");
    doc.destroyPage(1);
    EXPECT_TRUE(doc.pages.empty());
    double w = 0, h = 0;
    doc.getPageSize(1, w, h);
    EXPECT_EQ(w, -1);
    doc.destroyPage(1);  // nothing left: no effect
}

TEST_F(PageStore, ElementKeepsItsOwnFontAndDirection) {
    char font[16];
    char direction[16];
    std::strcpy(font, "Courier");
    std::strcpy(direction, "LTR");
    doc.addPageText(1, "text", 1, 2, 3, 4, font, direction);
    // Overwriting the caller's buffers afterwards shows the element keeps its own copy of font and
    // direction.
    std::memset(font, 'x', sizeof font - 1);
    std::memset(direction, 'y', sizeof direction - 1);
    const clsTextDetails* e = page().elements.at(0);
    EXPECT_EQ(e->font, "Courier");
    EXPECT_EQ(e->direction, "LTR");
    EXPECT_EQ(e->left, 1);
    EXPECT_EQ(e->top, 2);
    EXPECT_EQ(e->right, 3);
    EXPECT_EQ(e->bottom, 4);

    // Null font and direction become empty strings.
    clsTextDetails bare("t", 0, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(bare.font, "");
    EXPECT_EQ(bare.direction, "");
}

namespace {

struct FakeResult {
    std::vector<std::string> seen;
};

struct FakeClassifier {
    // Records the texts in the order it receives them and returns a new result that the caller
    // owns.
    FakeResult* predictDocument(std::vector<clsTextDetails*>& elements) {
        auto* r = new FakeResult;
        for (const clsTextDetails* e : elements) r->seen.push_back(e->text);
        return r;
    }
};

}  // namespace

TEST_F(PageStore, PredictPageRunsTheClassifierOverThePage) {
    add("b line");
    add("a line");
    FakeClassifier classifier;
    std::unique_ptr<FakeResult> r(doc.predictPage(1, &classifier));
    ASSERT_NE(r, nullptr);
    // Elements reach the classifier in arrival order, not sorted, and its result is handed back to
    // the caller.
    EXPECT_EQ(r->seen, (std::vector<std::string>{"B LINE", "A LINE"}));
    // An unknown page or a null classifier gives a null result.
    EXPECT_EQ(doc.predictPage(2, &classifier), nullptr);
    EXPECT_EQ(doc.predictPage(1, static_cast<FakeClassifier*>(nullptr)), nullptr);
    std::unique_ptr<FakeResult> direct(page().predictPage(&classifier));
    EXPECT_EQ(direct->seen.size(), 2u);
}
