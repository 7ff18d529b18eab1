/*
 * Keeps a document's recognised text as pages keyed by number. Each page owns its text elements
 * and a dictionary that it creates itself. clsDocIdentifier cleans and orders each incoming line
 * before handing it to its page, which stores the element, adds the text to the page dictionary
 * and accumulates box sizes. completePage commits that dictionary and turns the sums into average
 * element sizes. Queries on a missing page report -1.
 */
#include "engine/PageStore.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/TextHelpers.h"
#include "spelling/SpellChecker.h"

namespace veltrio {

namespace {

// Null text, font or direction becomes an empty string.
std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

clsTextDetails::clsTextDetails(const char* text, double left, double top, double right,
                               double bottom, const char* font, const char* direction)
    : text(textOf(text)),
      left(left),
      top(top),
      right(right),
      bottom(bottom),
      font(textOf(font)),
      direction(textOf(direction)) {}

clsPageIdentifier::clsPageIdentifier(int32_t pageNumber, int32_t width, int32_t height,
                                     int32_t pageFlag)
    : pageNumber(pageNumber),
      pageFlag(pageFlag),
      width(width),
      height(height),
      spellChecker(CreateNewSpellCheckerHandle(0, 1, 0)) {}

// The page dictionary is cleared before its memory is released, and the elements are deleted here
// because the vector holds raw owned pointers.
clsPageIdentifier::~clsPageIdentifier() {
    if (spellChecker) {
        spellChecker->clear(spellChecker);
        std::free(spellChecker);
    }
    for (clsTextDetails* element : elements) delete element;
}

void clsPageIdentifier::addPageText(const char* text, double left, double top, double right,
                                    double bottom, const char* font, const char* direction) {
    auto* element = new clsTextDetails(text, left, top, right, bottom, font, direction);
    elements.push_back(element);
    // The stored copy's text is added rather than the argument, so the dictionary sees exactly
    // what the element keeps.
    if (spellChecker) spellChecker->add(spellChecker, element->text.c_str());
    // The sums feed the averages. The document orders the corners first, so every width and height
    // added is non-negative.
    sumWidth += right - left;
    sumHeight += bottom - top;
}

int32_t clsPageIdentifier::calculateZoomFactor() {
    auto count = static_cast<int32_t>(elements.size());
    // Two elements 100 and 50 wide give an averageWidth of 75. The averages stay 0 until this
    // runs.
    averageWidth = sumWidth / static_cast<double>(count);
    averageHeight = sumHeight / static_cast<double>(count);
    return count;
}

void clsPageIdentifier::complete() {
    // The dictionary is committed before the averages are computed, after all text of the page has
    // been added.
    if (spellChecker) spellChecker->commit(spellChecker);
    calculateZoomFactor();
}

clsDocIdentifier::clsDocIdentifier(int32_t id) : id(id) {}

clsDocIdentifier::~clsDocIdentifier() = default;

void clsDocIdentifier::startNewPage(int32_t pageNumber, int32_t width, int32_t height,
                                    int32_t pageFlag) {
    if (pages.count(pageNumber)) return;
    pages.emplace(pageNumber,
                  std::make_unique<clsPageIdentifier>(pageNumber, width, height, pageFlag));
}

int clsDocIdentifier::addPageText(int32_t pageNumber, const char* text, double left, double top,
                                  double right, double bottom, const char* font,
                                  const char* direction) {
    // The coordinates are checked before the page lookup, so 22 is returned even for a page that
    // does not exist.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom))
        return 22;
    clsPageIdentifier* page = getPage(pageNumber);
    if (!page) return 0;
    std::string trimmed = filterString(text);
    // Trimming runs before the length test: " A:" becomes "A" and is dropped, while "AB." becomes
    // "AB" and is kept.
    if (trimmed.size() <= 1) return 0;
    // A box given as left 50 and right 10 is stored as 10 and 50.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    page->addPageText(_strupr(trimmed).c_str(), left, top, right, bottom, font, direction);
    return 0;
}

void clsDocIdentifier::completePage(int32_t pageNumber) {
    if (clsPageIdentifier* page = getPage(pageNumber)) page->complete();
}

void clsDocIdentifier::getAverageSize(int32_t pageNumber, double& width, double& height) const {
    width = -1;
    height = -1;
    if (const clsPageIdentifier* page = getPage(pageNumber)) {
        width = page->averageWidth;
        height = page->averageHeight;
    }
}

void clsDocIdentifier::getPageSize(int32_t pageNumber, double& width, double& height) const {
    width = -1;
    height = -1;
    if (const clsPageIdentifier* page = getPage(pageNumber)) {
        width = static_cast<double>(page->width);
        height = static_cast<double>(page->height);
    }
}

void clsDocIdentifier::destroyPage(int32_t pageNumber) {
    if (!getPage(pageNumber)) return;
    pages.clear();
}

// The pointer stays owned by the map and lives until the page is erased or the document is
// destroyed.
clsPageIdentifier* clsDocIdentifier::getPage(int32_t pageNumber) const {
    auto it = pages.find(pageNumber);
    return it == pages.end() ? nullptr : it->second.get();
}

}  // namespace veltrio
