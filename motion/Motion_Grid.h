// Grids for route finding: cells that are free or forbidden, marked from
// cells, rectangles or instance boxes, and a breadth-first route search whose
// result is written into a path. Grids live in a table addressed by index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zr {

class CPath;

class CGrid {
 public:
  static constexpr int32_t kForbidden = -1;

  // An empty grid of the given layout. Call only with a layout that
  // CheckLayout accepts.
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh);

  // "" when a grid of that layout can be made, else the message to report.
  static std::string CheckLayout(int64_t left, int64_t top, int64_t hcells, int64_t vcells, int64_t cellw,
                                 int64_t cellh);

  bool Inside(int64_t i, int64_t j) const { return i >= 0 && j >= 0 && i < i_hcells && j < i_vcells; }
  int32_t& Cell(int32_t i, int32_t j) { return i_cells[size_t(i) * size_t(i_vcells) + size_t(j)]; }
  int32_t Cell(int32_t i, int32_t j) const { return i_cells[size_t(i) * size_t(i_vcells) + size_t(j)]; }

  void ClearAll();
  // Sets one cell (0 free, -1 forbidden); cells outside are ignored.
  void SetCell(int64_t i, int64_t j, int32_t value);
  // Sets every cell that the room rectangle touches (corners in any order).
  void SetRectangle(double x1, double y1, double x2, double y2, int32_t value);
  // Forbids the cells that a bounding box (inclusive pixels) covers. With
  // `precise`, a cell is forbidden only when it is still free and
  // precise(cell left, cell top, cell right - 1, cell bottom - 1) holds.
  void ForbidBox(double left, double top, double right, double bottom,
                 const std::function<bool(int32_t, int32_t, int32_t, int32_t)>& precise = nullptr);
  // Calls f(left, top, right, bottom, forbidden) for every cell, column by column.
  void ForEachCell(const std::function<void(int32_t, int32_t, int32_t, int32_t, bool)>& f) const;

  // The shortest cell route from start to goal written into `path` (straight,
  // open: the start, the centres of the cells between, the goal). False,
  // leaving the path alone, when either end is outside the grid or forbidden
  // or no route exists.
  bool FindPath(CPath& path, double xstart, double ystart, double xgoal, double ygoal, bool diagonal);

  int32_t i_left, i_top;
  int32_t i_cellw, i_cellh;
  int32_t i_hcells, i_vcells;
  std::vector<int32_t> i_cells;  // column-major: cell (i, j) at i * i_vcells + j

 private:
  bool InArea(double x, double y) const;
  // The cell range of a rectangle, clipped to the grid; false when it misses the grid.
  bool CellRange(double x1, double y1, double x2, double y2, int32_t& i1, int32_t& j1, int32_t& i2,
                 int32_t& j2) const;
};

// The largest number of cells a grid may have, as for the ds_ grids: the
// cells (4 bytes each) and the queue of a path search stay within a few
// tens of MB.
inline constexpr int64_t kMaxGridCells = int64_t(1) << 22;

// ---- The grid table ----------------------------------------------------------------

// Makes a grid in the first empty slot (or a new one); its index, or -1 with
// `error` set when the layout is refused.
int32_t CreateGrid(int64_t left, int64_t top, int64_t hcells, int64_t vcells, int64_t cellw, int64_t cellh,
                   std::string& error);
CGrid* GetGrid(int64_t id);
void DestroyGrid(int64_t id);
void ClearGrids();

}  // namespace zr
