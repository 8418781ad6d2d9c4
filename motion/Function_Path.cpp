// The path_ builtin functions over the path table.
#include "Function_Path.h"

#include <memory>

#include "Path_Class.h"
#include "code/Routine.h"

namespace zr {

namespace {

// A path grown past memory (appending a path to itself again and again) is
// reported like any other problem of the function.
constexpr char kPathFamily[] = "a path function";

// Turns the argument into an index and looks it up; callers treat a null result as "no such path".
CPath* Path(const RValue& v) { return GetPath(ArgInt(v)); }
// For example, index 7 gives "__newpath7".
std::string NewName(int32_t index) { return "__newpath" + std::to_string(index); }

// ---- Table queries and changes ------------------------------------------------------------

ZR_ROUTINE(FPathName) { ReturnText(r, PathName(ArgInt(a[0]))); }
ZR_ROUTINE(FPathExists) { ReturnBool(r, PathExists(ArgInt(a[0]))); }

// The name comes from the count before adding: with 5 paths in the table, the new one is named
// "__newpath5". Whatever AddPath returns is the result.
ZR_ROUTINE(FPathAdd) { ReturnReal(r, AddPath(NewName(PathCount()), std::make_unique<CPath>())); }

ZR_ROUTINE(FPathDuplicate) {
  // The copy is made with Assign into a fresh CPath, so later changes to either path leave the
  // other alone.
  const CPath* p = Path(a[0]);
  if (!p) {
    ReportFunctionError("Trying to duplicate non-existing path.");
    ReturnReal(r, -1);
    return;
  }
  auto copy = std::make_unique<CPath>();
  copy->Assign(*p);
  ReturnReal(r, AddPath(NewName(PathCount()), std::move(copy)));
}

ZR_ROUTINE(FPathAssign) {
  const int32_t target = ArgInt(a[0]);
  const CPath* source = Path(a[1]);
  // The target must be an index in [0, PathCount()). A missing source or a target outside that
  // range only reports an error and returns nothing.
  if (!source || target < 0 || target >= PathCount()) {
    ReportFunctionError("Error assigning a path.");
    return;
  }
  // An existing target is overwritten in place and keeps its name.
  if (CPath* t = GetPath(target)) {
    t->Assign(*source);
    return;
  }
  // The index is in range but its slot is empty, for example a deleted path. A copy is put there
  // under a name built from that index, so target 3 becomes "__newpath3".
  auto copy = std::make_unique<CPath>();
  copy->Assign(*source);
  PutPath(target, NewName(target), std::move(copy));
}

// False (after the report) when `more` points would take the path past its limit.
bool HasRoom(const CPath& p, int64_t more) {
  // The count is widened to 64 bits before adding. At kMaxPoints - 1 points, adding 1 passes and
  // adding 2 is refused.
  if (int64_t(p.i_count) + more <= CPath::kMaxPoints) return true;
  ReportFunctionError("Too many points in a path.");
  return false;
}

ZR_ROUTINE(FPathAppend) {
  CPath* p = Path(a[0]);
  if (!p) {
    ReportFunctionError("Appending to non-existing path.");
    return;
  }
  const CPath* added = Path(a[1]);
  if (!added) {
    ReportFunctionError("Appending a non-existing path.");
    return;
  }
  // The room check uses the count of `added` before appending. Appending a path to itself
  // therefore checks against double its count.
  if (HasRoom(*p, added->i_count)) p->Append(*added);
}

ZR_ROUTINE(FPathDelete) {
  // Existence is checked only so the error can be reported; DeletePath is reached only for an
  // existing path.
  if (!PathExists(ArgInt(a[0]))) {
    ReportFunctionError("Trying to delete non-existing path.");
    return;
  }
  DeletePath(ArgInt(a[0]));
}

// ---- Properties -----------------------------------------------------------------------------

template <double (*Get)(const CPath&)>
ZR_ROUTINE(FPathGetProperty) {
  const CPath* p = Path(a[0]);
  // A missing path gives -1 for every property, without any report.
  ReturnReal(r, p ? Get(*p) : -1.0);
}
double Length(const CPath& p) { return p.i_length; }
double Kind(const CPath& p) { return p.i_kind; }
// The flag is returned as the number 1 or 0.
double Closed(const CPath& p) { return p.i_closed ? 1 : 0; }
double Precision(const CPath& p) { return p.i_precision; }
double Number(const CPath& p) { return p.i_count; }

// Way point n; an index outside the points reads as (0, 0) with speed 1.
template <int Field>
ZR_ROUTINE(FPathGetPoint) {
  // A missing path gives -1 for every field, even speed.
  const CPath* p = Path(a[0]);
  if (!p) {
    ReturnReal(r, -1);
    return;
  }
  const int32_t n = ArgInt(a[1]);
  // With 3 points, n = 3 or n = -1 gives 0 for x and y and 1 for speed.
  if (n < 0 || n >= p->i_count) {
    ReturnReal(r, Field == 2 ? 1 : 0);
    return;
  }
  const RWayPoint& w = p->i_points[size_t(n)];
  // Field 0 reads x, 1 reads y and any other value reads speed, matching the table's use of 0, 1
  // and 2.
  ReturnReal(r, Field == 0 ? w.x : Field == 1 ? w.y : w.speed);
}

// At is a const member taking a real, such as XPosition. The second argument is passed to it and
// its result returned, or -1 when the path is missing.
template <double (CPath::*At)(double) const>
ZR_ROUTINE(FPathGetPosition) {
  const CPath* p = Path(a[0]);
  ReturnReal(r, p ? (p->*At)(ArgReal(a[1])) : -1.0);
}

ZR_ROUTINE(FPathSetKind) {
  // These setters pass the value on unchecked; a missing path is ignored without a report.
  if (CPath* p = Path(a[0])) p->SetKind(ArgInt(a[1]));
}
ZR_ROUTINE(FPathSetClosed) {
  if (CPath* p = Path(a[0])) p->SetClosed(ArgBool(a[1]));
}
ZR_ROUTINE(FPathSetPrecision) {
  if (CPath* p = Path(a[0])) p->SetPrecision(ArgInt(a[1]));
}

// ---- Points and geometry ----------------------------------------------------------------------

ZR_ROUTINE(FPathAddPoint) {
  CPath* p = Path(a[0]);
  // A missing path is ignored without a report. A full path is reported by HasRoom and left
  // unchanged.
  if (p && HasRoom(*p, 1)) p->AddPoint(ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]));
}
ZR_ROUTINE(FPathInsertPoint) {
  CPath* p = Path(a[0]);
  // Checks room for one point, as adding does. The index in the second argument goes to
  // InsertPoint unchecked.
  if (p && HasRoom(*p, 1)) p->InsertPoint(ArgInt(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]));
}
ZR_ROUTINE(FPathChangePoint) {
  // No room check is needed here: changing a point keeps the count the same.
  if (CPath* p = Path(a[0])) p->ChangePoint(ArgInt(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]));
}
ZR_ROUTINE(FPathDeletePoint) {
  if (CPath* p = Path(a[0])) p->DeletePoint(ArgInt(a[1]));
}
ZR_ROUTINE(FPathClearPoints) {
  if (CPath* p = Path(a[0])) p->Clear();
}
ZR_ROUTINE(FPathReverse) {
  if (CPath* p = Path(a[0])) p->Reverse();
}
ZR_ROUTINE(FPathMirror) {
  if (CPath* p = Path(a[0])) p->Mirror();
}
ZR_ROUTINE(FPathFlip) {
  if (CPath* p = Path(a[0])) p->Flip();
}
ZR_ROUTINE(FPathRotate) {
  if (CPath* p = Path(a[0])) p->Rotate(ArgReal(a[1]));
}
ZR_ROUTINE(FPathScale) {
  if (CPath* p = Path(a[0])) p->Scale(ArgReal(a[1]), ArgReal(a[2]));
}
ZR_ROUTINE(FPathShift) {
  if (CPath* p = Path(a[0])) p->Shift(ArgReal(a[1]), ArgReal(a[2]));
}

}  // namespace

// Every entry goes through Guarded with kPathFamily. path_name and path_get_name are the same
// routine.
const RoutineEntry kPathRoutines[] = {
    {"path_name", Guarded<FPathName, kPathFamily>},
    {"path_get_name", Guarded<FPathName, kPathFamily>},
    {"path_exists", Guarded<FPathExists, kPathFamily>},
    {"path_get_length", Guarded<FPathGetProperty<Length>, kPathFamily>},
    {"path_get_kind", Guarded<FPathGetProperty<Kind>, kPathFamily>},
    {"path_get_closed", Guarded<FPathGetProperty<Closed>, kPathFamily>},
    {"path_get_precision", Guarded<FPathGetProperty<Precision>, kPathFamily>},
    {"path_get_number", Guarded<FPathGetProperty<Number>, kPathFamily>},
    {"path_get_point_x", Guarded<FPathGetPoint<0>, kPathFamily>},
    {"path_get_point_y", Guarded<FPathGetPoint<1>, kPathFamily>},
    {"path_get_point_speed", Guarded<FPathGetPoint<2>, kPathFamily>},
    {"path_get_x", Guarded<FPathGetPosition<&CPath::XPosition>, kPathFamily>},
    {"path_get_y", Guarded<FPathGetPosition<&CPath::YPosition>, kPathFamily>},
    {"path_get_speed", Guarded<FPathGetPosition<&CPath::Speed>, kPathFamily>},
    {"path_set_kind", Guarded<FPathSetKind, kPathFamily>},
    {"path_set_closed", Guarded<FPathSetClosed, kPathFamily>},
    {"path_set_precision", Guarded<FPathSetPrecision, kPathFamily>},
    {"path_add", Guarded<FPathAdd, kPathFamily>},
    {"path_duplicate", Guarded<FPathDuplicate, kPathFamily>},
    {"path_assign", Guarded<FPathAssign, kPathFamily>},
    {"path_append", Guarded<FPathAppend, kPathFamily>},
    {"path_delete", Guarded<FPathDelete, kPathFamily>},
    {"path_add_point", Guarded<FPathAddPoint, kPathFamily>},
    {"path_insert_point", Guarded<FPathInsertPoint, kPathFamily>},
    {"path_change_point", Guarded<FPathChangePoint, kPathFamily>},
    {"path_delete_point", Guarded<FPathDeletePoint, kPathFamily>},
    {"path_clear_points", Guarded<FPathClearPoints, kPathFamily>},
    {"path_reverse", Guarded<FPathReverse, kPathFamily>},
    {"path_mirror", Guarded<FPathMirror, kPathFamily>},
    {"path_flip", Guarded<FPathFlip, kPathFamily>},
    {"path_rotate", Guarded<FPathRotate, kPathFamily>},
    {"path_scale", Guarded<FPathScale, kPathFamily>},
    {"path_shift", Guarded<FPathShift, kPathFamily>},
};

// Calls install once per table entry, in table order.
void InstallPathFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kPathRoutines) install(e.name, e.routine);
}

}  // namespace zr
