// Layout grid over one page: cells about the size of an average text element,
// each listing the elements whose boxes overlap it, and the moves that find
// the nearest element below, above, left or right of another.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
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

// Only cells that hold an element are stored, so a large photo with a small
// card in it costs no more than the card.
class clsImageMatrix {
public:
    // Bounds on the work and memory one page can demand (a real page needs a
    // few thousand registrations): an element whose box would fill more than
    // kMaxCellsPerElement cells is registered in none, and a page whose
    // elements need more than kMaxRegistrations registrations in all is not
    // laid out.
    static constexpr int64_t kMaxCellsPerElement = 10000;
    static constexpr int64_t kMaxRegistrations = 400000;

    clsImageMatrix() = default;
    // Releases the cells and any word-mode elements; does not touch the
    // registered elements (call uninitialize for that while they exist).
    ~clsImageMatrix();
    clsImageMatrix(const clsImageMatrix&) = delete;
    clsImageMatrix& operator=(const clsImageMatrix&) = delete;

    // Sizes the grid from the page and registers its elements. Where the
    // average element size is not a finite number above 0 (no elements, or
    // boxes without width or height) the cells span the page's extent (1
    // unit for an empty page); a negative page size counts as 0; row and
    // column counts stop at the 32-bit maximum. 0 on success; 22 (nothing
    // built) for a missing document or page, or more than kMaxRegistrations
    // registrations.
    int initialize(clsDocIdentifier* document, int page);

    // Registers the elements in every cell that their boxes overlap strictly.
    int fillMatrixWithData(const std::vector<clsTextDetails*>& elements, double unusedWidth,
                           double unusedHeight);

    // Gives back the registrations (a count never drops below 1), releases
    // the cells and the elements made by word mode.
    void uninitialize();

    // Cells that the element's box overlaps strictly, in row-major order
    // (none when they would be more than kMaxCellsPerElement).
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
    // Number of cells that hold at least one element.
    size_t occupiedCellCount() const { return cells_.size(); }

private:
    enum class Direction { Down, Up, Left, Right };
    enum class Choice { Nearest, Centre };

    using Index = std::pair<int, int>;

    clsTextDetails* move(Direction dir, Choice choice, const clsTextDetails* element,
                         int percentage, int continueFlag);
    // Rows and columns whose cells may overlap the element; false for none.
    bool window(const clsTextDetails& element, int& r0, int& r1, int& c0, int& c1) const;
    // The cell at (row, column): the stored one, or an empty one kept aside.
    MatrixNode* node(int row, int column) const;
    MatrixNode geometry(int row, int column) const;
    // Distance in cells from (row, column) to the nearest occupied cell
    // beyond it in the direction, or 0 when there is none.
    int64_t nextOccupied(Direction dir, int row, int column) const;
    void releaseCells();

    std::map<Index, MatrixNode> cells_;                 // occupied cells by (row, column)
    std::map<Index, MatrixNode*> byColumn_;             // the same by (column, row)
    mutable std::map<Index, MatrixNode> emptyCells_;    // empty cells handed out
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
