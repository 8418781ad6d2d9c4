// The ds_ builtin functions over the containers of Support_Data_Structures.
#include "Function_Data_Structures.h"

#include "Support_Data_Structures.h"
#include "code/Routine.h"

namespace zr {

namespace {

// Reported by Get when the handle names no live structure in the one table the calling routine
// passes to it.
constexpr const char* kNoStructure = "Data structure with index does not exist.";
// Reported by ReadResult only for the Malformed outcome of a read.
constexpr const char* kBadText = "Error reading data structure from text.";

// Passed to every Guarded wrapper in kDsRoutines as a template argument. It is a named array with
// static storage because a string literal cannot be a template argument.
constexpr char kDsFamily[] = "a data structure function";

// Looks the handle up as a 64-bit integer. On a miss it reports kNoStructure and returns null.
// Every caller then does nothing more, so the script result r keeps whatever it held on entry.
template <typename T>
T* Get(CDSTable<T>& table, const RValue& handle) {
  T* p = table.Get(ArgInt64(handle));
  if (!p) ReportFunctionError(kNoStructure);
  return p;
}

// Only Malformed is reported. WrongKind, meaning text whose leading number belongs to another
// container kind, returns quietly. In both cases the container keeps its old contents, because
// each ReadFromString body replaces its members only after every value has decoded.
void ReadResult(DsReadResult res) {
  if (res == DsReadResult::Malformed) ReportFunctionError(kBadText);
}

// ---- General -------------------------------------------------------------------------

ZR_ROUTINE(FDsSetPrecision) { SetDsPrecision(ArgReal(a[0])); }

// ---- The functions every container has ---------------------------------------------------

// The text form of a structure as the result; a structure whose text would
// be longer than the longest string gives "" and the error.
template <typename T>
void ReturnWritten(RValue& r, const T* t) {
  // WriteToString builds the text here. When it refuses, the text is not used and the script gets
  // the empty string instead.
  std::string text;
  if (!t->WriteToString(text)) {
    ReportFunctionError("Error writing data structure to text: the text would be too long.");
    ReturnText(r, "");
    return;
  }
  ReturnText(r, std::move(text));
}

// Table is a function returning the single handle table of T. Each using alias below therefore
// binds one container kind to its own table and to the eight routines shared by all kinds.
template <typename T, CDSTable<T>& (*Table)()>
struct DsCommon {
  // The new handle goes to the script as a real number.
  static ZR_ROUTINE(Create) { ReturnReal(r, Table().Create()); }
  // Looking the handle up first makes a bad handle report kNoStructure instead of being passed
  // straight to the table's Destroy.
  static ZR_ROUTINE(Destroy) {
    if (Get(Table(), a[0])) Table().Destroy(ArgInt64(a[0]));
  }
  static ZR_ROUTINE(Clear) {
    if (T* t = Get(Table(), a[0])) t->Clear();
  }
  // The destination is checked before the source, so a bad destination reports once and the source
  // is never looked up. Copying a structure onto itself is skipped. Otherwise T's assignment
  // replaces all of dst's contents.
  static ZR_ROUTINE(Copy) {
    T* dst = Get(Table(), a[0]);
    if (!dst) return;
    T* src = Get(Table(), a[1]);
    if (src && src != dst) *dst = *src;
  }
  static ZR_ROUTINE(Size) {
    if (T* t = Get(Table(), a[0])) ReturnReal(r, t->Size());
  }
  static ZR_ROUTINE(Empty) {
    if (T* t = Get(Table(), a[0])) ReturnBool(r, t->Size() == 0);
  }
  static ZR_ROUTINE(Write) {
    if (T* t = Get(Table(), a[0])) ReturnWritten(r, t);
  }
  // a[1] is text in the form Write produces; ReadResult decides what a bad text reports.
  static ZR_ROUTINE(Read) {
    if (T* t = Get(Table(), a[0])) ReadResult(t->ReadFromString(ArgText(a[1])));
  }
};

using FDsStack = DsCommon<CDS_Stack, DsStacks>;
using FDsQueue = DsCommon<CDS_Queue, DsQueues>;
using FDsList = DsCommon<CDS_List, DsLists>;
using FDsMap = DsCommon<CDS_Map, DsMaps>;
using FDsPriority = DsCommon<CDS_Priority, DsPriorities>;

// ---- Stack ---------------------------------------------------------------------------------

ZR_ROUTINE(FDsStackPush) {
  // Pop and Top below write straight into r only when the stack has an element; on an empty stack
  // they return false and r stays as it was.
  if (CDS_Stack* s = Get(DsStacks(), a[0])) s->Push(a[1]);
}
ZR_ROUTINE(FDsStackPop) {
  if (CDS_Stack* s = Get(DsStacks(), a[0])) s->Pop(r);
}
ZR_ROUTINE(FDsStackTop) {
  if (CDS_Stack* s = Get(DsStacks(), a[0])) s->Top(r);
}

// ---- Queue ---------------------------------------------------------------------------------

ZR_ROUTINE(FDsQueueEnqueue) {
  // Dequeue, Head and Tail below assign r only when the queue holds an element, so on an empty
  // queue the script result is unchanged.
  if (CDS_Queue* q = Get(DsQueues(), a[0])) q->Enqueue(a[1]);
}
ZR_ROUTINE(FDsQueueDequeue) {
  if (CDS_Queue* q = Get(DsQueues(), a[0])) q->Dequeue(r);
}
ZR_ROUTINE(FDsQueueHead) {
  if (CDS_Queue* q = Get(DsQueues(), a[0])) q->Head(r);
}
ZR_ROUTINE(FDsQueueTail) {
  if (CDS_Queue* q = Get(DsQueues(), a[0])) q->Tail(r);
}

// ---- List ----------------------------------------------------------------------------------

ZR_ROUTINE(FDsListAdd) {
  if (CDS_List* l = Get(DsLists(), a[0])) l->Add(a[1]);
}
ZR_ROUTINE(FDsListInsert) {
  // Insert accepts positions 0 through Size, where Size appends at the end. Replace and Delete
  // below accept only 0 through Size - 1. Any other position is ignored without an error.
  if (CDS_List* l = Get(DsLists(), a[0])) l->Insert(ArgInt64(a[1]), a[2]);
}
ZR_ROUTINE(FDsListReplace) {
  if (CDS_List* l = Get(DsLists(), a[0])) l->Replace(ArgInt64(a[1]), a[2]);
}
ZR_ROUTINE(FDsListDelete) {
  if (CDS_List* l = Get(DsLists(), a[0])) l->Delete(ArgInt64(a[1]));
}
ZR_ROUTINE(FDsListFindIndex) {
  // Gives the index of the first element equal to a[1] by ValuesEqual, or -1 when there is none.
  if (CDS_List* l = Get(DsLists(), a[0])) ReturnReal(r, l->FindIndex(a[1]));
}
ZR_ROUTINE(FDsListFindValue) {
  if (CDS_List* l = Get(DsLists(), a[0])) {
    // Reads i_val directly. A position outside 0..Size-1 leaves r unchanged rather than reporting.
    const int64_t pos = ArgInt64(a[1]);
    if (pos >= 0 && pos < l->Size()) r = l->i_val[size_t(pos)];
  }
}
ZR_ROUTINE(FDsListSort) {
  // a[1] true sorts ascending, false descending; CDS_List::Sort decides how equal values end up
  // ordered.
  if (CDS_List* l = Get(DsLists(), a[0])) l->Sort(ArgBool(a[1]));
}
ZR_ROUTINE(FDsListShuffle) {
  if (CDS_List* l = Get(DsLists(), a[0])) l->Shuffle();
}

// ---- Map -----------------------------------------------------------------------------------

ZR_ROUTINE(FDsMapAdd) {
  // Add never overwrites. A key already present gets a second entry, placed after the equal ones.
  if (CDS_Map* m = Get(DsMaps(), a[0])) m->Add(a[1], a[2]);
}
ZR_ROUTINE(FDsMapReplace) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) {
    // Only an existing key is changed, and only the first of several equal keys. A missing key is
    // neither added nor reported.
    const int32_t p = m->Find(a[1]);
    if (p >= 0) m->i_val[size_t(p)] = StoredValue(a[2]);
  }
}
ZR_ROUTINE(FDsMapDelete) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) m->Delete(a[1]);
}
ZR_ROUTINE(FDsMapExists) {
  // Uses the same tolerant comparison that orders the keys, so a real within the current precision
  // of a stored key counts as present.
  if (CDS_Map* m = Get(DsMaps(), a[0])) ReturnBool(r, m->Find(a[1]) >= 0);
}
ZR_ROUTINE(FDsMapFindValue) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) {
    const int32_t p = m->Find(a[1]);
    if (p >= 0) r = m->i_val[size_t(p)];
  }
}
ZR_ROUTINE(FDsMapFindPrevious) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) {
    // FirstNotLess minus one is the greatest key strictly less than a[1]. For keys 1, 3, 3, 5 and
    // a[1] = 3 it gives 1 - 1 = 0, which is key 1. When a[1] is at or below the smallest key, p is
    // -1 and r stays unchanged.
    const int32_t p = m->FirstNotLess(a[1]) - 1;
    if (p >= 0) r = m->i_key[size_t(p)];
  }
}
ZR_ROUTINE(FDsMapFindNext) {
  if (CDS_Map* m = Get(DsMaps(), a[0])) {
    // LastNotGreater plus one is the smallest key strictly greater than a[1]. For keys 1, 3, 3, 5
    // and a[1] = 3 it gives 2 + 1 = 3, which is key 5. When p equals Size, r stays unchanged.
    const int32_t p = m->LastNotGreater(a[1]) + 1;
    if (p < m->Size()) r = m->i_key[size_t(p)];
  }
}
ZR_ROUTINE(FDsMapFindFirst) {
  if (CDS_Map* m = Get(DsMaps(), a[0]))
    if (m->Size() > 0) r = m->i_key.front();
}
ZR_ROUTINE(FDsMapFindLast) {
  if (CDS_Map* m = Get(DsMaps(), a[0]))
    if (m->Size() > 0) r = m->i_key.back();
}

// ---- Priority queue ------------------------------------------------------------------------

ZR_ROUTINE(FDsPriorityAdd) {
  // a[1] is the value and a[2] its priority. Both are stored unordered, and every extreme is found
  // by a scan.
  if (CDS_Priority* p = Get(DsPriorities(), a[0])) p->Add(a[1], a[2]);
}
ZR_ROUTINE(FDsPriorityChangePriority) {
  if (CDS_Priority* p = Get(DsPriorities(), a[0])) {
    // Only the first entry whose value equals a[1] has its priority changed; an absent value is
    // ignored.
    const int32_t i = p->FindValue(a[1]);
    if (i >= 0) p->i_priority[size_t(i)] = StoredValue(a[2]);
  }
}
ZR_ROUTINE(FDsPriorityFindPriority) {
  if (CDS_Priority* p = Get(DsPriorities(), a[0])) {
    const int32_t i = p->FindValue(a[1]);
    if (i >= 0) r = p->i_priority[size_t(i)];
  }
}
ZR_ROUTINE(FDsPriorityDeleteValue) {
  // FindValue's -1 for an absent value is passed on unchanged. RemoveAt ignores out-of-range
  // positions, so deleting a missing value does nothing.
  if (CDS_Priority* p = Get(DsPriorities(), a[0])) p->RemoveAt(p->FindValue(a[1]));
}
template <bool Max, bool Remove>
ZR_ROUTINE(FDsPriorityExtreme) {
  // Max chooses the highest or the lowest priority, and Remove turns the find into a delete. The
  // value is copied into r before RemoveAt, because RemoveAt moves the last entry into the freed
  // slot. An empty queue gives index -1, and r stays as it was.
  if (CDS_Priority* p = Get(DsPriorities(), a[0])) {
    const int32_t i = Max ? p->FindMax() : p->FindMin();
    if (i < 0) return;
    r = p->i_val[size_t(i)];
    if (Remove) p->RemoveAt(i);
  }
}

// ---- Grid ----------------------------------------------------------------------------------

constexpr const char* kGridTooLarge = "Grid is too large.";

// The grid is created before its size is checked. If Resize refuses the size, the fresh handle is
// destroyed again so no sizeless grid is left behind, and the script gets -1.
ZR_ROUTINE(FDsGridCreate) {
  const int32_t id = DsGrids().Create();
  if (!DsGrids().Get(id)->Resize(ArgInt64(a[0]), ArgInt64(a[1]))) {
    DsGrids().Destroy(id);
    ReportFunctionError(kGridTooLarge);
    ReturnReal(r, -1.0);
    return;
  }
  ReturnReal(r, id);
}
ZR_ROUTINE(FDsGridDestroy) {
  if (Get(DsGrids(), a[0])) DsGrids().Destroy(ArgInt64(a[0]));
}
ZR_ROUTINE(FDsGridCopy) {
  CDS_Grid* dst = Get(DsGrids(), a[0]);
  if (!dst) return;
  CDS_Grid* src = Get(DsGrids(), a[1]);
  if (src && src != dst) *dst = *src;
}
// A refused size leaves the grid as it was, because Resize returns false before changing anything.
ZR_ROUTINE(FDsGridResize) {
  if (CDS_Grid* g = Get(DsGrids(), a[0]))
    if (!g->Resize(ArgInt64(a[1]), ArgInt64(a[2]))) ReportFunctionError(kGridTooLarge);
}
ZR_ROUTINE(FDsGridWidth) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) ReturnReal(r, g->i_w);
}
ZR_ROUTINE(FDsGridHeight) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) ReturnReal(r, g->i_h);
}
ZR_ROUTINE(FDsGridClear) {
  // Fills every cell with a[1] rather than removing cells; width and height stay the same.
  if (CDS_Grid* g = Get(DsGrids(), a[0])) g->Fill(a[1]);
}
template <CDS_Grid::Op O>
ZR_ROUTINE(FDsGridCell) {
  // O chooses set, add or multiply. A cell outside the grid is ignored by ApplyCell without an
  // error.
  if (CDS_Grid* g = Get(DsGrids(), a[0])) g->ApplyCell(ArgInt64(a[1]), ArgInt64(a[2]), a[3], O);
}
template <CDS_Grid::Op O>
ZR_ROUTINE(FDsGridRegion) {
  // The two corners may come in either order; Region clips them to the grid.
  if (CDS_Grid* g = Get(DsGrids(), a[0]))
    g->ApplyRegion(ArgInt64(a[1]), ArgInt64(a[2]), ArgInt64(a[3]), ArgInt64(a[4]), a[5], O);
}
template <CDS_Grid::Op O>
ZR_ROUTINE(FDsGridDisk) {
  // The centre a[1], a[2] and the radius a[3] are taken as reals. Disk picks the candidate cells.
  if (CDS_Grid* g = Get(DsGrids(), a[0])) g->ApplyDisk(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), a[4], O);
}
template <CDS_Grid::Op O>
ZR_ROUTINE(FDsGridGridRegion) {
  // a[0] is the destination and a[1] the source. a[2] to a[5] are the source corners, and a[6],
  // a[7] are the destination cell that receives the region's lowest x and y. The destination is
  // looked up first, and a missing source leaves it unchanged.
  CDS_Grid* g = Get(DsGrids(), a[0]);
  if (!g) return;
  if (CDS_Grid* s = Get(DsGrids(), a[1]))
    g->ApplyGridRegion(*s, ArgInt64(a[2]), ArgInt64(a[3]), ArgInt64(a[4]), ArgInt64(a[5]), ArgInt64(a[6]),
                       ArgInt64(a[7]), O);
}
ZR_ROUTINE(FDsGridGet) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) {
    const int64_t x = ArgInt64(a[1]), y = ArgInt64(a[2]);
    // A position outside the grid leaves r unchanged instead of reporting.
    if (g->Inside(x, y)) r = g->Cell(x, y);
  }
}
template <CDS_Grid::Stat S>
ZR_ROUTINE(FDsGridGetStat) {
  // Only real cells count. With no real cell in the area, Sum and Mean give 0, and Min and Max
  // give the starting bounds of CDS_Grid::Statistic.
  if (CDS_Grid* g = Get(DsGrids(), a[0]))
    ReturnReal(r, g->Statistic(g->Region(ArgInt64(a[1]), ArgInt64(a[2]), ArgInt64(a[3]), ArgInt64(a[4])), S));
}
template <CDS_Grid::Stat S>
ZR_ROUTINE(FDsGridGetDiskStat) {
  if (CDS_Grid* g = Get(DsGrids(), a[0]))
    ReturnReal(r, g->Statistic(g->Disk(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3])), S));
}
// What a value search gives: 0 exists, 1 x, 2 y.
template <int What>
void Found(RValue& r, const CDS_Grid& g, const CDS_Grid::Area& area, const RValue& v) {
  int64_t x = 0, y = 0;
  // FindValue walks column by column, so of several matches the one with the smallest x, then the
  // smallest y, wins. The x and y results are set only when found; otherwise r keeps its value.
  const bool found = g.FindValue(area, v, x, y);
  if (What == 0) ReturnBool(r, found);
  else if (found) ReturnReal(r, double(What == 1 ? x : y));
}
template <int What>
ZR_ROUTINE(FDsGridValue) {
  // Corners are clipped the same way as for the region statistics.
  if (CDS_Grid* g = Get(DsGrids(), a[0]))
    Found<What>(r, *g, g->Region(ArgInt64(a[1]), ArgInt64(a[2]), ArgInt64(a[3]), ArgInt64(a[4])), a[5]);
}
template <int What>
ZR_ROUTINE(FDsGridValueDisk) {
  if (CDS_Grid* g = Get(DsGrids(), a[0]))
    Found<What>(r, *g, g->Disk(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3])), a[4]);
}
ZR_ROUTINE(FDsGridShuffle) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) g->Shuffle();
}
ZR_ROUTINE(FDsGridWrite) {
  if (CDS_Grid* g = Get(DsGrids(), a[0])) ReturnWritten(r, g);
}
ZR_ROUTINE(FDsGridRead) {
  // Same outcome rules as the shared Read routine: only a malformed text reports.
  if (CDS_Grid* g = Get(DsGrids(), a[0])) ReadResult(g->ReadFromString(ArgText(a[1])));
}

using O = CDS_Grid::Op;
using S = CDS_Grid::Stat;

// Each script name maps to one routine wrapped by Guarded with kDsFamily. The template arguments
// choose the container's table, the grid operation or statistic, the search result, and for
// priority queues min or max and find or delete.
const RoutineEntry kDsRoutines[] = {
    {"ds_set_precision", Guarded<FDsSetPrecision, kDsFamily>},
    {"ds_stack_create", Guarded<FDsStack::Create, kDsFamily>},
    {"ds_stack_destroy", Guarded<FDsStack::Destroy, kDsFamily>},
    {"ds_stack_clear", Guarded<FDsStack::Clear, kDsFamily>},
    {"ds_stack_copy", Guarded<FDsStack::Copy, kDsFamily>},
    {"ds_stack_size", Guarded<FDsStack::Size, kDsFamily>},
    {"ds_stack_empty", Guarded<FDsStack::Empty, kDsFamily>},
    {"ds_stack_push", Guarded<FDsStackPush, kDsFamily>},
    {"ds_stack_pop", Guarded<FDsStackPop, kDsFamily>},
    {"ds_stack_top", Guarded<FDsStackTop, kDsFamily>},
    {"ds_stack_write", Guarded<FDsStack::Write, kDsFamily>},
    {"ds_stack_read", Guarded<FDsStack::Read, kDsFamily>},
    {"ds_queue_create", Guarded<FDsQueue::Create, kDsFamily>},
    {"ds_queue_destroy", Guarded<FDsQueue::Destroy, kDsFamily>},
    {"ds_queue_clear", Guarded<FDsQueue::Clear, kDsFamily>},
    {"ds_queue_copy", Guarded<FDsQueue::Copy, kDsFamily>},
    {"ds_queue_size", Guarded<FDsQueue::Size, kDsFamily>},
    {"ds_queue_empty", Guarded<FDsQueue::Empty, kDsFamily>},
    {"ds_queue_enqueue", Guarded<FDsQueueEnqueue, kDsFamily>},
    {"ds_queue_dequeue", Guarded<FDsQueueDequeue, kDsFamily>},
    {"ds_queue_head", Guarded<FDsQueueHead, kDsFamily>},
    {"ds_queue_tail", Guarded<FDsQueueTail, kDsFamily>},
    {"ds_queue_write", Guarded<FDsQueue::Write, kDsFamily>},
    {"ds_queue_read", Guarded<FDsQueue::Read, kDsFamily>},
    {"ds_list_create", Guarded<FDsList::Create, kDsFamily>},
    {"ds_list_destroy", Guarded<FDsList::Destroy, kDsFamily>},
    {"ds_list_clear", Guarded<FDsList::Clear, kDsFamily>},
    {"ds_list_copy", Guarded<FDsList::Copy, kDsFamily>},
    {"ds_list_size", Guarded<FDsList::Size, kDsFamily>},
    {"ds_list_empty", Guarded<FDsList::Empty, kDsFamily>},
    {"ds_list_add", Guarded<FDsListAdd, kDsFamily>},
    {"ds_list_insert", Guarded<FDsListInsert, kDsFamily>},
    {"ds_list_replace", Guarded<FDsListReplace, kDsFamily>},
    {"ds_list_delete", Guarded<FDsListDelete, kDsFamily>},
    {"ds_list_find_index", Guarded<FDsListFindIndex, kDsFamily>},
    {"ds_list_find_value", Guarded<FDsListFindValue, kDsFamily>},
    {"ds_list_sort", Guarded<FDsListSort, kDsFamily>},
    {"ds_list_shuffle", Guarded<FDsListShuffle, kDsFamily>},
    {"ds_list_write", Guarded<FDsList::Write, kDsFamily>},
    {"ds_list_read", Guarded<FDsList::Read, kDsFamily>},
    {"ds_map_create", Guarded<FDsMap::Create, kDsFamily>},
    {"ds_map_destroy", Guarded<FDsMap::Destroy, kDsFamily>},
    {"ds_map_clear", Guarded<FDsMap::Clear, kDsFamily>},
    {"ds_map_copy", Guarded<FDsMap::Copy, kDsFamily>},
    {"ds_map_size", Guarded<FDsMap::Size, kDsFamily>},
    {"ds_map_empty", Guarded<FDsMap::Empty, kDsFamily>},
    {"ds_map_add", Guarded<FDsMapAdd, kDsFamily>},
    {"ds_map_replace", Guarded<FDsMapReplace, kDsFamily>},
    {"ds_map_delete", Guarded<FDsMapDelete, kDsFamily>},
    {"ds_map_exists", Guarded<FDsMapExists, kDsFamily>},
    {"ds_map_find_value", Guarded<FDsMapFindValue, kDsFamily>},
    {"ds_map_find_previous", Guarded<FDsMapFindPrevious, kDsFamily>},
    {"ds_map_find_next", Guarded<FDsMapFindNext, kDsFamily>},
    {"ds_map_find_first", Guarded<FDsMapFindFirst, kDsFamily>},
    {"ds_map_find_last", Guarded<FDsMapFindLast, kDsFamily>},
    {"ds_map_write", Guarded<FDsMap::Write, kDsFamily>},
    {"ds_map_read", Guarded<FDsMap::Read, kDsFamily>},
    {"ds_priority_create", Guarded<FDsPriority::Create, kDsFamily>},
    {"ds_priority_destroy", Guarded<FDsPriority::Destroy, kDsFamily>},
    {"ds_priority_clear", Guarded<FDsPriority::Clear, kDsFamily>},
    {"ds_priority_copy", Guarded<FDsPriority::Copy, kDsFamily>},
    {"ds_priority_size", Guarded<FDsPriority::Size, kDsFamily>},
    {"ds_priority_empty", Guarded<FDsPriority::Empty, kDsFamily>},
    {"ds_priority_add", Guarded<FDsPriorityAdd, kDsFamily>},
    {"ds_priority_change_priority", Guarded<FDsPriorityChangePriority, kDsFamily>},
    {"ds_priority_find_priority", Guarded<FDsPriorityFindPriority, kDsFamily>},
    {"ds_priority_delete_value", Guarded<FDsPriorityDeleteValue, kDsFamily>},
    {"ds_priority_delete_min", Guarded<FDsPriorityExtreme<false, true>, kDsFamily>},
    {"ds_priority_find_min", Guarded<FDsPriorityExtreme<false, false>, kDsFamily>},
    {"ds_priority_delete_max", Guarded<FDsPriorityExtreme<true, true>, kDsFamily>},
    {"ds_priority_find_max", Guarded<FDsPriorityExtreme<true, false>, kDsFamily>},
    {"ds_priority_write", Guarded<FDsPriority::Write, kDsFamily>},
    {"ds_priority_read", Guarded<FDsPriority::Read, kDsFamily>},
    {"ds_grid_create", Guarded<FDsGridCreate, kDsFamily>},
    {"ds_grid_destroy", Guarded<FDsGridDestroy, kDsFamily>},
    {"ds_grid_copy", Guarded<FDsGridCopy, kDsFamily>},
    {"ds_grid_resize", Guarded<FDsGridResize, kDsFamily>},
    {"ds_grid_width", Guarded<FDsGridWidth, kDsFamily>},
    {"ds_grid_height", Guarded<FDsGridHeight, kDsFamily>},
    {"ds_grid_clear", Guarded<FDsGridClear, kDsFamily>},
    {"ds_grid_set", Guarded<FDsGridCell<O::Set>, kDsFamily>},
    {"ds_grid_add", Guarded<FDsGridCell<O::Add>, kDsFamily>},
    {"ds_grid_multiply", Guarded<FDsGridCell<O::Multiply>, kDsFamily>},
    {"ds_grid_set_region", Guarded<FDsGridRegion<O::Set>, kDsFamily>},
    {"ds_grid_add_region", Guarded<FDsGridRegion<O::Add>, kDsFamily>},
    {"ds_grid_multiply_region", Guarded<FDsGridRegion<O::Multiply>, kDsFamily>},
    {"ds_grid_set_disk", Guarded<FDsGridDisk<O::Set>, kDsFamily>},
    {"ds_grid_add_disk", Guarded<FDsGridDisk<O::Add>, kDsFamily>},
    {"ds_grid_multiply_disk", Guarded<FDsGridDisk<O::Multiply>, kDsFamily>},
    {"ds_grid_set_grid_region", Guarded<FDsGridGridRegion<O::Set>, kDsFamily>},
    {"ds_grid_add_grid_region", Guarded<FDsGridGridRegion<O::Add>, kDsFamily>},
    {"ds_grid_multiply_grid_region", Guarded<FDsGridGridRegion<O::Multiply>, kDsFamily>},
    {"ds_grid_get", Guarded<FDsGridGet, kDsFamily>},
    {"ds_grid_get_sum", Guarded<FDsGridGetStat<S::Sum>, kDsFamily>},
    {"ds_grid_get_max", Guarded<FDsGridGetStat<S::Max>, kDsFamily>},
    {"ds_grid_get_min", Guarded<FDsGridGetStat<S::Min>, kDsFamily>},
    {"ds_grid_get_mean", Guarded<FDsGridGetStat<S::Mean>, kDsFamily>},
    {"ds_grid_get_disk_sum", Guarded<FDsGridGetDiskStat<S::Sum>, kDsFamily>},
    {"ds_grid_get_disk_max", Guarded<FDsGridGetDiskStat<S::Max>, kDsFamily>},
    {"ds_grid_get_disk_min", Guarded<FDsGridGetDiskStat<S::Min>, kDsFamily>},
    {"ds_grid_get_disk_mean", Guarded<FDsGridGetDiskStat<S::Mean>, kDsFamily>},
    {"ds_grid_value_exists", Guarded<FDsGridValue<0>, kDsFamily>},
    {"ds_grid_value_x", Guarded<FDsGridValue<1>, kDsFamily>},
    {"ds_grid_value_y", Guarded<FDsGridValue<2>, kDsFamily>},
    {"ds_grid_value_disk_exists", Guarded<FDsGridValueDisk<0>, kDsFamily>},
    {"ds_grid_value_disk_x", Guarded<FDsGridValueDisk<1>, kDsFamily>},
    {"ds_grid_value_disk_y", Guarded<FDsGridValueDisk<2>, kDsFamily>},
    {"ds_grid_shuffle", Guarded<FDsGridShuffle, kDsFamily>},
    {"ds_grid_write", Guarded<FDsGridWrite, kDsFamily>},
    {"ds_grid_read", Guarded<FDsGridRead, kDsFamily>},
};

}  // namespace

void InstallDataStructureFunctions(TInstallRoutine install) {
  // Installs the entries of kDsRoutines one by one, in table order, under their script names.
  for (const RoutineEntry& e : kDsRoutines) install(e.name, e.routine);
}

}  // namespace zr
