// The collision phase of a step. Pairs of objects that answer a collision
// event with each other are listed; for each pair the instances of the
// first object meet those of the second, in the order of the objects'
// instance lists, and every meeting runs both collision events, with solid
// instances moved back around them.
//
// Finding who meets whom is helped by a uniform grid over the boxes of each
// object's instances. The grid only narrows the candidates: they are visited
// in list order and tested exactly as the plain search tests them, and the
// grid is checked after every event (box changes, list changes) and rebuilt
// when anything it relies on moved, so both searches give the same events in
// the same order.
#include <algorithm>
#include <utility>
#include <vector>

#include "Collision.h"
#include "Event_Class.h"
#include "Event_Main.h"
#include "Object_Class.h"
#include "Room_Run.h"
#include "runner/Run_Main.h"

namespace zr {

namespace {

#ifdef ZR_BRUTE_COLLISIONS
bool g_brute = true;
#else
bool g_brute = false;
#endif

bool Pending() { return RoomRequest != kRequestNone; }

// ---- pairs of objects ------------------------------------------------------------

std::vector<std::pair<int32_t, int32_t>> g_pairs;

// Every (i, j), i <= j, where object i answers a collision with j or j with
// i; events inherited from a parent count, and an event for an ancestor of
// the other object applies to that object's descendants.
void BuildPairs() {
  g_pairs.clear();
  const int32_t n = ObjectCount();
  for (int32_t i = 0; i < n; ++i) {
    const CObject* oi = GetObject(i);
    if (!oi) continue;
    for (const RResolvedEvent& e : oi->o_resolved[size_t(kEvCollision)]) {
      const int32_t j = e.number;
      if (!e.event || j < 0 || j >= n || !GetObject(j)) continue;
      // The objects an event "with j" applies to: j and its descendants.
      for (int32_t k = 0; k < n; ++k) {
        const CObject* o = GetObject(k);
        if (o && (k == j || o->IsDecendentOf(j))) g_pairs.emplace_back(std::min(i, k), std::max(i, k));
      }
    }
  }
  std::sort(g_pairs.begin(), g_pairs.end());
  g_pairs.erase(std::unique(g_pairs.begin(), g_pairs.end()), g_pairs.end());
}

// ---- the grid of one object's instances --------------------------------------------

constexpr int64_t kFar = int64_t(1) << 40;
constexpr int64_t kMaxSpan = 16;  // cells an instance may cover before it is kept aside

int64_t Clamp(int64_t v) { return std::clamp(v, -kFar, kFar); }

// Counts the meetings (each runs events, which can change anything).
uint64_t g_event_gen = 1;

struct Grid {
  bool built = false;
  uint64_t built_gen = 0;  // the count of meetings when built
  std::vector<CInstance*> snapshot;  // the list when built
  std::vector<RBox> boxes;           // their boxes when built
  int64_t x0 = 0, y0 = 0;
  int shift = 5;
  int64_t cols = 1, rows = 1;
  std::vector<int32_t> start;    // cols * rows + 1 offsets into cells
  std::vector<int32_t> cells;    // list positions by cell
  std::vector<int32_t> big;      // positions covering too many cells
  std::vector<int32_t> extra;    // positions whose box changed since built
  std::vector<int32_t> fill;

  void CellRange(const RBox& b, int64_t& cx0, int64_t& cy0, int64_t& cx1, int64_t& cy1) const {
    cx0 = std::clamp((Clamp(b.left) - x0) >> shift, int64_t(0), cols - 1);
    cx1 = std::clamp((Clamp(b.right) - x0) >> shift, int64_t(0), cols - 1);
    cy0 = std::clamp((Clamp(b.top) - y0) >> shift, int64_t(0), rows - 1);
    cy1 = std::clamp((Clamp(b.bottom) - y0) >> shift, int64_t(0), rows - 1);
  }

  void Build(const std::vector<CInstance*>& l) {
    built = true;
    built_gen = g_event_gen;
    snapshot.assign(l.begin(), l.end());
    big.clear();
    extra.clear();
    const size_t n = snapshot.size();
    boxes.resize(n);
    int64_t minx = kFar, miny = kFar, maxx = -kFar, maxy = -kFar, sum = 0;
    for (size_t k = 0; k < n; ++k) {
      const RBox& b = boxes[k] = snapshot[k]->i_bbox;
      minx = std::min(minx, Clamp(b.left));
      miny = std::min(miny, Clamp(b.top));
      maxx = std::max(maxx, Clamp(b.right));
      maxy = std::max(maxy, Clamp(b.bottom));
      sum += std::min<int64_t>(Clamp(b.right) - Clamp(b.left) + Clamp(b.bottom) - Clamp(b.top) + 2, 4096);
    }
    if (n == 0) minx = miny = maxx = maxy = 0;
    // Cells about the size of an average box; no more cells than twice the
    // instances, so building stays linear.
    const int64_t avg = n ? sum / int64_t(2 * n) : 32;
    shift = 3;
    while ((int64_t(1) << shift) < avg && shift < 12) ++shift;
    const int64_t limit = std::max<int64_t>(64, 2 * int64_t(n));
    for (;;) {
      cols = ((maxx - minx) >> shift) + 1;
      rows = ((maxy - miny) >> shift) + 1;
      if ((cols <= limit && rows <= limit / cols) || shift >= 42) break;
      ++shift;
    }
    x0 = minx;
    y0 = miny;
    const size_t ncells = size_t(cols * rows);
    start.assign(ncells + 1, 0);
    for (size_t k = 0; k < n; ++k) {
      int64_t cx0, cy0, cx1, cy1;
      CellRange(boxes[k], cx0, cy0, cx1, cy1);
      if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxSpan) {
        big.push_back(int32_t(k));
        continue;
      }
      for (int64_t cy = cy0; cy <= cy1; ++cy)
        for (int64_t cx = cx0; cx <= cx1; ++cx) ++start[size_t(cy * cols + cx) + 1];
    }
    for (size_t c = 0; c < ncells; ++c) start[c + 1] += start[c];
    cells.resize(size_t(start[ncells]));
    fill.assign(start.begin(), start.end() - 1);
    size_t b = 0;
    for (size_t k = 0; k < n; ++k) {
      if (b < big.size() && big[b] == int32_t(k)) {
        ++b;
        continue;
      }
      int64_t cx0, cy0, cx1, cy1;
      CellRange(boxes[k], cx0, cy0, cx1, cy1);
      for (int64_t cy = cy0; cy <= cy1; ++cy)
        for (int64_t cx = cx0; cx <= cx1; ++cx) cells[size_t(fill[size_t(cy * cols + cx)]++)] = int32_t(k);
    }
  }

  // The positions in [from, to) whose box may overlap `b`, ascending. When
  // meetings ran events since the grid was built, instances may also have
  // changed places in the list (activation moves them to the end) with their
  // boxes unchanged: every instance meeting `b` then still has its old
  // position among the candidates of the whole list, so checking that those
  // hold the same instances tells whether the grid still holds; false when
  // it does not.
  bool Query(const RBox& b, int32_t from, int32_t to, const std::vector<CInstance*>& live,
             std::vector<int32_t>& out) const {
    const bool verify = built_gen != g_event_gen;
    Collect(b, verify ? 0 : from, to, out);
    if (!verify) return true;
    for (int32_t k : out)
      if (size_t(k) >= live.size() || live[size_t(k)] != snapshot[size_t(k)]) return false;
    out.erase(out.begin(), std::lower_bound(out.begin(), out.end(), from));
    return true;
  }

  void Collect(const RBox& b, int32_t from, int32_t to, std::vector<int32_t>& out) const {
    out.clear();
    int64_t cx0, cy0, cx1, cy1;
    CellRange(b, cx0, cy0, cx1, cy1);
    const bool outside = Clamp(b.right) < x0 || Clamp(b.bottom) < y0 || ((Clamp(b.left) - x0) >> shift) >= cols ||
                         ((Clamp(b.top) - y0) >> shift) >= rows;
    if (!outside) {
      if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) * 4 > cols * rows) {
        for (int32_t k = from; k < to; ++k) out.push_back(k);
        return;
      }
      for (int64_t cy = cy0; cy <= cy1; ++cy)
        for (int64_t cx = cx0; cx <= cx1; ++cx) {
          const size_t c = size_t(cy * cols + cx);
          for (int32_t e = start[c]; e < start[c + 1]; ++e) {
            const int32_t k = cells[size_t(e)];
            if (k < from || k >= to) continue;
            // Boxes other than the noted ones are as they were when built.
            const RBox& o = boxes[size_t(k)];
            if (o.left <= b.right && b.left <= o.right && o.top <= b.bottom && b.top <= o.bottom) out.push_back(k);
          }
        }
    }
    for (int32_t k : big)
      if (k >= from && k < to) out.push_back(k);
    for (int32_t k : extra)
      if (k >= from && k < to) out.push_back(k);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
};

std::vector<Grid> g_grids;
uint64_t g_known_changes = 0;  // BoxChanges() when the grids were last current
std::vector<int32_t> g_candidates;

void InvalidateGrids() {
  for (Grid& g : g_grids) g.built = false;
}

// Called after anything not done by the phase itself may have changed boxes.
void CheckBoxes() {
  if (BoxChanges() != g_known_changes) {
    InvalidateGrids();
    g_known_changes = BoxChanges();
  }
}

// The grid of object `obj` for its list `l`, rebuilt when boxes changed or
// the list grew or shrank.
Grid& GridFor(int32_t obj, const std::vector<CInstance*>& l) {
  if (g_grids.size() <= size_t(obj)) g_grids.resize(size_t(obj) + 1);
  Grid& g = g_grids[size_t(obj)];
  CheckBoxes();
  if (g.built && g.snapshot.size() != l.size()) g.built = false;
  if (!g.built) g.Build(l);
  return g;
}

// The candidates of object b's list `l` for instance p from position `from`.
void Candidates(int32_t b, const std::vector<CInstance*>& l, const CInstance* p, int32_t from, int32_t to) {
  Grid& g = GridFor(b, l);
  if (!g.Query(p->i_bbox, from, to, l, g_candidates)) {
    g.Build(l);
    g.Query(p->i_bbox, from, to, l, g_candidates);
  }
}

// Activating or deactivating instances changes who is in the lists without
// changing boxes: the grids are dropped when the deactivated ones differ.
std::vector<CInstance*> g_deactivated;
void CheckDeactivated(const CLiveRoom* room) {
  if (room->r_instance_deact != g_deactivated) {
    InvalidateGrids();
    g_deactivated.assign(room->r_instance_deact.begin(), room->r_instance_deact.end());
  }
}

// The phase moved instance `inst` (at `pos` in the list of its object).
void NoteMoved(CInstance* inst, int32_t pos) {
  const int32_t obj = inst->i_objectindex;
  if (obj >= 0 && size_t(obj) < g_grids.size()) {
    Grid& g = g_grids[size_t(obj)];
    if (g.built && size_t(pos) < g.snapshot.size() && g.snapshot[size_t(pos)] == inst) {
      g.extra.push_back(pos);
      if (g.extra.size() > g.snapshot.size() / 8 + 16) g.built = false;
    } else {
      g.built = false;
    }
  }
}

// ---- one meeting -------------------------------------------------------------------

void MoveBack(CInstance* i) {
  i->SetPosition(i->i_xprevious, i->i_yprevious);
  i->i_pathposition = i->i_pathpositionprevious;
}

// Game code ran: anything may have changed.
void AfterEvents() {
  ++g_event_gen;
  if (g_brute) return;
  CheckBoxes();
  if (CurrentRoom()) CheckDeactivated(CurrentRoom());
}

// The events of p meeting q, with the solid handling around them. `pp` and
// `qp` are their list positions (for the grid's notes).
void Meet(CInstance* p, int32_t pp, CInstance* q, int32_t qp) {
  const bool brute = g_brute;
  if (!brute) CheckBoxes();
  if (p->i_solid || q->i_solid) {
    MoveBack(p);
    MoveBack(q);
    if (!brute) {
      NoteMoved(p, pp);
      NoteMoved(q, qp);
      g_known_changes = BoxChanges();
    }
  }
  Perform(p, q, kEvCollision, q->i_objectindex);
  Perform(q, p, kEvCollision, p->i_objectindex);
  AfterEvents();
  if (p->i_solid || q->i_solid) {
    if (StepHooks().adapt_path) {
      // Following a path moves them and may run the end of path event.
      StepHooks().adapt_path(p);
      StepHooks().adapt_path(q);
      AfterEvents();
    }
    p->SetPosition(p->i_x + p->i_hspeed, p->i_y + p->i_vspeed);
    q->SetPosition(q->i_x + q->i_hspeed, q->i_y + q->i_vspeed);
    if (Collision_Instance(p, q, true)) {
      MoveBack(p);
      MoveBack(q);
    }
    if (!brute) {
      NoteMoved(p, pp);
      NoteMoved(q, qp);
      g_known_changes = BoxChanges();
    }
  }
}

// Calls fn(p, i) for each living instance p of object a, i its position in
// the object's list, which is read anew for every position (events may change
// it); fn returns false to stop.
template <class Fn>
void ForEachOfObject(CLiveRoom* room, int32_t a, Fn&& fn) {
  const std::vector<CInstance*>* la = room->ObjectList(a);
  if (!la) return;
  const size_t na = la->size();
  for (size_t i = 0; i < na; ++i) {
    la = room->ObjectList(a);
    if (!la || i >= la->size()) break;
    CInstance* p = (*la)[i];
    if (!p->i_marked && !fn(p, i)) return;
  }
}

void PairBrute(CLiveRoom* room, int32_t a, int32_t b) {
  ForEachOfObject(room, a, [&](CInstance* p, size_t i) {
    const std::vector<CInstance*>* lb = room->ObjectList(b);
    if (!lb) return true;
    const size_t nb = lb->size();
    for (size_t k = a == b ? i : 0; k < nb; ++k) {
      lb = room->ObjectList(b);
      if (!lb || k >= lb->size()) break;
      CInstance* q = (*lb)[k];
      if (q->i_marked || !Collision_Instance(p, q, true)) continue;
      Meet(p, int32_t(i), q, int32_t(k));
      if (Pending()) return false;
    }
    return true;
  });
}

void PairGrid(CLiveRoom* room, int32_t a, int32_t b) {
  ForEachOfObject(room, a, [&](CInstance* p, size_t i) {
    const std::vector<CInstance*>* lb = room->ObjectList(b);
    if (!lb || lb->empty()) return true;
    const int32_t nb = int32_t(lb->size());
    int32_t from = a == b ? int32_t(i) : 0;
    if (from >= nb) return true;
    Candidates(b, *lb, p, from, nb);
    for (size_t c = 0; c < g_candidates.size(); ++c) {
      const int32_t k = g_candidates[c];
      lb = room->ObjectList(b);
      if (!lb || size_t(k) >= lb->size()) break;
      CInstance* q = (*lb)[size_t(k)];
      if (q->i_marked || !Collision_Instance(p, q, true)) continue;
      Meet(p, int32_t(i), q, k);
      if (Pending()) return false;
      // The events may have moved anything: ask the grid again for the
      // positions after this one.
      lb = room->ObjectList(b);
      if (!lb) break;
      Candidates(b, *lb, p, k + 1, nb);
      c = size_t(-1);
    }
    return true;
  });
}

}  // namespace

void SetBruteCollisions(bool brute) { g_brute = brute; }
bool BruteCollisions() { return g_brute; }

void StepCollisions() {
  CLiveRoom* room = CurrentRoom();
  if (!room || Pending()) return;
  BuildPairs();
  InvalidateGrids();
  g_known_changes = BoxChanges();
  g_deactivated.assign(room->r_instance_deact.begin(), room->r_instance_deact.end());
  for (size_t n = 0; n < g_pairs.size(); ++n) {
    const auto [a, b] = g_pairs[n];
    if (g_brute) PairBrute(room, a, b);
    else PairGrid(room, a, b);
    if (Pending() || CurrentRoom() != room) return;
  }
}

}  // namespace zr
