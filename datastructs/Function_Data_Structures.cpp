// The ds_ builtin functions over the containers of Support_Data_Structures.
#include "Function_Data_Structures.h"

#include <new>

#include "Support_Data_Structures.h"
#include "code/Function_Guard.h"
#include "code/Variable_Class.h"

namespace zr {

namespace {

constexpr const char* kNoStructure = "Data structure with index does not exist.";
constexpr const char* kBadText = "Error reading data structure from text.";

using TBody = TGuardedBody;

constexpr char kFamily[] = "a data structure function";
template <TBody F>
constexpr TRoutine Guarded = GuardedRoutine<F, kFamily>;

int64_t Int(const RValue& v) { return RoundToInt64(RealOf(v)); }

template <typename T>
T* Get(CDSTable<T>& table, const RValue& handle) {
  T* p = table.Get(Int(handle));
  if (!p) ReportFunctionError(kNoStructure);
  return p;
}

void ReadResult(DsReadResult res) {
  if (res == DsReadResult::Malformed) ReportFunctionError(kBadText);
}

void SetBool(RValue& r, bool b) { SetReal(r, b ? 1.0 : 0.0); }

#define ROUTINE(fn) void fn([[maybe_unused]] int argc, [[maybe_unused]] RValue& r, [[maybe_unused]] RValue* a)

// ---- General -------------------------------------------------------------------------

ROUTINE(SetPrecision) { SetDsPrecision(RealOf(a[0])); }

// ---- The functions every container has ---------------------------------------------------

template <typename T, CDSTable<T>& (*Table)()>
struct Common {
  static ROUTINE(Create) { SetReal(r, Table().Create()); }
  static ROUTINE(Destroy) {
    if (Get(Table(), a[0])) Table().Destroy(Int(a[0]));
  }
  static ROUTINE(Clear) {
    if (T* t = Get(Table(), a[0])) t->Clear();
  }
  static ROUTINE(Copy) {
    T* dst = Get(Table(), a[0]);
    if (!dst) return;
    T* src = Get(Table(), a[1]);
    if (src && src != dst) *dst = *src;
  }
  static ROUTINE(Size) {
    if (T* t = Get(Table(), a[0])) SetReal(r, t->Size());
  }
  static ROUTINE(Empty) {
    if (T* t = Get(Table(), a[0])) SetBool(r, t->Size() == 0);
  }
  static ROUTINE(Write) {
    if (T* t = Get(Table(), a[0])) SetString(r, t->WriteToString());
  }
  static ROUTINE(Read) {
    if (T* t = Get(Table(), a[0])) ReadResult(t->ReadFromString(TextOf(a[1])));
  }
};

using Stack = Common<CDS_Stack, DsStacks>;
using Queue = Common<CDS_Queue, DsQueues>;
using List = Common<CDS_List, DsLists>;
using Map = Common<CDS_Map, DsMaps>;
using Priority = Common<CDS_Priority, DsPriorities>;

// ---- Stack ---------------------------------------------------------------------------------

ROUTINE(StackPush) {
  if (CDS_Stack* s = Get(DsStacks(), a[0])) s->Push(a[1]);
}
ROUTINE(StackPop) {
  if (CDS_Stack* s = Get(DsStacks(), a[0])) s->Pop(r);
}
ROUTINE(StackTop) {
  if (CDS_Stack* s = Get(DsStacks(), a[0])) s->Top(r);
}

// ---- Queue ---------------------------------------------------------------------------------

ROUTINE(QueueEnqueue) {
  if (CDS_Queue* q = Get(DsQueues(), a[0])) q->Enqueue(a[1]);
}
ROUTINE(QueueDequeue) {
  if (CDS_Queue* q = Get(DsQueues(), a[0])) q->Dequeue(r);
}
ROUTINE(QueueHead) {
  if (CDS_Queue* q = Get(DsQueues(), a[0])) q->Head(r);
}
ROUTINE(QueueTail) {
  if (CDS_Queue* q = Get(DsQueues(), a[0])) q->Tail(r);
}

// ---- List ----------------------------------------------------------------------------------

ROUTINE(ListAdd) {
  if (CDS_List* l = Get(DsLists(), a[0])) l->Add(a[1]);
}
ROUTINE(ListInsert) {
  if (CDS_List* l = Get(DsLists(), a[0])) l->Insert(Int(a[1]), a[2]);
}
ROUTINE(ListReplace) {
  if (CDS_List* l = Get(DsLists(), a[0])) l->Replace(Int(a[1]), a[2]);
}
ROUTINE(ListDelete) {
  if (CDS_List* l = Get(DsLists(), a[0])) l->Delete(Int(a[1]));
}
ROUTINE(ListFindIndex) {
  if (CDS_List* l = Get(DsLists(), a[0])) SetReal(r, l->FindIndex(a[1]));
}
ROUTINE(ListFindValue) {
  if (CDS_List* l = Get(DsLists(), a[0])) {
    const int64_t pos = Int(a[1]);
    if (pos >= 0 && pos < l->Size()) r = l->i_val[size_t(pos)];
  }
}
ROUTINE(ListSort) {
  if (CDS_List* l = Get(DsLists(), a[0])) l->Sort(IsTrue(a[1]));
}
ROUTINE(ListShuffle) {
  if (CDS_List* l = Get(DsLists(), a[0])) l->Shuffle();
}

// ---- Map -----------------------------------------------------------------------------------

ROUTINE(MapAdd) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) m->Add(a[1], a[2]);
}
ROUTINE(MapReplace) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) {
    const int32_t p = m->Find(a[1]);
    if (p >= 0) m->i_val[size_t(p)] = StoredValue(a[2]);
  }
}
ROUTINE(MapDelete) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) m->Delete(a[1]);
}
ROUTINE(MapExists) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) SetBool(r, m->Find(a[1]) >= 0);
}
ROUTINE(MapFindValue) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) {
    const int32_t p = m->Find(a[1]);
    if (p >= 0) r = m->i_val[size_t(p)];
  }
}
ROUTINE(MapFindPrevious) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) {
    const int32_t p = m->FirstNotLess(a[1]) - 1;
    if (p >= 0) r = m->i_key[size_t(p)];
  }
}
ROUTINE(MapFindNext) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) {
    const int32_t p = m->LastNotGreater(a[1]) + 1;
    if (p < m->Size()) r = m->i_key[size_t(p)];
  }
}
ROUTINE(MapFindFirst) {
  if (CDS_Map* m = Get(DsMaps(), a[0]))
    if (m->Size() > 0) r = m->i_key.front();
}
ROUTINE(MapFindLast) {
  if (CDS_Map* m = Get(DsMaps(), a[0]))
    if (m->Size() > 0) r = m->i_key.back();
}

// ---- Priority queue ------------------------------------------------------------------------

ROUTINE(PriorityAdd) {
  if (CDS_Priority* p = Get(DsPriorities(), a[0])) p->Add(a[1], a[2]);
}
ROUTINE(PriorityChange) {
  if (CDS_Priority* p = Get(DsPriorities(), a[0])) {
    const int32_t i = p->FindValue(a[1]);
    if (i >= 0) p->i_priority[size_t(i)] = StoredValue(a[2]);
  }
}
ROUTINE(PriorityFindPriority) {
  if (CDS_Priority* p = Get(DsPriorities(), a[0])) {
    const int32_t i = p->FindValue(a[1]);
    if (i >= 0) r = p->i_priority[size_t(i)];
  }
}
ROUTINE(PriorityDeleteValue) {
  if (CDS_Priority* p = Get(DsPriorities(), a[0])) p->RemoveAt(p->FindValue(a[1]));
}
template <bool Max, bool Remove>
ROUTINE(PriorityExtreme) {
  if (CDS_Priority* p = Get(DsPriorities(), a[0])) {
    const int32_t i = Max ? p->FindMax() : p->FindMin();
    if (i < 0) return;
    r = p->i_val[size_t(i)];
    if (Remove) p->RemoveAt(i);
  }
}

// ---- Grid ----------------------------------------------------------------------------------

constexpr const char* kGridTooLarge = "Grid is too large.";

ROUTINE(GridCreate) {
  const int32_t id = DsGrids().Create();
  if (!DsGrids().Get(id)->Resize(Int(a[0]), Int(a[1]))) {
    DsGrids().Destroy(id);
    ReportFunctionError(kGridTooLarge);
    SetReal(r, -1.0);
    return;
  }
  SetReal(r, id);
}
ROUTINE(GridDestroy) {
  if (Get(DsGrids(), a[0])) DsGrids().Destroy(Int(a[0]));
}
ROUTINE(GridCopy) {
  CDS_Grid* dst = Get(DsGrids(), a[0]);
  if (!dst) return;
  CDS_Grid* src = Get(DsGrids(), a[1]);
  if (src && src != dst) *dst = *src;
}
ROUTINE(GridResize) {
  if (CDS_Grid* g = Get(DsGrids(), a[0]))
    if (!g->Resize(Int(a[1]), Int(a[2]))) ReportFunctionError(kGridTooLarge);
}
ROUTINE(GridWidth) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) SetReal(r, g->i_w);
}
ROUTINE(GridHeight) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) SetReal(r, g->i_h);
}
ROUTINE(GridClear) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) g->Fill(a[1]);
}
template <CDS_Grid::Op O>
ROUTINE(GridCell) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) g->ApplyCell(Int(a[1]), Int(a[2]), a[3], O);
}
template <CDS_Grid::Op O>
ROUTINE(GridRegion) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) g->ApplyRegion(Int(a[1]), Int(a[2]), Int(a[3]), Int(a[4]), a[5], O);
}
template <CDS_Grid::Op O>
ROUTINE(GridDisk) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) g->ApplyDisk(RealOf(a[1]), RealOf(a[2]), RealOf(a[3]), a[4], O);
}
template <CDS_Grid::Op O>
ROUTINE(GridGridRegion) {
  CDS_Grid* g = Get(DsGrids(), a[0]);
  if (!g) return;
  if (CDS_Grid* s = Get(DsGrids(), a[1]))
    g->ApplyGridRegion(*s, Int(a[2]), Int(a[3]), Int(a[4]), Int(a[5]), Int(a[6]), Int(a[7]), O);
}
ROUTINE(GridGet) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) {
    const int64_t x = Int(a[1]), y = Int(a[2]);
    if (g->Inside(x, y)) r = g->Cell(x, y);
  }
}
template <CDS_Grid::Stat S>
ROUTINE(GridStat) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) SetReal(r, g->Statistic(g->Region(Int(a[1]), Int(a[2]), Int(a[3]), Int(a[4])), S));
}
template <CDS_Grid::Stat S>
ROUTINE(GridDiskStat) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) SetReal(r, g->Statistic(g->Disk(RealOf(a[1]), RealOf(a[2]), RealOf(a[3])), S));
}
// What a value search gives: 0 exists, 1 x, 2 y.
template <int What>
void Found(RValue& r, const CDS_Grid& g, const CDS_Grid::Area& area, const RValue& v) {
  int64_t x = 0, y = 0;
  const bool found = g.FindValue(area, v, x, y);
  if (What == 0) SetBool(r, found);
  else if (found) SetReal(r, double(What == 1 ? x : y));
}
template <int What>
ROUTINE(GridValue) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) Found<What>(r, *g, g->Region(Int(a[1]), Int(a[2]), Int(a[3]), Int(a[4])), a[5]);
}
template <int What>
ROUTINE(GridValueDisk) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) Found<What>(r, *g, g->Disk(RealOf(a[1]), RealOf(a[2]), RealOf(a[3])), a[4]);
}
ROUTINE(GridShuffle) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) g->Shuffle();
}
ROUTINE(GridWrite) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) SetString(r, g->WriteToString());
}
ROUTINE(GridRead) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) ReadResult(g->ReadFromString(TextOf(a[1])));
}

#undef ROUTINE

struct Entry {
  const char* name;
  TRoutine routine;
};

using O = CDS_Grid::Op;
using S = CDS_Grid::Stat;

const Entry kEntries[] = {
    {"ds_set_precision", Guarded<SetPrecision>},
    {"ds_stack_create", Guarded<Stack::Create>},
    {"ds_stack_destroy", Guarded<Stack::Destroy>},
    {"ds_stack_clear", Guarded<Stack::Clear>},
    {"ds_stack_copy", Guarded<Stack::Copy>},
    {"ds_stack_size", Guarded<Stack::Size>},
    {"ds_stack_empty", Guarded<Stack::Empty>},
    {"ds_stack_push", Guarded<StackPush>},
    {"ds_stack_pop", Guarded<StackPop>},
    {"ds_stack_top", Guarded<StackTop>},
    {"ds_stack_write", Guarded<Stack::Write>},
    {"ds_stack_read", Guarded<Stack::Read>},
    {"ds_queue_create", Guarded<Queue::Create>},
    {"ds_queue_destroy", Guarded<Queue::Destroy>},
    {"ds_queue_clear", Guarded<Queue::Clear>},
    {"ds_queue_copy", Guarded<Queue::Copy>},
    {"ds_queue_size", Guarded<Queue::Size>},
    {"ds_queue_empty", Guarded<Queue::Empty>},
    {"ds_queue_enqueue", Guarded<QueueEnqueue>},
    {"ds_queue_dequeue", Guarded<QueueDequeue>},
    {"ds_queue_head", Guarded<QueueHead>},
    {"ds_queue_tail", Guarded<QueueTail>},
    {"ds_queue_write", Guarded<Queue::Write>},
    {"ds_queue_read", Guarded<Queue::Read>},
    {"ds_list_create", Guarded<List::Create>},
    {"ds_list_destroy", Guarded<List::Destroy>},
    {"ds_list_clear", Guarded<List::Clear>},
    {"ds_list_copy", Guarded<List::Copy>},
    {"ds_list_size", Guarded<List::Size>},
    {"ds_list_empty", Guarded<List::Empty>},
    {"ds_list_add", Guarded<ListAdd>},
    {"ds_list_insert", Guarded<ListInsert>},
    {"ds_list_replace", Guarded<ListReplace>},
    {"ds_list_delete", Guarded<ListDelete>},
    {"ds_list_find_index", Guarded<ListFindIndex>},
    {"ds_list_find_value", Guarded<ListFindValue>},
    {"ds_list_sort", Guarded<ListSort>},
    {"ds_list_shuffle", Guarded<ListShuffle>},
    {"ds_list_write", Guarded<List::Write>},
    {"ds_list_read", Guarded<List::Read>},
    {"ds_map_create", Guarded<Map::Create>},
    {"ds_map_destroy", Guarded<Map::Destroy>},
    {"ds_map_clear", Guarded<Map::Clear>},
    {"ds_map_copy", Guarded<Map::Copy>},
    {"ds_map_size", Guarded<Map::Size>},
    {"ds_map_empty", Guarded<Map::Empty>},
    {"ds_map_add", Guarded<MapAdd>},
    {"ds_map_replace", Guarded<MapReplace>},
    {"ds_map_delete", Guarded<MapDelete>},
    {"ds_map_exists", Guarded<MapExists>},
    {"ds_map_find_value", Guarded<MapFindValue>},
    {"ds_map_find_previous", Guarded<MapFindPrevious>},
    {"ds_map_find_next", Guarded<MapFindNext>},
    {"ds_map_find_first", Guarded<MapFindFirst>},
    {"ds_map_find_last", Guarded<MapFindLast>},
    {"ds_map_write", Guarded<Map::Write>},
    {"ds_map_read", Guarded<Map::Read>},
    {"ds_priority_create", Guarded<Priority::Create>},
    {"ds_priority_destroy", Guarded<Priority::Destroy>},
    {"ds_priority_clear", Guarded<Priority::Clear>},
    {"ds_priority_copy", Guarded<Priority::Copy>},
    {"ds_priority_size", Guarded<Priority::Size>},
    {"ds_priority_empty", Guarded<Priority::Empty>},
    {"ds_priority_add", Guarded<PriorityAdd>},
    {"ds_priority_change_priority", Guarded<PriorityChange>},
    {"ds_priority_find_priority", Guarded<PriorityFindPriority>},
    {"ds_priority_delete_value", Guarded<PriorityDeleteValue>},
    {"ds_priority_delete_min", Guarded<PriorityExtreme<false, true>>},
    {"ds_priority_find_min", Guarded<PriorityExtreme<false, false>>},
    {"ds_priority_delete_max", Guarded<PriorityExtreme<true, true>>},
    {"ds_priority_find_max", Guarded<PriorityExtreme<true, false>>},
    {"ds_priority_write", Guarded<Priority::Write>},
    {"ds_priority_read", Guarded<Priority::Read>},
    {"ds_grid_create", Guarded<GridCreate>},
    {"ds_grid_destroy", Guarded<GridDestroy>},
    {"ds_grid_copy", Guarded<GridCopy>},
    {"ds_grid_resize", Guarded<GridResize>},
    {"ds_grid_width", Guarded<GridWidth>},
    {"ds_grid_height", Guarded<GridHeight>},
    {"ds_grid_clear", Guarded<GridClear>},
    {"ds_grid_set", Guarded<GridCell<O::Set>>},
    {"ds_grid_add", Guarded<GridCell<O::Add>>},
    {"ds_grid_multiply", Guarded<GridCell<O::Multiply>>},
    {"ds_grid_set_region", Guarded<GridRegion<O::Set>>},
    {"ds_grid_add_region", Guarded<GridRegion<O::Add>>},
    {"ds_grid_multiply_region", Guarded<GridRegion<O::Multiply>>},
    {"ds_grid_set_disk", Guarded<GridDisk<O::Set>>},
    {"ds_grid_add_disk", Guarded<GridDisk<O::Add>>},
    {"ds_grid_multiply_disk", Guarded<GridDisk<O::Multiply>>},
    {"ds_grid_set_grid_region", Guarded<GridGridRegion<O::Set>>},
    {"ds_grid_add_grid_region", Guarded<GridGridRegion<O::Add>>},
    {"ds_grid_multiply_grid_region", Guarded<GridGridRegion<O::Multiply>>},
    {"ds_grid_get", Guarded<GridGet>},
    {"ds_grid_get_sum", Guarded<GridStat<S::Sum>>},
    {"ds_grid_get_max", Guarded<GridStat<S::Max>>},
    {"ds_grid_get_min", Guarded<GridStat<S::Min>>},
    {"ds_grid_get_mean", Guarded<GridStat<S::Mean>>},
    {"ds_grid_get_disk_sum", Guarded<GridDiskStat<S::Sum>>},
    {"ds_grid_get_disk_max", Guarded<GridDiskStat<S::Max>>},
    {"ds_grid_get_disk_min", Guarded<GridDiskStat<S::Min>>},
    {"ds_grid_get_disk_mean", Guarded<GridDiskStat<S::Mean>>},
    {"ds_grid_value_exists", Guarded<GridValue<0>>},
    {"ds_grid_value_x", Guarded<GridValue<1>>},
    {"ds_grid_value_y", Guarded<GridValue<2>>},
    {"ds_grid_value_disk_exists", Guarded<GridValueDisk<0>>},
    {"ds_grid_value_disk_x", Guarded<GridValueDisk<1>>},
    {"ds_grid_value_disk_y", Guarded<GridValueDisk<2>>},
    {"ds_grid_shuffle", Guarded<GridShuffle>},
    {"ds_grid_write", Guarded<GridWrite>},
    {"ds_grid_read", Guarded<GridRead>},
};

}  // namespace

void InstallDataStructureFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  for (const Entry& e : kEntries) install(e.name, e.routine);
}

}  // namespace zr
