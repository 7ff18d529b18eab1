// Recognised text of a document: pages of text elements with their boxes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _SpellChecker;

namespace veltrio {

// One recognised line with its box.
class clsTextDetails {
public:
    clsTextDetails(const char* text, double left, double top, double right, double bottom,
                   const char* font, const char* direction);

    std::string text;
    double left;
    double top;
    double right;
    double bottom;
    std::string font;
    std::string direction;
    // Number of layout-grid cells that hold the element.
    int32_t referenceCount = 0;
};

// One page: its elements in arrival order and a private dictionary holding
// each line as one term.
class clsPageIdentifier {
public:
    clsPageIdentifier(int32_t pageNumber, int32_t width, int32_t height, int32_t pageFlag);
    ~clsPageIdentifier();
    clsPageIdentifier(const clsPageIdentifier&) = delete;
    clsPageIdentifier& operator=(const clsPageIdentifier&) = delete;

    // Appends an element for an already cleaned line.
    void addPageText(const char* text, double left, double top, double right, double bottom,
                     const char* font, const char* direction);

    // Sets the averages from the sums; returns the number of elements.
    int32_t calculateZoomFactor();

    // Commits the private dictionary and sets the averages.
    void complete();

    // Runs the classifier over the elements in arrival order.
    template <class Classifier>
    auto predictPage(Classifier* classifier) {
        return classifier->predictDocument(elements);
    }

    int32_t pageNumber;
    int32_t pageFlag;
    double sumWidth = 0;
    double sumHeight = 0;
    int32_t width;
    int32_t height;
    double averageWidth = 0;
    double averageHeight = 0;
    std::vector<clsTextDetails*> elements;  // owned
    _SpellChecker* spellChecker = nullptr;  // owned; null when it could not be made
};

// One document: its pages by number.
class clsDocIdentifier {
public:
    explicit clsDocIdentifier(int32_t id);
    ~clsDocIdentifier();
    clsDocIdentifier(const clsDocIdentifier&) = delete;
    clsDocIdentifier& operator=(const clsDocIdentifier&) = delete;

    // Keeps an existing page of the same number.
    void startNewPage(int32_t pageNumber, int32_t width, int32_t height, int32_t pageFlag);

    // Cleans the line (trimmed, dropped at one byte or less, upper-cased),
    // puts swapped corners in order and adds it to the page; ignored for an
    // absent page. 0; 22 (nothing added) when a coordinate is not finite.
    int addPageText(int32_t pageNumber, const char* text, double left, double top, double right,
                    double bottom, const char* font, const char* direction);

    // Commits the page's dictionary and computes its averages; ignored for an
    // absent page.
    void completePage(int32_t pageNumber);

    // Both outputs are -1 for an absent page.
    void getAverageSize(int32_t pageNumber, double& width, double& height) const;
    void getPageSize(int32_t pageNumber, double& width, double& height) const;

    // Releases the page and empties the page map (every page is released).
    void destroyPage(int32_t pageNumber);

    // The page of that number, or null.
    clsPageIdentifier* getPage(int32_t pageNumber) const;

    // The classifier's result over the page's elements, or null for an
    // absent page.
    template <class Classifier>
    auto predictPage(int32_t pageNumber, Classifier* classifier)
        -> decltype(classifier->predictDocument(std::declval<std::vector<clsTextDetails*>&>())) {
        clsPageIdentifier* page = getPage(pageNumber);
        if (!page || !classifier) return nullptr;
        return page->predictPage(classifier);
    }

    int32_t id;
    std::map<int32_t, std::unique_ptr<clsPageIdentifier>> pages;
};

}  // namespace veltrio
