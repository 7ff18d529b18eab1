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

constexpr double kFarAway = 2147483647.0;

// a / b with the IEEE result for a zero divisor.
double divide(double a, double b) {
    if (b != 0) return a / b;
    if (std::isnan(a) || a == 0) return std::numeric_limits<double>::quiet_NaN();
    return (a > 0) == !std::signbit(b) ? std::numeric_limits<double>::infinity()
                                       : -std::numeric_limits<double>::infinity();
}

// Truncation toward zero, saturated to the 32-bit range (NaN gives the maximum).
int32_t truncate32(double d) {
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
    return divide(overlap, extent) * 100 >= static_cast<double>(percentage);
}

bool overlapsStrictly(const MatrixNode& cell, const clsTextDetails& e) {
    return cell.top < e.bottom && e.top < cell.bottom && cell.left < e.right &&
           e.left < cell.right;
}

// Indices i in [0, count) that may satisfy i*step + 1 < hi and
// lo < i*step + step - 1; a superset that the caller tests exactly.
bool indexWindow(double lo, double hi, double step, int count, int& first, int& last) {
    double a = std::floor((lo + 1) / step - 1) - 1;
    double b = std::ceil((hi - 1) / step) + 1;
    if (std::isnan(a) || std::isnan(b)) return false;
    if (a < 0) a = 0;
    if (b > count - 1) b = count - 1;
    if (a > b) return false;
    first = static_cast<int>(a);
    last = static_cast<int>(b);
    return true;
}

double centre(const clsTextDetails& e) { return e.left + (e.right - e.left) * 0.5; }

const char* textOr(const char* text) { return text ? text : ""; }

}  // namespace

bool doLinesOverlapVertically(double top1, double bottom1, double top2, double bottom2) {
    double lo2 = std::min(top2, bottom2), hi2 = std::max(top2, bottom2);
    double lo1 = std::min(top1, bottom1), hi1 = std::max(top1, bottom1);
    return within(top1, lo2, hi2) || within(bottom1, lo2, hi2) || within(top2, lo1, hi1) ||
           within(bottom2, lo1, hi1);
}

bool areRectanglesOverlapping(double left1, double right1, double top1, double bottom1,
                              double left2, double right2, double top2, double bottom2) {
    return right2 > left1 && right1 > left2 && bottom2 > top1 && bottom1 > top2;
}

clsImageMatrix::~clsImageMatrix() { releaseCells(); }

void clsImageMatrix::releaseCells() {
    cells_.clear();
    cells_.shrink_to_fit();
    columnCount_ = 0;
    rowCount_ = 0;
    cellWidth_ = 0;
    cellHeight_ = 0;
    madeElements_.clear();
}

int clsImageMatrix::initialize(clsDocIdentifier* document, int page) {
    uninitialize();
    if (!document || !document->getPage(page)) return 22;

    double width = 0, height = 0, avgWidth = 0, avgHeight = 0;
    document->getPageSize(page, width, height);
    document->getAverageSize(page, avgWidth, avgHeight);
    if (!std::isfinite(avgWidth) || !std::isfinite(avgHeight) || avgWidth <= 0 || avgHeight <= 0)
        return 22;

    double columns = std::trunc(width / avgWidth);
    double rows = std::trunc(height / avgHeight);
    if (!(columns >= 0 && columns < kMaxCells && rows >= 0 && rows < kMaxCells)) return 22;
    int64_t columnCount = static_cast<int64_t>(columns) + 1;
    int64_t rowCount = static_cast<int64_t>(rows) + 1;
    if (columnCount * rowCount > kMaxCells) return 22;

    // Boxes far larger than the average (possible when other boxes have
    // negative sizes) would each fill most of the grid.
    int64_t registrations = 0;
    for (const clsTextDetails* e : document->getPage(page)->elements) {
        int r0 = 0, r1 = -1, c0 = 0, c1 = -1;
        if (!e || !indexWindow(e->top, e->bottom, avgHeight, static_cast<int>(rowCount), r0, r1) ||
            !indexWindow(e->left, e->right, avgWidth, static_cast<int>(columnCount), c0, c1))
            continue;
        registrations += static_cast<int64_t>(r1 - r0 + 1) * (c1 - c0 + 1);
        if (registrations > kMaxRegistrations) return 22;
    }

    cellWidth_ = avgWidth;
    cellHeight_ = avgHeight;
    columnCount_ = static_cast<int>(columnCount);
    rowCount_ = static_cast<int>(rowCount);
    cells_.assign(rowCount_, std::vector<MatrixNode>(columnCount_));
    for (int r = 0; r < rowCount_; ++r) {
        for (int c = 0; c < columnCount_; ++c) {
            MatrixNode& cell = cells_[r][c];
            cell.top = r * avgHeight + 1;
            cell.bottom = (r * avgHeight + avgHeight) - 1;
            cell.left = c * avgWidth + 1;
            cell.right = (c * avgWidth + avgWidth) - 1;
        }
    }
    return fillMatrixWithData(document->getPage(page)->elements, avgWidth, avgHeight);
}

int clsImageMatrix::fillMatrixWithData(const std::vector<clsTextDetails*>& elements, double,
                                       double) {
    for (clsTextDetails* e : elements) {
        if (!e) continue;
        for (MatrixNode* cell : findMatrixNode(e)) {
            cell->texts.push_back(e);
            ++e->referenceCount;
        }
    }
    // Each cell's own indices follow from its position.
    for (int r = 0; r < rowCount_; ++r) {
        for (int c = 0; c < columnCount_; ++c) {
            MatrixNode& cell = cells_[r][c];
            if (!cell.texts.empty()) {
                cell.row = r;
                cell.column = c;
            }
        }
    }
    return 0;
}

void clsImageMatrix::uninitialize() {
    for (auto& row : cells_) {
        for (MatrixNode& cell : row) {
            for (clsTextDetails* e : cell.texts) {
                if (e->referenceCount >= 2) --e->referenceCount;
            }
        }
    }
    releaseCells();
}

const MatrixNode* clsImageMatrix::getNode(int row, int column) const {
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columnCount_) return nullptr;
    return &cells_[row][column];
}

std::vector<MatrixNode*> clsImageMatrix::findMatrixNode(const clsTextDetails* element) {
    std::vector<MatrixNode*> found;
    if (!element || rowCount_ == 0 || columnCount_ == 0) return found;
    int r0 = 0, r1 = -1, c0 = 0, c1 = -1;
    if (!indexWindow(element->top, element->bottom, cellHeight_, rowCount_, r0, r1)) return found;
    if (!indexWindow(element->left, element->right, cellWidth_, columnCount_, c0, c1)) return found;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            MatrixNode& cell = cells_[r][c];
            if (overlapsStrictly(cell, *element)) found.push_back(&cell);
        }
    }
    return found;
}

std::vector<MatrixNode*> clsImageMatrix::trimRow(std::vector<MatrixNode*> cells, int mode) {
    if (cells.empty() || (mode != 0 && mode != 1)) return cells;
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
    if (working.empty()) return nullptr;

    const int rowStep = dir == Direction::Down ? 1 : dir == Direction::Up ? -1 : 0;
    const int columnStep = dir == Direction::Right ? 1 : dir == Direction::Left ? -1 : 0;

    auto qualifies = [&](const clsTextDetails& t) {
        if (equalsNoCase(t.text, e.text)) return false;
        switch (dir) {
        case Direction::Down:
            return t.top > e.top && spansMeet(e.left, e.right, t.left, t.right);
        case Direction::Up: {
            if (!(t.top < e.top) || !spansMeet(e.left, e.right, t.left, t.right)) return false;
            if (percentage <= 0) return true;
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

    // Is the cell `steps` further in the direction from (row, column) inside the grid?
    auto target = [&](const MatrixNode* cell, int steps) -> MatrixNode* {
        int64_t r = static_cast<int64_t>(cell->row) + static_cast<int64_t>(rowStep) * steps;
        int64_t c = static_cast<int64_t>(cell->column) + static_cast<int64_t>(columnStep) * steps;
        if (r < 0 || r >= rowCount_ || c < 0 || c >= columnCount_) return nullptr;
        return &cells_[r][c];
    };
    auto directionInside = [&](const MatrixNode* cell, int steps) {
        if (rowStep != 0) {
            int64_t r = static_cast<int64_t>(cell->row) + static_cast<int64_t>(rowStep) * steps;
            return r >= 0 && r < rowCount_;
        }
        int64_t c = static_cast<int64_t>(cell->column) + static_cast<int64_t>(columnStep) * steps;
        return c >= 0 && c < columnCount_;
    };

    for (;;) {
        std::vector<clsTextDetails*> candidates;
        for (const MatrixNode* cell : working)
            for (clsTextDetails* t : cell->texts)
                if (qualifies(*t)) candidates.push_back(t);

        if (!candidates.empty()) {
            clsTextDetails* best = nullptr;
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
            if (dir == Direction::Right && best->bottom - best->top > best->right - best->left)
                return nullptr;
            return best;
        }

        // Widen the search in the direction of the move.
        std::vector<MatrixNode*> next;
        for (int steps = 1;; ++steps) {
            for (const MatrixNode* cell : working) {
                MatrixNode* t = target(cell, steps);
                if (!t) break;
                if (!t->texts.empty()) next.push_back(t);
            }
            if (!next.empty() || !continueFlag) break;
            if (!directionInside(working[0], steps + 1)) break;
        }
        if (next.empty()) return nullptr;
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
    if (equalsNoCase(value, element->text)) return MoveDown(element, percentage, continueFlag);

    clsTextDetails* chosen = move(Direction::Down, Choice::Centre, element, percentage,
                                  continueFlag);
    if (!chosen || !equalsNoCase(textOr(rule ? rule->STYPE : nullptr), "TEXT")) return chosen;

    // Word mode: narrow the chosen line to the word nearest the key.
    std::string_view found = textOr(element_found_text(rule));
    std::string_view key = found.empty() ? value : found;
    size_t position = element->text.find(key);
    if (position == std::string::npos) return chosen;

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
        double left = static_cast<double>(text.find(word)) * unit + element->left;
        double right = left + static_cast<double>(word.size()) * unit;
        out.push_back(std::make_unique<clsTextDetails>(word.c_str(), left, element->top, right,
                                                       element->bottom, "", ""));
    }
    return out;
}

}  // namespace veltrio
