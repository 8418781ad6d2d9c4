/*
 * Keeps the route grids and their table. A grid holds one integer per cell, column by column: 0 is
 * free and kForbidden is forbidden. FindPath also writes positive labels, counting cells in steps
 * from the start (the start itself is 1), and sets every positive label back to 0 before it
 * returns. SetCell, SetRectangle and ForbidBox mark cells; the last two first clip the rectangle
 * through CellRange. Grids sit in a function-local vector of owned pointers. CreateGrid checks the
 * layout with CheckLayout before it allocates, and it fills the first empty slot.
 */
#include "Motion_Grid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "Path_Class.h"
#include "runner/Game_Tables.h"

namespace zr {

// Every cell starts at 0 (free). The cell count is multiplied in size_t, and CheckLayout keeps
// that product within kMaxGridCells.
CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh)
    : i_left(left),
      i_top(top),
      i_cellw(cellw),
      i_cellh(cellh),
      i_hcells(hcells),
      i_vcells(vcells),
      i_cells(size_t(hcells) * size_t(vcells), 0) {}

std::string CGrid::CheckLayout(int64_t left, int64_t top, int64_t hcells, int64_t vcells, int64_t cellw,
                               int64_t cellh) {
  // Zero cells is accepted, which gives an empty grid on which every search fails.
  if (cellw <= 0 || cellh <= 0) return "Cannot create a grid with cells of size zero or less.";
  if (hcells < 0 || vcells < 0) return "Cannot create a grid with a negative number of cells.";
  // Each side is checked alone first, so the product is at most 2^44 and cannot overflow. For
  // example, 2048 by 4096 cells is 8388608, over the limit of 4194304, and is refused.
  if (hcells > kMaxGridCells || vcells > kMaxGridCells || hcells * vcells > kMaxGridCells)
    return "Cannot create a grid that large.";
  // Every cell edge must be a 32-bit room coordinate.
  auto fits = [](int64_t origin, int64_t cells, int64_t size) {
    // Computed in double so that a large origin plus cells times size cannot overflow. For
    // example, left 2147483000 with 10 cells of 100 ends at 2147484000, past INT32_MAX, and is
    // refused.
    const double end = double(origin) + double(cells) * double(size);
    return origin >= INT32_MIN && origin <= INT32_MAX && size <= INT32_MAX && end <= double(INT32_MAX);
  };
  if (!fits(left, hcells, cellw) || !fits(top, vcells, cellh)) return "Cannot create a grid that large.";
  return {};
}

// This also wipes any labels a search left behind, though FindPath clears its own.
void CGrid::ClearAll() { std::fill(i_cells.begin(), i_cells.end(), 0); }

void CGrid::SetCell(int64_t i, int64_t j, int32_t value) {
  // The indices are still 64-bit when Inside checks them, so a huge index cannot wrap into range
  // when it is narrowed.
  if (Inside(i, j)) Cell(int32_t(i), int32_t(j)) = value;
}

// The area is half-open. With left 0 and 10 cells of 32, x = 319.9 is inside and x = 320 is
// outside.
bool CGrid::InArea(double x, double y) const {
  return x >= i_left && x < double(i_left) + double(i_hcells) * i_cellw && y >= i_top &&
         y < double(i_top) + double(i_vcells) * i_cellh;
}

bool CGrid::CellRange(double x1, double y1, double x2, double y2, int32_t& i1, int32_t& j1, int32_t& i2,
                      int32_t& j2) const {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Floor, not truncation: a rectangle left of or above the grid must not
  // reach into its first column or row.
  auto cell = [](double v, int32_t origin, int32_t size) { return std::floor((v - origin) / size); };
  const double a = cell(x1, i_left, i_cellw), b = cell(x2, i_left, i_cellw);
  const double c = cell(y1, i_top, i_cellh), d = cell(y2, i_top, i_cellh);
  // With left 0, 10 cells of 32: x from -40 to -1 gives columns -2 to -1 and misses. x from -5 to
  // 40 gives -1 to 1 and is clipped to 0 to 1.
  if (!(b >= 0 && a < i_hcells && d >= 0 && c < i_vcells)) return false;  // NaN misses too
  i1 = int32_t(std::max(a, 0.0));
  i2 = int32_t(std::min(b, double(i_hcells - 1)));
  j1 = int32_t(std::max(c, 0.0));
  j2 = int32_t(std::min(d, double(i_vcells - 1)));
  return true;
}

void CGrid::SetRectangle(double x1, double y1, double x2, double y2, int32_t value) {
  int32_t i1, j1, i2, j2;
  if (!CellRange(x1, y1, x2, y2, i1, j1, i2, j2)) return;
  // Both ends are inclusive, so a rectangle inside a single cell still sets that cell.
  for (int32_t i = i1; i <= i2; ++i)
    for (int32_t j = j1; j <= j2; ++j) Cell(i, j) = value;
}

void CGrid::ForbidBox(double left, double top, double right, double bottom,
                      const std::function<bool(int32_t, int32_t, int32_t, int32_t)>& precise) {
  int32_t i1, j1, i2, j2;
  if (!CellRange(left, top, right, bottom, i1, j1, i2, j2)) return;
  for (int32_t i = i1; i <= i2; ++i) {
    for (int32_t j = j1; j <= j2; ++j) {
      int32_t& c = Cell(i, j);
      // Without a test, every covered cell is forbidden, whatever it held.
      if (!precise) {
        c = kForbidden;
      } else if (c == 0) {
        // The cell is passed in inclusive pixels. With left 0 and cells 32 wide, column 2 covers
        // 64 to 95.
        const int32_t l = i_left + i * i_cellw, t = i_top + j * i_cellh;
        if (precise(l, t, l + i_cellw - 1, t + i_cellh - 1)) c = kForbidden;
      }
    }
  }
}

void CGrid::ForEachCell(const std::function<void(int32_t, int32_t, int32_t, int32_t, bool)>& f) const {
  for (int32_t i = 0; i < i_hcells; ++i)
    for (int32_t j = 0; j < i_vcells; ++j) {
      const int32_t l = i_left + i * i_cellw, t = i_top + j * i_cellh;
      // Right and bottom here are exclusive (l + cellw), unlike the inclusive pixels ForbidBox
      // hands to its test.
      f(l, t, l + i_cellw, t + i_cellh, Cell(i, j) == kForbidden);
    }
}

bool CGrid::FindPath(CPath& path, double xs, double ys, double xg, double yg, bool diagonal) {
  // Checked before any cell is labelled, so a refused search leaves the grid untouched.
  if (!InArea(xs, ys) || !InArea(xg, yg)) return false;
  // Inside the area the offsets are not negative, so truncation is the floor.
  const int32_t si = int32_t((xs - i_left) / i_cellw), sj = int32_t((ys - i_top) / i_cellh);
  const int32_t gi = int32_t((xg - i_left) / i_cellw), gj = int32_t((yg - i_top) / i_cellh);
  if (Cell(si, sj) == kForbidden || Cell(gi, gj) == kForbidden) return false;

  // Unvisited cells are 0, visited ones are positive and forbidden ones are -1. Testing for 0
  // therefore puts each cell in the queue at most once.
  auto free = [this](int32_t i, int32_t j) { return Inside(i, j) && Cell(i, j) == 0; };
  // The queue is never popped; head advances instead. It can grow to the number of cells.
  std::vector<int32_t> queue;  // cell numbers i * vcells + j; `head` is the front
  size_t head = 0;
  // The start is labelled 1, not 0, so that it no longer counts as free; a cell's distance from
  // the start is its label minus 1.
  Cell(si, sj) = 1;
  queue.push_back(si * i_vcells + sj);
  bool found = false;
  while (head < queue.size()) {
    // With 5 cells per column, number 12 decodes to i = 2, j = 2.
    const int32_t i = queue[head] / i_vcells, j = queue[head] % i_vcells;
    ++head;
    // The goal is tested when it is taken from the queue. Breadth-first order means it then
    // carries its smallest label.
    if (i == gi && j == gj) {
      found = true;
      break;
    }
    const int32_t v = Cell(i, j);
    // All eight tests run before any neighbour is labelled. A diagonal is therefore taken only
    // when both orthogonal cells beside it were unlabelled and free at this point.
    const bool l = free(i - 1, j), r = free(i + 1, j), u = free(i, j - 1), d = free(i, j + 1);
    const bool dl = free(i - 1, j + 1), ul = free(i - 1, j - 1), dr = free(i + 1, j + 1), ur = free(i + 1, j - 1);
    auto visit = [&](int32_t a, int32_t b) {
      Cell(a, b) = v + 1;
      queue.push_back(a * i_vcells + b);
    };
    if (l) visit(i - 1, j);
    if (r) visit(i + 1, j);
    if (u) visit(i, j - 1);
    if (d) visit(i, j + 1);
    if (diagonal) {
      if (dl && l && d) visit(i - 1, j + 1);
      if (ul && l && u) visit(i - 1, j - 1);
      if (dr && r && d) visit(i + 1, j + 1);
      if (ur && r && u) visit(i + 1, j - 1);
    }
  }

  if (found) {
    // The goal goes in first because the walk runs backwards; the list is reversed after it. Every
    // point gets speed 100.
    std::vector<RWayPoint> points{{xg, yg, 100}};
    int32_t i = gi, j = gj;
    // From the goal back to the start, each time to a neighbour one nearer.
    // The walk stops at the start cell, so a goal in the start cell gives just
    // the two end points.
    static constexpr int32_t kBack[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    while (i != si || j != sj) {
      // A cell with label n was reached from a cell with label n - 1, so looking for that value
      // leads back toward the start.
      const int32_t want = Cell(i, j) - 1;
      bool stepped = false;
      // The four orthogonal offsets come first in kBack and are preferred. Without diagonals, only
      // those four are tried.
      for (int k = 0; k < (diagonal ? 8 : 4) && !stepped; ++k) {
        const int32_t a = i + kBack[k][0], b = j + kBack[k][1];
        if (Inside(a, b) && Cell(a, b) == want) {
          i = a;
          j = b;
          stepped = true;
        }
      }
      if (!stepped) break;  // cannot happen: every reached cell has such a neighbour
      // The start cell's centre is skipped because the exact start point is added after the loop.
      // Centres use integer halves: column 3 of cells 32 wide from left 0 gives 3 * 32 + 0 + 16 =
      // 112, and a width of 5 adds 2.
      if (i != si || j != sj)
        points.push_back({double(int64_t(i) * i_cellw + i_left + i_cellw / 2),
                          double(int64_t(j) * i_cellh + i_top + i_cellh / 2), 100});
    }
    points.push_back({xs, ys, 100});
    std::reverse(points.begin(), points.end());
    // The path's kind and closed flag are set and its points replaced, and this happens only when
    // a route was found.
    path.SetKind(0);
    path.SetClosed(false);
    path.SetPoints(std::move(points));
  }

  // Runs on success and on failure alike. Forbidden cells stay -1 and every label returns to 0,
  // ready for the next search.
  for (int32_t& c : i_cells)
    if (c > 0) c = 0;
  return found;
}

// ---- The table ----------------------------------------------------------------------

namespace {
// A function-local static, built on first use.
std::vector<std::unique_ptr<CGrid>>& Grids() {
  static std::vector<std::unique_ptr<CGrid>> grids;
  return grids;
}

}  // namespace

int32_t CreateGrid(int64_t left, int64_t top, int64_t hcells, int64_t vcells, int64_t cellw, int64_t cellh,
                   std::string& error) {
  // The layout is checked before the int32 casts below, so those casts are exact.
  error = CGrid::CheckLayout(left, top, hcells, vcells, cellw, cellh);
  if (!error.empty()) return -1;
  std::unique_ptr<CGrid> g;
  try {
    g = std::make_unique<CGrid>(int32_t(left), int32_t(top), int32_t(hcells), int32_t(vcells), int32_t(cellw),
                                int32_t(cellh));
  } catch (const std::bad_alloc&) {
    // A failed allocation is reported with the same message as an oversized layout.
    error = "Cannot create a grid that large.";
    return -1;
  }
  auto& grids = Grids();
  // Reuses the first empty slot: with grids 0, 1 and 2 where 1 was destroyed, the next grid gets
  // id 1.
  for (size_t i = 0; i < grids.size(); ++i) {
    if (!grids[i]) {
      grids[i] = std::move(g);
      return int32_t(i);
    }
  }
  grids.push_back(std::move(g));
  return int32_t(grids.size() - 1);
}

CGrid* GetGrid(int64_t id) {
  auto& grids = Grids();
  // Negative, out-of-range or destroyed ids all give null.
  return id >= 0 && id < int64_t(grids.size()) ? grids[size_t(id)].get() : nullptr;
}

void DestroyGrid(int64_t id) {
  // The slot stays in place but empty, so the other grids keep their ids and CreateGrid can reuse
  // this one.
  if (GetGrid(id)) Grids()[size_t(id)].reset();
}

// Drops every grid and every slot, so ids start again from 0.
void ClearGrids() { Grids().clear(); }
// Registers ClearGrids in the game tables under "grids" at the ResetStage::Values stage.
const GameTable kGridsTable("grids", ResetStage::Values, ClearGrids);

}  // namespace zr
