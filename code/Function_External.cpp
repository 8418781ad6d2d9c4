/*
 * Keeps a table of native library functions defined at run time and calls them with the language's
 * values. DefineExternal opens a library once per lower-cased name, reusing a handle already open,
 * then finds the function, prepares its call signature and returns its index in the table; that
 * index is the id CallExternal takes. CallExternal checks the id, the argument count and whether
 * the library was freed, then hands reals by value and strings as pointers into per-function
 * buffers. FreeExternalLibrary closes one library and marks its functions freed, while
 * ResetExternalFunctions drops everything. The builtins at the end wrap these for scripts and
 * refuse every call in secure mode.
 */
#include "Function_External.h"

#include <memory>

#include "Code_Function.h"
#include "platform/Native_Library.h"
#include "runner/TempFolder.h"
#include "runner/Trace.h"

namespace zr {

namespace {

// Only ASCII capitals are lowered, so "Foo.DLL" and "foo.dll" give the same key and share one open
// library.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// One open library per key, never two: a library is recorded only when no entry with its key was
// found.
struct RLibrary {
  std::string key;  // the name in lower case
  void* handle = nullptr;
};

// One defined function. Its signature is prepared when it is defined; a call
// copies its string arguments into buffers of its own, which keep their room
// from call to call.
struct RExternal {
  std::string key;  // the library's name in lower case
  std::string function;
  void* handle = nullptr;  // nullptr once the library was freed
  bool result_string = false;
  bool stdcall = false;
  int count = 0;
  bool string_args[kMaxExternalArguments] = {};
  platform::NativeCall call;
  std::string text[kMaxExternalArguments];
};

// Each function sits behind a unique_ptr, so its prepared call and text buffers keep their address
// while the vector grows.
struct RExternals {
  std::vector<RLibrary> libraries;
  std::vector<std::unique_ptr<RExternal>> functions;
  // The folders OpenNativeLibrary searches, replaced whole by SetLibrarySearchFolders.
  std::vector<std::string> folders;
};

RExternals& Ext() {
  static RExternals e;
  return e;
}

}  // namespace

void SetLibrarySearchFolders(std::vector<std::string> folders) { Ext().folders = std::move(folders); }
void AddLibrarySearchFolder(std::string folder) { Ext().folders.push_back(std::move(folder)); }

// Search folders are kept. Ids defined earlier then fail as unknown, and new ids start again at 0.
void ResetExternalFunctions() {
  RExternals& e = Ext();
  e.functions.clear();
  for (RLibrary& l : e.libraries) platform::CloseNativeLibrary(l.handle);
  e.libraries.clear();
}

int32_t DefineExternal(std::string_view library, std::string_view function, bool stdcall, bool result_string,
                       std::span<const bool> string_args, std::string* why) {
  // Every failure is written to the trace, copied into `why` when one is given, and gives the
  // failed id -1.
  auto fail = [&](std::string text) {
    WriteTrace(text);
    if (why) *why = std::move(text);
    return -1;
  };
  const int count = int(string_args.size());
  if (count > kMaxExternalArguments) return fail("DLL functions can have at most 16 arguments");
  // Past kMaxExternalStringArguments arguments, all of them must be reals: six reals pass, six
  // with one string fail.
  if (count > kMaxExternalStringArguments)
    for (bool s : string_args)
      if (s) return fail("DLL functions with more than 4 arguments cannot have string arguments");

  RExternals& e = Ext();
  const std::string key = Lower(library);
  void* handle = nullptr;
  for (const RLibrary& l : e.libraries)
    if (l.key == key) handle = l.handle;
  // Records whether this call opened the library, so a failure closes only a library it opened and
  // never one that other functions still use.
  bool opened = false;
  if (!handle) {
    std::string error;
    handle = platform::OpenNativeLibrary(library, e.folders, error);
    if (!handle) return fail("LoadLibrary on DLL " + std::string(library) + " failed - error - " + error);
    opened = true;
  }
  std::string error;
  const std::string name(function);
  void* address = platform::FindNativeFunction(handle, name, error);
  if (!address) {
    if (opened) platform::CloseNativeLibrary(handle);
    return fail("GetProcAddress for " + name + " on DLL " + std::string(library) + " failed - error - " + error);
  }
  auto f = std::make_unique<RExternal>();
  f->key = key;
  f->function = name;
  f->handle = handle;
  f->result_string = result_string;
  f->stdcall = stdcall;
  f->count = count;
  platform::NativeKind kinds[kMaxExternalArguments];
  for (int i = 0; i < count; ++i) {
    f->string_args[i] = string_args[size_t(i)];
    kinds[i] = f->string_args[i] ? platform::NativeKind::String : platform::NativeKind::Real;
  }
  if (!f->call.Prepare(address, result_string ? platform::NativeKind::String : platform::NativeKind::Real,
                       std::span(kinds, size_t(count)))) {
    if (opened) platform::CloseNativeLibrary(handle);
    return fail("The call of " + name + " on DLL " + std::string(library) + " cannot be prepared");
  }
  // The library is recorded only once its function is fully defined; a failed define leaves
  // nothing open behind it.
  if (opened) e.libraries.push_back({key, handle});
  e.functions.push_back(std::move(f));
  // The id is the table index: the third successful define returns 2.
  return int32_t(e.functions.size() - 1);
}

bool CallExternal(int32_t id, const RValue* args, int argc, RValue& result, const char** why) {
  // The result is the real 0 on every failure path below.
  SetReal(result, 0.0);
  RExternals& e = Ext();
  if (id < 0 || size_t(id) >= e.functions.size()) {
    *why = kExternalUnknownId;
    return false;
  }
  RExternal& f = *e.functions[size_t(id)];
  // The count must match exactly; there are no default arguments.
  if (argc != f.count) {
    *why = kExternalWrongCount;
    return false;
  }
  if (!f.handle) {
    *why = kExternalFreed;
    return false;
  }
  // Each slot of values points at a double or at a const char*, in the order and kinds the call
  // was prepared with.
  void* values[kMaxExternalArguments];
  double reals[kMaxExternalArguments];
  const char* texts[kMaxExternalArguments];
  for (int i = 0; i < argc; ++i) {
    if (f.string_args[i]) {
      // A copy of its own: the function may write into the bytes it gets.
      f.text[i].assign(TextOf(args[i]));
      texts[i] = f.text[i].c_str();
      values[i] = &texts[i];
    } else {
      reals[i] = RealOf(args[i]);
      values[i] = &reals[i];
    }
  }
  if (f.result_string) {
    const char* out = nullptr;
    f.call.Call(values, &out);
    // A null string result becomes the empty string.
    SetString(result, out ? std::string_view(out) : std::string_view());
  } else {
    double out = 0.0;
    f.call.Call(values, &out);
    SetReal(result, out);
  }
  return true;
}

// Pointers are compared, not texts: only the kExternalUnknownId constant itself gets the id
// appended, e.g. id 7 gives that reason followed by "7".
std::string ExternalCallFailure(int32_t id, const char* why) {
  return why == kExternalUnknownId ? std::string(why) + std::to_string(id) : std::string(why);
}

// The functions of the library stay in the table with no handle, so their ids keep failing with
// kExternalFreed instead of becoming unknown.
void FreeExternalLibrary(std::string_view library) {
  RExternals& e = Ext();
  const std::string key = Lower(library);
  for (size_t i = 0; i < e.libraries.size(); ++i) {
    if (e.libraries[i].key != key) continue;
    platform::CloseNativeLibrary(e.libraries[i].handle);
    e.libraries.erase(e.libraries.begin() + std::ptrdiff_t(i));
    break;
  }
  for (auto& f : e.functions)
    if (f->key == key) f->handle = nullptr;
}

// ---- The builtins ---------------------------------------------------------------

namespace {

constexpr const char* kSecureDll = "In secure mode you cannot use DLLs";
constexpr const char* kDefineFailed = "Error defining an external function.";

// Every builtin below checks this first and returns at once when it reports.
bool RefusedInSecureMode() {
  if (!SecureMode) return false;
  ReportFunctionError(kSecureDll);
  return true;
}

// Defines and returns the id, or reports the failure with its reason and
// returns -1.
void Define(RValue& r, const RValue& library, const RValue& function, bool stdcall, bool result_string,
            std::span<const bool> string_args) {
  // On failure -1 is still returned to the script, after the report.
  std::string why;
  const int32_t id = DefineExternal(ArgText(library), ArgText(function), stdcall, result_string, string_args, &why);
  if (id < 0) ReportFunctionError(std::string(kDefineFailed) + "\r" + why);
  ReturnReal(r, double(id));
}

// When the call fails, the result keeps the real 0 that CallExternal set.
void Call(RValue& r, const RValue& id, const RValue* args, int argc) {
  const int32_t n = ArgInt(id);
  const char* why = nullptr;
  if (!CallExternal(n, args, argc, r, &why)) ReportFunctionError(ExternalCallFailure(n, why));
}

ZR_ROUTINE(FExternalDefine) {
  if (RefusedInSecureMode()) return;
  // Arguments are library, function, convention (1 is stdcall), result kind (1 is string), count,
  // then one kind per argument: a count of 2 needs exactly 7.
  if (argc < 5) {
    ReportFunctionError("Wrong number of arguments to external_define()");
    return;
  }
  const int count = ArgInt(a[4]);
  if (count < 0 || count > kMaxExternalArguments) {
    ReportFunctionError("DLL functions can have at most 16 arguments");
    return;
  }
  if (argc != count + 5) {
    ReportFunctionError("Wrong number of arguments to external_define()");
    return;
  }
  bool strings[kMaxExternalArguments] = {};
  for (int i = 0; i < count; ++i) {
    const int32_t kind = ArgInt(a[5 + i]);
    strings[i] = kind == 1;
    // Beyond four arguments every kind must be the real one, 0.
    if (kind != 0 && count > kMaxExternalStringArguments) {
      ReportFunctionError("DLL functions with more than 4 arguments cannot have string arguments");
      return;
    }
  }
  Define(r, a[0], a[1], ArgInt(a[2]) == 1, ArgInt(a[3]) == 1, std::span(strings, size_t(count)));
}

ZR_ROUTINE(FExternalCall) {
  if (RefusedInSecureMode()) return;
  if (argc < 1) return;
  Call(r, a[0], a + 1, argc - 1);
}

ZR_ROUTINE(FExternalFree) {
  if (RefusedInSecureMode()) return;
  FreeExternalLibrary(ArgText(a[0]));
}

// external_defineN, N of 0 .. 4: library, name, the N argument kinds, result kind.
template <int N>
ZR_ROUTINE(FExternalDefineN) {
  if (RefusedInSecureMode()) return;
  // One extra element keeps the array non-empty when N is 0, since a zero-length array is not
  // standard C++.
  bool strings[N + 1] = {};
  for (int i = 0; i < N; ++i) strings[i] = ArgInt(a[2 + i]) == 1;
  // These forms always use the non-stdcall convention. The result kind follows the N kinds:
  // external_define2 reads its kinds from a[2] and a[3] and its result kind from a[4].
  Define(r, a[0], a[1], false, ArgInt(a[2 + N]) == 1, std::span(strings, size_t(N)));
}

// external_defineN, N of 5 .. 8: library, name, result kind; every argument a real.
template <int N>
ZR_ROUTINE(FExternalDefineReals) {
  if (RefusedInSecureMode()) return;
  // All false, so every argument is a real; N is at least 5, so the array is never empty.
  const bool strings[N] = {};
  Define(r, a[0], a[1], false, ArgInt(a[2]) == 1, std::span(strings, size_t(N)));
}

template <int N>
ZR_ROUTINE(FExternalCallN) {
  if (RefusedInSecureMode()) return;
  // Exactly N arguments follow the id; CallExternal rejects an id defined with another count.
  Call(r, a[0], a + 1, N);
}

ZR_ROUTINE(FGetFunctionAddress) {
  if (RefusedInSecureMode()) return;
  const std::string_view name = ArgText(a[0]);
  // Linear search through every builtin; the first with the name wins, and its routine's address
  // is returned as a real, or -1 when none matches.
  for (int32_t i = 0; i < FunctionCount(); ++i) {
    const RFunction* f = GetFunction(i);
    if (f && f->f_name == name) {
      ReturnReal(r, double(reinterpret_cast<uintptr_t>(f->f_routine)));
      return;
    }
  }
  ReturnReal(r, -1.0);
}

// The name each builtin is installed under, paired with its routine.
const RoutineEntry kExternalRoutines[] = {
    {"external_define", FExternalDefine},
    {"external_call", FExternalCall},
    {"external_free", FExternalFree},
    {"get_function_address", FGetFunctionAddress},
    {"external_define0", FExternalDefineN<0>},
    {"external_define1", FExternalDefineN<1>},
    {"external_define2", FExternalDefineN<2>},
    {"external_define3", FExternalDefineN<3>},
    {"external_define4", FExternalDefineN<4>},
    {"external_define5", FExternalDefineReals<5>},
    {"external_define6", FExternalDefineReals<6>},
    {"external_define7", FExternalDefineReals<7>},
    {"external_define8", FExternalDefineReals<8>},
    {"external_call0", FExternalCallN<0>},
    {"external_call1", FExternalCallN<1>},
    {"external_call2", FExternalCallN<2>},
    {"external_call3", FExternalCallN<3>},
    {"external_call4", FExternalCallN<4>},
    {"external_call5", FExternalCallN<5>},
    {"external_call6", FExternalCallN<6>},
    {"external_call7", FExternalCallN<7>},
    {"external_call8", FExternalCallN<8>},
};

}  // namespace

// Hands each entry to `install` in table order.
void InstallExternalFunctions(TInstallRoutine install) {
  for (const RoutineEntry& e : kExternalRoutines) install(e.name, e.routine);
}

}  // namespace zr
