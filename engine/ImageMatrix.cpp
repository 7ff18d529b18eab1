/*
 * Builds a sparse grid over one page and answers directional moves between text elements.
 * initialize sizes the cells from the average element size and checks the total registration count
 * before filling cells_ and its (column, row) mirror byColumn_. Each element's reference count
 * rises once per cell it is registered in, and uninitialize gives those counts back, so it must
 * run while the elements still exist. move takes the element's cells, keeps the leading row or
 * column, then filters and ranks their elements; when none qualify, it jumps to the next occupied
 * row or column. Cell pointers and word-mode elements stay valid only until the next initialize,
 * uninitialize or destruction.
 */
#include "engine/ImageMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "engine/DocConfiguration.h"
#include "engine/TextHelpers.h"

namespace veltrio {

namespace {

// Starting best distance for the centre choice; a candidate whose distance is not below it, NaN
// included, is never chosen.
constexpr double kFarAway = 2147483647.0;

// a / b with the IEEE result for a zero divisor.
double divide(double a, double b) {
    if (b != 0) return a / b;
    // 0/0 and NaN give NaN; otherwise the infinity's sign follows the signs of a and of the zero,
    // so divide(5, -0.0) is negative infinity.
    if (std::isnan(a) || a == 0) return std::numeric_limits<double>::quiet_NaN();
    return (a > 0) == !std::signbit(b) ? std::numeric_limits<double>::infinity()
                                       : -std::numeric_limits<double>::infinity();
}

// Truncation toward zero, saturated to the 32-bit range (NaN gives the maximum).
int32_t truncate32(double d) {
    // The negated test also sends NaN to the maximum: 3e9 gives INT32_MAX, -3e9 gives INT32_MIN,
    // -2.7 gives -2.
    if (!(d < 2147483648.0)) return std::numeric_limits<int32_t>::max();
    if (d <= -2147483649.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (toAsciiLower(a[i]) != toAsciiLower(b[i]))
            return false;
    }
    return true;
}

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Closed four-way test of two spans.
bool spansMeet(double aLo, double aHi, double bLo, double bHi) {
    return within(bLo, aLo, aHi) || within(bHi, aLo, aHi) || within(aLo, bLo, bHi) ||
           within(aHi, bLo, bHi);
}

// overlap / extent * 100 >= percentage
bool shareAtLeast(double overlap, double extent, int percentage) {
    // A zero extent gives infinity for a positive overlap, which passes, and NaN for a zero
    // overlap, which fails because NaN compares false.
    return divide(overlap, extent) * 100 >= static_cast<double>(percentage);
}

bool overlapsStrictly(const MatrixNode& cell, const clsTextDetails& e) {
    // Strict on all four sides, so an element that only touches a cell's edge is not in that cell.
    return cell.top < e.bottom && e.top < cell.bottom && cell.left < e.right &&
           e.left < cell.right;
}

// Indices i in [0, count) that may satisfy i*step + 1 < hi and
// lo < i*step + step - 1; a superset that the caller tests exactly.
bool indexWindow(double lo, double hi, double step, int count, int& first, int& last) {
    // Example with step 10, lo 25, hi 55 and 100 rows: a = floor(2.6 - 1) - 1 = 0 and b =
    // ceil(5.4) + 1 = 7. Rows 0 to 7 are tried, while only rows 2 to 5 (cells 21..29 through
    // 51..59) overlap strictly.
    double a = std::floor((lo + 1) / step - 1) - 1;
    double b = std::ceil((hi - 1) / step) + 1;
    // A NaN box gives no window, and after clamping, a box wholly outside the grid leaves a above
    // b.
    if (std::isnan(a) || std::isnan(b)) return false;
    if (a < 0) a = 0;
    if (b > count - 1) b = count - 1;
    if (a > b) return false;
    first = static_cast<int>(a);
    last = static_cast<int>(b);
    return true;
}

// The cell extent along one axis: the average element extent, or where that
// is unusable (no elements, boxes without extent) the page's, or 1.
double cellExtent(double average, double page) {
    // Example: an average width of NaN or 0 on a page 800 wide gives cells 800 wide; a page of
    // width 0 gives 1.
    if (std::isfinite(average) && average > 0) return average;
    return page > 0 ? page : 1;
}

// Cells along an axis: the quotient truncated, plus one, at most the 32-bit
// maximum.
int cellCount(double quotient) {
    const double whole = std::trunc(quotient);
    constexpr int kMax = std::numeric_limits<int>::max();
    // The negated test also maps NaN to the maximum. Example: width 600 over cells 12 wide gives
    // 50 + 1 = 51 columns, the last reaching past the page edge.
    if (!(whole < kMax - 1)) return kMax;
    return static_cast<int>(whole) + 1;
}

double centre(const clsTextDetails& e) { return e.left + (e.right - e.left) * 0.5; }

const char* textOr(const char* text) { return text ? text : ""; }

}  // namespace

bool doLinesOverlapVertically(double top1, double bottom1, double top2, double bottom2) {
    // Each span is ordered before the other span's raw ends are tested against it, so a span given
    // bottom-first still works.
    double lo2 = std::min(top2, bottom2), hi2 = std::max(top2, bottom2);
    double lo1 = std::min(top1, bottom1), hi1 = std::max(top1, bottom1);
    return within(top1, lo2, hi2) || within(bottom1, lo2, hi2) || within(top2, lo1, hi1) ||
           within(bottom2, lo1, hi1);
}

bool areRectanglesOverlapping(double left1, double right1, double top1, double bottom1,
                              double left2, double right2, double top2, double bottom2) {
    // Edges that merely touch do not count: right1 equal to left2 gives false.
    return right2 > left1 && right1 > left2 && bottom2 > top1 && bottom1 > top2;
}

clsImageMatrix::~clsImageMatrix() { releaseCells(); }

void clsImageMatrix::releaseCells() {
    // Clearing emptyCells_ and madeElements_ invalidates every cell pointer and word-mode element
    // handed out before.
    cells_.clear();
    byColumn_.clear();
    emptyCells_.clear();
    columnCount_ = 0;
    rowCount_ = 0;
    cellWidth_ = 0;
    cellHeight_ = 0;
    madeElements_.clear();
}

int clsImageMatrix::initialize(clsDocIdentifier* document, int page) {
    // Gives back the previous page's registrations first, so a second initialize does not leave
    // reference counts raised.
    uninitialize();
    if (!document || !document->getPage(page)) return 22;

    double width = 0, height = 0, avgWidth = 0, avgHeight = 0;
    document->getPageSize(page, width, height);
    document->getAverageSize(page, avgWidth, avgHeight);
    width = std::max(width, 0.0);
    height = std::max(height, 0.0);
    cellWidth_ = cellExtent(avgWidth, width);
    cellHeight_ = cellExtent(avgHeight, height);
    columnCount_ = cellCount(width / cellWidth_);
    rowCount_ = cellCount(height / cellHeight_);

    const std::vector<clsTextDetails*>& elements = document->getPage(page)->elements;
    // The first pass adds up each element's window area, which can exceed the cells it strictly
    // overlaps; the limit is checked before anything is registered, so a failing page leaves the
    // grid empty.
    int64_t registrations = 0;
    for (const clsTextDetails* e : elements) {
        int r0 = 0, r1 = -1, c0 = 0, c1 = -1;
        if (!e || !window(*e, r0, r1, c0, c1)) continue;
        registrations += static_cast<int64_t>(r1 - r0 + 1) * (c1 - c0 + 1);
        if (registrations > kMaxRegistrations) {
            releaseCells();
            return 22;
        }
    }
    return fillMatrixWithData(elements, cellWidth_, cellHeight_);
}

bool clsImageMatrix::window(const clsTextDetails& e, int& r0, int& r1, int& c0, int& c1) const {
    if (rowCount_ == 0 || columnCount_ == 0) return false;
    if (!indexWindow(e.top, e.bottom, cellHeight_, rowCount_, r0, r1) ||
        !indexWindow(e.left, e.right, cellWidth_, columnCount_, c0, c1))
        return false;
    // The cap uses the window area: an element whose window is 200 columns by 60 rows (12000
    // cells) is registered nowhere and cannot be moved from.
    return static_cast<int64_t>(r1 - r0 + 1) * (c1 - c0 + 1) <= kMaxCellsPerElement;
}

MatrixNode clsImageMatrix::geometry(int row, int column) const {
    MatrixNode cell;
    // Each cell stops 1 unit short of its neighbours on both sides. With cells 10 high, row 2
    // spans 21 to 29, so a box lying wholly between 29 and 31 strictly overlaps no cell.
    cell.top = row * cellHeight_ + 1;
    cell.bottom = (row * cellHeight_ + cellHeight_) - 1;
    cell.left = column * cellWidth_ + 1;
    cell.right = (column * cellWidth_ + cellWidth_) - 1;
    return cell;
}

MatrixNode* clsImageMatrix::node(int row, int column) const {
    auto it = cells_.find({row, column});
    // A const method hands out mutable cells: the stored one, or an empty one made in emptyCells_
    // with its geometry and indices left at -1. The map keeps its address stable, and a repeated
    // call returns the same empty cell.
    if (it != cells_.end()) return const_cast<MatrixNode*>(&it->second);
    return &emptyCells_.try_emplace({row, column}, geometry(row, column)).first->second;
}

int clsImageMatrix::fillMatrixWithData(const std::vector<clsTextDetails*>& elements, double,
                                       double) {
    for (clsTextDetails* e : elements) {
        int r0 = 0, r1 = -1, c0 = 0, c1 = -1;
        if (!e || !window(*e, r0, r1, c0, c1)) continue;
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                MatrixNode cell = geometry(r, c);
                if (!overlapsStrictly(cell, *e)) continue;
                // std::map nodes do not move, so byColumn_ can point into cells_. A newly occupied
                // cell takes its indices and drops any empty copy held in emptyCells_.
                auto [it, added] = cells_.try_emplace({r, c}, std::move(cell));
                if (added) {
                    it->second.row = r;
                    it->second.column = c;
                    byColumn_.emplace(Index{c, r}, &it->second);
                    emptyCells_.erase({r, c});
                }
                // Texts keep the page's element order, and each registration raises the element's
                // count by one, so a box over four cells gains 4.
                it->second.texts.push_back(e);
                ++e->referenceCount;
            }
        }
    }
    return 0;
}

void clsImageMatrix::uninitialize() {
    for (auto& [index, cell] : cells_) {
        for (clsTextDetails* e : cell.texts) {
            // A count is lowered only while it is at least 2, so it never falls below 1 whatever
            // else raised it.
            if (e->referenceCount >= 2) --e->referenceCount;
        }
    }
    releaseCells();
}

const MatrixNode* clsImageMatrix::getNode(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_) return nullptr;
    return node(row, column);
}

std::vector<MatrixNode*> clsImageMatrix::findMatrixNode(const clsTextDetails* element) {
    std::vector<MatrixNode*> found;
    int r0 = 0, r1 = -1, c0 = 0, c1 = -1;
    if (!element || !window(*element, r0, r1, c0, c1)) return found;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            // For an element registered on this grid, every cell found here holds it and has real
            // indices. An element from elsewhere may get empty cells with indices -1.
            if (overlapsStrictly(geometry(r, c), *element)) found.push_back(node(r, c));
        }
    }
    return found;
}

int64_t clsImageMatrix::nextOccupied(Direction dir, int row, int column) const {
    switch (dir) {
    case Direction::Down: {
        // Example for Down: with byColumn_ keys (3,2) and (3,7), starting at row 2 in column 3,
        // upper_bound reaches (3,7) and the distance is 5. A key in another column means none.
        auto it = byColumn_.upper_bound({column, row});
        return it != byColumn_.end() && it->first.first == column ? it->first.second - row : 0;
    }
    case Direction::Up: {
        auto it = byColumn_.lower_bound({column, row});
        if (it == byColumn_.begin()) return 0;
        --it;
        return it->first.first == column ? row - it->first.second : 0;
    }
    case Direction::Right: {
        auto it = cells_.upper_bound({row, column});
        return it != cells_.end() && it->first.first == row ? it->first.second - column : 0;
    }
    case Direction::Left: {
        auto it = cells_.lower_bound({row, column});
        if (it == cells_.begin()) return 0;
        --it;
        return it->first.first == row ? column - it->first.second : 0;
    }
    }
    return 0;
}

std::vector<MatrixNode*> clsImageMatrix::trimRow(std::vector<MatrixNode*> cells, int mode) {
    if (cells.empty() || (mode != 0 && mode != 1)) return cells;
    // Keeps every cell of the extreme row in its original order. Mode 0 serves Down and 1 serves
    // Up, so the search starts at the element's leading edge.
    int keep = cells[0]->row;
    for (const MatrixNode* cell : cells)
        keep = mode == 0 ? std::max(keep, cell->row) : std::min(keep, cell->row);
    std::vector<MatrixNode*> out;
    for (MatrixNode* cell : cells)
        if (cell->row == keep) out.push_back(cell);
    return out;
}

std::vector<MatrixNode*> clsImageMatrix::trimColumn(std::vector<MatrixNode*> cells, int mode) {
    if (cells.empty() || (mode != 2 && mode != 3)) return cells;
    int keep = cells[0]->column;
    for (const MatrixNode* cell : cells)
        keep = mode == 2 ? std::max(keep, cell->column) : std::min(keep, cell->column);
    std::vector<MatrixNode*> out;
    for (MatrixNode* cell : cells)
        if (cell->column == keep) out.push_back(cell);
    return out;
}

clsTextDetails* clsImageMatrix::move(Direction dir, Choice choice, const clsTextDetails* element,
                                     int percentage, int continueFlag) {
    if (!element) return nullptr;
    const clsTextDetails& e = *element;

    std::vector<MatrixNode*> working = findMatrixNode(element);
    switch (dir) {
    case Direction::Down: working = trimRow(std::move(working), 0); break;
    case Direction::Up: working = trimRow(std::move(working), 1); break;
    case Direction::Right: working = trimColumn(std::move(working), 2); break;
    case Direction::Left: working = trimColumn(std::move(working), 3); break;
    }
    // No cells: the box lies outside the grid, overlaps no cell strictly, or exceeds the
    // per-element cap.
    if (working.empty()) return nullptr;

    const int rowStep = dir == Direction::Down ? 1 : dir == Direction::Up ? -1 : 0;
    const int columnStep = dir == Direction::Right ? 1 : dir == Direction::Left ? -1 : 0;

    auto qualifies = [&](const clsTextDetails& t) {
        // Any element whose text matches ignoring case is skipped; this drops the element itself
        // and any other line with the same text.
        if (equalsNoCase(t.text, e.text)) return false;
        switch (dir) {
        case Direction::Down:
            // Down ignores the percentage: any line starting lower whose horizontal span meets the
            // element's qualifies.
            return t.top > e.top && spansMeet(e.left, e.right, t.left, t.right);
        case Direction::Up: {
            if (!(t.top < e.top) || !spansMeet(e.left, e.right, t.left, t.right)) return false;
            if (percentage <= 0) return true;
            // Example: e spans 100..200 and t spans 150..400, so the overlap is 50. At 40 percent,
            // e's share of 50 passes; at 60, neither e's 50 nor t's 20 passes.
            double overlap = std::min(e.right, t.right) - std::max(e.left, t.left);
            return shareAtLeast(overlap, e.right - e.left, percentage) ||
                   shareAtLeast(overlap, t.right - t.left, percentage);
        }
        case Direction::Left: {
            if (!(t.left < e.left)) return false;
            if (percentage <= 0) return spansMeet(e.top, e.bottom, t.top, t.bottom);
            double overlap = std::min(e.bottom, t.bottom) - std::max(e.top, t.top);
            return shareAtLeast(overlap, e.bottom - e.top, percentage);
        }
        case Direction::Right: {
            if (!(t.left > e.left)) return false;
            if (percentage <= 0) return spansMeet(e.top, e.bottom, t.top, t.bottom);
            double overlap = std::min(e.bottom, t.bottom) - std::max(e.top, t.top);
            return shareAtLeast(overlap, e.bottom - e.top, percentage) ||
                   shareAtLeast(overlap, t.bottom - t.top, percentage);
        }
        }
        return false;
    };

    // The first round looks in the element's own leading cells, so a qualifying element sharing
    // them is found before any jump.
    for (;;) {
        std::vector<clsTextDetails*> candidates;
        for (const MatrixNode* cell : working)
            for (clsTextDetails* t : cell->texts)
                if (qualifies(*t)) candidates.push_back(t);

        if (!candidates.empty()) {
            clsTextDetails* best = nullptr;
            // Centre picks the smallest horizontal centre distance, keeping the first on ties;
            // with only NaN or huge distances, it gives null even though candidates exist.
            if (choice == Choice::Centre) {
                double bestDistance = kFarAway;
                double c0 = centre(e);
                for (clsTextDetails* t : candidates) {
                    double d = std::fabs(centre(*t) - c0);
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = t;
                    }
                }
                return best;
            }
            // Ties keep the earlier candidate. Up compares gaps truncated to whole units, so tops
            // 10.2 and 10.8 above an element whose top is 20 both give 9 and tie.
            best = candidates[0];
            for (clsTextDetails* t : candidates) {
                switch (dir) {
                case Direction::Down:
                    if (t->top < best->top) best = t;
                    break;
                case Direction::Up:
                    if (truncate32(e.top - t->top) < truncate32(e.top - best->top)) best = t;
                    break;
                case Direction::Left:
                    if (t->left > best->left) best = t;
                    break;
                case Direction::Right:
                    if (t->left < best->left) best = t;
                    break;
                }
            }
            // A Right result that is taller than it is wide ends the move with null; the next
            // candidate is not tried.
            if (dir == Direction::Right && best->bottom - best->top > best->right - best->left)
                return nullptr;
            return best;
        }

        // Widen the search in the direction of the move: to the nearest row
        // (or column) beyond whose cells in the working columns (or rows)
        // hold an element; without the continue flag only to the next one.
        // The working cells share their row (or column); an empty cell's
        // indices are -1, and every cell beyond it lies outside the grid.
        int64_t steps = 0;
        for (const MatrixNode* cell : working) {
            if (cell->row < 0 || cell->column < 0) break;
            const int64_t d = nextOccupied(dir, cell->row, cell->column);
            // Example moving Down from row 4 in columns 2 and 3: next occupied rows 9 and 6 give
            // distances 5 and 2, so steps is 2.
            if (d > 0 && (steps == 0 || d < steps)) steps = d;
        }
        // Without the continue flag, the search goes on only into the adjacent row or column, so
        // the example above returns null.
        if (steps == 0 || (!continueFlag && steps != 1)) return nullptr;
        std::vector<MatrixNode*> next;
        for (const MatrixNode* cell : working) {
            if (cell->row < 0 || cell->column < 0) break;
            auto it = cells_.find({static_cast<int>(cell->row + rowStep * steps),
                                   static_cast<int>(cell->column + columnStep * steps)});
            // Cells with nothing at the offset drop out: in the example only (6, 3) goes on. Each
            // round advances at least one step, so the loop ends.
            if (it != cells_.end()) next.push_back(&it->second);
        }
        working = std::move(next);
    }
}

clsTextDetails* clsImageMatrix::MoveDown(clsTextDetails* element, int percentage,
                                         int continueFlag) {
    return move(Direction::Down, Choice::Nearest, element, percentage, continueFlag);
}

clsTextDetails* clsImageMatrix::MoveUp(clsTextDetails* element, int percentage, int continueFlag) {
    return move(Direction::Up, Choice::Nearest, element, percentage, continueFlag);
}

clsTextDetails* clsImageMatrix::MoveLeft(clsTextDetails* element, int percentage,
                                         int continueFlag) {
    return move(Direction::Left, Choice::Nearest, element, percentage, continueFlag);
}

clsTextDetails* clsImageMatrix::MoveRight(clsTextDetails* element, int percentage,
                                          int continueFlag) {
    return move(Direction::Right, Choice::Nearest, element, percentage, continueFlag);
}

clsTextDetails* clsImageMatrix::MoveDown_Strict(void* rulePointer, clsTextDetails* element,
                                                int percentage, int continueFlag) {
    if (!element) return nullptr;
    const auto* rule = static_cast<const _ElementConfig*>(rulePointer);
    std::string_view value = textOr(rule ? rule->VALUE : nullptr);
    // When the rule's VALUE is the element's own text, the plain nearest-below move is used;
    // otherwise the candidate closest by centre is taken.
    if (equalsNoCase(value, element->text)) return MoveDown(element, percentage, continueFlag);

    clsTextDetails* chosen = move(Direction::Down, Choice::Centre, element, percentage,
                                  continueFlag);
    if (!chosen || !equalsNoCase(textOr(rule ? rule->STYPE : nullptr), "TEXT")) return chosen;

    // Word mode: narrow the chosen line to the word nearest the key.
    std::string_view found = textOr(element_found_text(rule));
    // The key is the rule's found text, or VALUE when that is empty. It is located in the
    // element's text with case, and a missing key keeps the whole line.
    std::string_view key = found.empty() ? value : found;
    size_t position = element->text.find(key);
    if (position == std::string::npos) return chosen;

    // The element's width is shared evenly over its bytes. Example: "Invoice No" is 10 bytes from
    // 100 to 200, so the unit is 10, and key "No" at byte 8 spans 180..200 with centre 190.
    double unit = divide(element->right - element->left, static_cast<double>(element->text.size()));
    double keyLeft = static_cast<double>(position) * unit + element->left;
    double keyRight = keyLeft + static_cast<double>(key.size()) * unit;
    double keyCentre = keyLeft + (keyRight - keyLeft) * 0.5;

    std::vector<std::unique_ptr<clsTextDetails>> words = splitTextAndRect(chosen);
    if (words.size() < 2) return chosen;
    double bestDistance = kFarAway;
    size_t best = words.size();
    for (size_t i = 0; i < words.size(); ++i) {
        double d = std::fabs(centre(*words[i]) - keyCentre);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    if (best == words.size()) return chosen;
    // The word is kept in madeElements_, which grows with each narrowed result and is emptied only
    // by uninitialize, initialize or destruction.
    madeElements_.push_back(std::move(words[best]));
    return madeElements_.back().get();
}

std::vector<std::unique_ptr<clsTextDetails>> clsImageMatrix::splitTextAndRect(
    const clsTextDetails* element) {
    std::vector<std::unique_ptr<clsTextDetails>> out;
    if (!element) return out;
    const std::string& text = element->text;
    double unit = divide(element->right - element->left, static_cast<double>(text.size()));
    for (const std::string& word : splitWords(text)) {
        // Each word's offset is its first occurrence in the text, so in "ab ab" both words get the
        // first one's box; every box keeps the element's top and bottom.
        double left = static_cast<double>(text.find(word)) * unit + element->left;
        double right = left + static_cast<double>(word.size()) * unit;
        out.push_back(std::make_unique<clsTextDetails>(word.c_str(), left, element->top, right,
                                                       element->bottom, "", ""));
    }
    return out;
}

}  // namespace veltrio
