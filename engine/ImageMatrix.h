// Layout grid over one page: cells about the size of an average text element,
// each listing the elements whose boxes overlap it, and the moves that find
// the nearest element below, above, left or right of another.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/PageStore.h"

namespace veltrio {

// One cell of the grid.
struct MatrixNode {
    double top = 0;
    double bottom = 0;
    double left = 0;
    double right = 0;
    std::vector<clsTextDetails*> texts;  // registered elements, not owned
    int row = -1;                        // own indices once an element is registered
    int column = -1;
};

class clsImageMatrix {
public:
    // Largest grid that initialize accepts, and the most registrations of
    // elements in cells: bounds on the work and memory one page can demand
    // (a real page needs a few thousand of each).
    static constexpr int64_t kMaxCells = 100000;
    static constexpr int64_t kMaxRegistrations = 400000;

    clsImageMatrix() = default;
    // Releases the cells and any word-mode elements; does not touch the
    // registered elements (call uninitialize for that while they exist).
    ~clsImageMatrix();
    clsImageMatrix(const clsImageMatrix&) = delete;
    clsImageMatrix& operator=(const clsImageMatrix&) = delete;

    // Sizes the grid from the page and registers its elements. 0 on success;
    // non-zero (nothing built) for a missing document or page, an average
    // element size that is not a finite number above 0, a negative page size,
    // more than kMaxCells cells, or boxes that would need more than
    // kMaxRegistrations registrations.
    int initialize(clsDocIdentifier* document, int page);

    // Registers the elements in every cell that their boxes overlap strictly.
    int fillMatrixWithData(const std::vector<clsTextDetails*>& elements, double unusedWidth,
                           double unusedHeight);

    // Gives back the registrations (a count never drops below 1), releases
    // the cells and the elements made by word mode.
    void uninitialize();

    // Cells that the element's box overlaps strictly, in row-major order.
    std::vector<MatrixNode*> findMatrixNode(const clsTextDetails* element);

    // Mode 0 keeps the bottom-most row, 1 the top-most; other modes unchanged.
    std::vector<MatrixNode*> trimRow(std::vector<MatrixNode*> cells, int mode);
    // Mode 2 keeps the right-most column, 3 the left-most; other modes unchanged.
    std::vector<MatrixNode*> trimColumn(std::vector<MatrixNode*> cells, int mode);

    // Nearest qualifying element in the direction, or null.
    clsTextDetails* MoveDown(clsTextDetails* element, int percentage, int continueFlag);
    clsTextDetails* MoveUp(clsTextDetails* element, int percentage, int continueFlag);
    clsTextDetails* MoveLeft(clsTextDetails* element, int percentage, int continueFlag);
    clsTextDetails* MoveRight(clsTextDetails* element, int percentage, int continueFlag);

    // Nearest element below by horizontal centre. `rule` is an _ElementConfig;
    // for an STYPE of "TEXT" the chosen line is narrowed to the word nearest
    // the key. A narrowed word is a new element kept by the grid until
    // uninitialize: callers treat it like any other move result and never
    // release it.
    clsTextDetails* MoveDown_Strict(void* rule, clsTextDetails* element, int percentage,
                                    int continueFlag);

    // The element's words, each with a box proportional to its byte offset
    // and length; the caller owns them.
    std::vector<std::unique_ptr<clsTextDetails>> splitTextAndRect(const clsTextDetails* element);

    int getColumnCount() const { return columnCount_; }
    int getRowCount() const { return rowCount_; }
    // The cell at (row, column), or null outside the grid.
    const MatrixNode* getNode(int row, int column) const;

private:
    enum class Direction { Down, Up, Left, Right };
    enum class Choice { Nearest, Centre };

    clsTextDetails* move(Direction dir, Choice choice, const clsTextDetails* element,
                         int percentage, int continueFlag);
    void releaseCells();

    std::vector<std::vector<MatrixNode>> cells_;
    int columnCount_ = 0;
    int rowCount_ = 0;
    double cellWidth_ = 0;   // average element size of the page
    double cellHeight_ = 0;
    std::vector<std::unique_ptr<clsTextDetails>> madeElements_;
};

// True when either end of one span lies within the other (closed spans).
bool doLinesOverlapVertically(double top1, double bottom1, double top2, double bottom2);

// True when the rectangles overlap strictly.
bool areRectanglesOverlapping(double left1, double right1, double top1, double bottom1,
                              double left2, double right2, double top2, double bottom2);

}  // namespace veltrio
