// The path_ builtin functions over the path table.
#include "Function_Path.h"

#include <memory>
#include <new>

#include "Path_Class.h"
#include "code/Variable_Class.h"

namespace zr {

namespace {

using TBody = void (*)(RValue& r, RValue* a);

// A path grown past memory (appending a path to itself again and again) is
// reported like any other problem of the function.
template <TBody F>
void Guarded(CInstance*, CInstance*, int, RValue& result, RValue* args) {
  try {
    F(result, args);
  } catch (const std::bad_alloc&) {
    SetReal(result, 0.0);
    ReportFunctionError("Out of memory in a path function.");
  }
}

int32_t Int(const RValue& v) { return RoundToInt32(RealOf(v)); }
CPath* Path(const RValue& v) { return GetPath(Int(v)); }
void SetBool(RValue& r, bool b) { SetReal(r, b ? 1.0 : 0.0); }
std::string NewName(int32_t index) { return "__newpath" + std::to_string(index); }

#define BODY(fn) void fn([[maybe_unused]] RValue& r, [[maybe_unused]] RValue* a)

// ---- Table queries and changes ------------------------------------------------------------

BODY(Name) { SetString(r, PathName(Int(a[0]))); }
BODY(Exists) { SetBool(r, PathExists(Int(a[0]))); }

BODY(Add) { SetReal(r, AddPath(NewName(PathCount()), std::make_unique<CPath>())); }

BODY(Duplicate) {
  const CPath* p = Path(a[0]);
  if (!p) {
    ReportFunctionError("Trying to duplicate non-existing path.");
    SetReal(r, -1);
    return;
  }
  auto copy = std::make_unique<CPath>();
  copy->Assign(*p);
  SetReal(r, AddPath(NewName(PathCount()), std::move(copy)));
}

BODY(Assign) {
  const int32_t target = Int(a[0]);
  const CPath* source = Path(a[1]);
  if (!source || target < 0 || target >= PathCount()) {
    ReportFunctionError("Error assigning a path.");
    return;
  }
  if (CPath* t = GetPath(target)) {
    t->Assign(*source);
    return;
  }
  auto copy = std::make_unique<CPath>();
  copy->Assign(*source);
  PutPath(target, NewName(target), std::move(copy));
}

// False (after the report) when `more` points would take the path past its limit.
bool HasRoom(const CPath& p, int64_t more) {
  if (int64_t(p.i_count) + more <= CPath::kMaxPoints) return true;
  ReportFunctionError("Too many points in a path.");
  return false;
}

BODY(Append) {
  CPath* p = Path(a[0]);
  if (!p) {
    ReportFunctionError("Appending to non-existing path.");
    return;
  }
  const CPath* other = Path(a[1]);
  if (!other) {
    ReportFunctionError("Appending a non-existing path.");
    return;
  }
  if (HasRoom(*p, other->i_count)) p->Append(*other);
}

BODY(Delete) {
  if (!PathExists(Int(a[0]))) {
    ReportFunctionError("Trying to delete non-existing path.");
    return;
  }
  DeletePath(Int(a[0]));
}

// ---- Properties -----------------------------------------------------------------------------

template <double (*Get)(const CPath&)>
BODY(Property) {
  const CPath* p = Path(a[0]);
  SetReal(r, p ? Get(*p) : -1.0);
}
double Length(const CPath& p) { return p.i_length; }
double Kind(const CPath& p) { return p.i_kind; }
double Closed(const CPath& p) { return p.i_closed ? 1 : 0; }
double Precision(const CPath& p) { return p.i_precision; }
double Number(const CPath& p) { return p.i_count; }

// Way point n; an index outside the points reads as (0, 0) with speed 1.
template <int Field>
BODY(PointField) {
  const CPath* p = Path(a[0]);
  if (!p) {
    SetReal(r, -1);
    return;
  }
  const int32_t n = Int(a[1]);
  if (n < 0 || n >= p->i_count) {
    SetReal(r, Field == 2 ? 1 : 0);
    return;
  }
  const RWayPoint& w = p->i_points[size_t(n)];
  SetReal(r, Field == 0 ? w.x : Field == 1 ? w.y : w.speed);
}

template <double (CPath::*At)(double) const>
BODY(PositionField) {
  const CPath* p = Path(a[0]);
  SetReal(r, p ? (p->*At)(RealOf(a[1])) : -1.0);
}

BODY(SetKind) {
  if (CPath* p = Path(a[0])) p->SetKind(Int(a[1]));
}
BODY(SetClosed) {
  if (CPath* p = Path(a[0])) p->SetClosed(IsTrue(a[1]));
}
BODY(SetPrecision) {
  if (CPath* p = Path(a[0])) p->SetPrecision(Int(a[1]));
}

// ---- Points and geometry ----------------------------------------------------------------------

BODY(AddPoint) {
  CPath* p = Path(a[0]);
  if (p && HasRoom(*p, 1)) p->AddPoint(RealOf(a[1]), RealOf(a[2]), RealOf(a[3]));
}
BODY(InsertPoint) {
  CPath* p = Path(a[0]);
  if (p && HasRoom(*p, 1)) p->InsertPoint(Int(a[1]), RealOf(a[2]), RealOf(a[3]), RealOf(a[4]));
}
BODY(ChangePoint) {
  if (CPath* p = Path(a[0])) p->ChangePoint(Int(a[1]), RealOf(a[2]), RealOf(a[3]), RealOf(a[4]));
}
BODY(DeletePoint) {
  if (CPath* p = Path(a[0])) p->DeletePoint(Int(a[1]));
}
BODY(ClearPoints) {
  if (CPath* p = Path(a[0])) p->Clear();
}
BODY(Reverse) {
  if (CPath* p = Path(a[0])) p->Reverse();
}
BODY(Mirror) {
  if (CPath* p = Path(a[0])) p->Mirror();
}
BODY(Flip) {
  if (CPath* p = Path(a[0])) p->Flip();
}
BODY(Rotate) {
  if (CPath* p = Path(a[0])) p->Rotate(RealOf(a[1]));
}
BODY(Scale) {
  if (CPath* p = Path(a[0])) p->Scale(RealOf(a[1]), RealOf(a[2]));
}
BODY(Shift) {
  if (CPath* p = Path(a[0])) p->Shift(RealOf(a[1]), RealOf(a[2]));
}

#undef BODY

}  // namespace

void InstallPathFunctions(void (*install)(std::string_view name, TRoutine routine)) {
  install("path_name", Guarded<Name>);
  install("path_get_name", Guarded<Name>);
  install("path_exists", Guarded<Exists>);
  install("path_get_length", Guarded<Property<Length>>);
  install("path_get_kind", Guarded<Property<Kind>>);
  install("path_get_closed", Guarded<Property<Closed>>);
  install("path_get_precision", Guarded<Property<Precision>>);
  install("path_get_number", Guarded<Property<Number>>);
  install("path_get_point_x", Guarded<PointField<0>>);
  install("path_get_point_y", Guarded<PointField<1>>);
  install("path_get_point_speed", Guarded<PointField<2>>);
  install("path_get_x", Guarded<PositionField<&CPath::XPosition>>);
  install("path_get_y", Guarded<PositionField<&CPath::YPosition>>);
  install("path_get_speed", Guarded<PositionField<&CPath::Speed>>);
  install("path_set_kind", Guarded<SetKind>);
  install("path_set_closed", Guarded<SetClosed>);
  install("path_set_precision", Guarded<SetPrecision>);
  install("path_add", Guarded<Add>);
  install("path_duplicate", Guarded<Duplicate>);
  install("path_assign", Guarded<Assign>);
  install("path_append", Guarded<Append>);
  install("path_delete", Guarded<Delete>);
  install("path_add_point", Guarded<AddPoint>);
  install("path_insert_point", Guarded<InsertPoint>);
  install("path_change_point", Guarded<ChangePoint>);
  install("path_delete_point", Guarded<DeletePoint>);
  install("path_clear_points", Guarded<ClearPoints>);
  install("path_reverse", Guarded<Reverse>);
  install("path_mirror", Guarded<Mirror>);
  install("path_flip", Guarded<Flip>);
  install("path_rotate", Guarded<Rotate>);
  install("path_scale", Guarded<Scale>);
  install("path_shift", Guarded<Shift>);
}

}  // namespace zr
