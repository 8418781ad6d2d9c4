#include "Extension_Package.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Code_Constants.h"
#include "Code_Error.h"
#include "Code_Function.h"
#include "Code_Main.h"
#include "Function_External.h"
#include "platform/MessageBox.h"
#include "runner/GameFile.h"
#include "runner/Game_Tables.h"
#include "runner/TempFolder.h"
#include "runner/Trace.h"

namespace zr {

namespace {

constexpr const char* kSecurePackages = "In secure mode you cannot use extension packages.";

// What a package function id stands for once prepared.
struct RPrepared {
  int32_t external = -1;  // the external function of a library function
  bool script = false;
  std::unique_ptr<CCode> code;  // a script function's program
  std::string name;             // the name it runs under (outlives its runs)
  std::string define_error;     // why its library function could not be defined
};

struct RPackages {
  // The records without their contents and script texts.
  std::vector<CExtensionPackage> packages;
  std::vector<RPrepared> prepared;  // by function id
};

RPackages& Packages() {
  static RPackages p;
  return p;
}

const CExtensionFunction* FindFunctionByName(std::string_view name) {
  for (const auto& p : Packages().packages)
    for (const auto& file : p.s_includes)
      for (const auto& f : file.s_functions)
        if (f.s_name == name) return &f;
  return nullptr;
}

int32_t FindHook(std::string_view name) {
  const CExtensionFunction* f = FindFunctionByName(name);
  return f ? f->s_id : -1;
}

int32_t ArgCountHook(int32_t id) {
  bool any = false;
  for (const auto& p : Packages().packages)
    for (const auto& file : p.s_includes)
      for (const auto& f : file.s_functions) {
        if (f.s_id != id) continue;
        if (f.s_argcount >= 0) return f.s_argcount;
        any = true;
      }
  return any ? -1 : kNoFunction;
}

std::string NameHook(int32_t id) {
  const auto& prepared = Packages().prepared;
  if (id >= 0 && size_t(id) < prepared.size() && !prepared[size_t(id)].name.empty()) return prepared[size_t(id)].name;
  return "<undefined>";
}

bool CallHook(int32_t id, CInstance* self, CInstance* other, RValue* args, int argc, RValue& result) {
  auto& prepared = Packages().prepared;
  if (id < 0 || size_t(id) >= prepared.size()) return false;
  if (SecureMode) {
    SetErrorText(kSecurePackages);
    return false;
  }
  RPrepared& f = prepared[size_t(id)];
  if (f.script) {
    if (RunWithArguments(f.code.get(), f.name, self, other, args, argc, result)) return true;
    PrefixErrorText("In extension function " + f.name + ":");
    return false;
  }
  // A library function: the call goes on whatever happens inside it.
  const char* why = nullptr;
  if (f.external < 0) {
    SetReal(result, 0.0);
    if (!f.define_error.empty())
      ReportFunctionError("Error defining an external function.\r" + f.define_error);
    else
      ReportFunctionError(ExternalCallFailure(-1, kExternalUnknownId));
  } else if (!CallExternal(f.external, args, argc, result, &why)) {
    ReportFunctionError(ExternalCallFailure(f.external, why));
  }
  return true;
}

// Calls the function `name` of `file` without arguments on a temporary
// instance. `missing` is the text for a name the file does not have.
bool CallFileFunction(const CExtensionFile& file, const std::string& name, const char* missing) {
  if (SecureMode) {
    ReportFatal(kSecurePackages);
    return false;
  }
  const CExtensionFunction* f = nullptr;
  for (const auto& x : file.s_functions)
    if (x.s_name == name) {
      f = &x;
      break;
    }
  if (!f) {
    ReportFatal(missing + name);
    return false;
  }
  TemporaryInstance temp;
  RValue result;
  ClearError();
  if (CallHook(f->s_id, temp.get(), temp.get(), nullptr, 0, result)) return true;
  ReportFatal(ErrorRecorded() ? ErrorText() : "Unknown function or script: " + name);
  ClearError();
  return false;
}

bool CallFileFunctions(bool init) {
  for (const auto& p : Packages().packages)
    for (const auto& file : p.s_includes) {
      const std::string& name = init ? file.s_init : file.s_final;
      if (name.empty()) continue;
      if (!CallFileFunction(
              file, name,
              init ? "Could not locate initialization function " : "Could not locate finalization function "))
        return false;
    }
  return true;
}

const GameTable kPackagesTable("extension packages", ResetStage::Resources, &ResetExtensionPackages);

}  // namespace

void ResetExtensionPackages() {
  Packages() = RPackages{};
  SetExtensionHooks({});
}

namespace {

// Steps 1 and 2 of preparing: the constants (the message of each rejected
// one is added to `rejected`), the tables, the names made known. False, with
// the reason in `bad_id`, for an id outside the tables' range.
bool Declare(const GameData& game, std::vector<std::string>& rejected, std::string& bad_id) {
  // 1. The constants.
  for (const auto& p : game.extensions)
    for (const auto& file : p.s_includes)
      for (const auto& c : file.s_constants) {
        std::string error;
        if (!DefineConstant(c.s_name, c.s_value, &error)) rejected.push_back(error);
      }

  // 2. The tables, as large as the highest id asks.
  int32_t highest = -1;
  for (const auto& p : game.extensions)
    for (const auto& file : p.s_includes)
      for (const auto& f : file.s_functions) {
        if (f.s_id < 0 || f.s_id > kMaxExtensionId) {
          bad_id = ("Extension function " + f.s_name + " of package " + p.s_name + " has the id " +
                    std::to_string(f.s_id) + ", outside 0 .. " + std::to_string(kMaxExtensionId));
          return false;
        }
        highest = std::max(highest, f.s_id);
      }
  RPackages& state = Packages();
  state.prepared.resize(size_t(highest + 1));
  state.packages.reserve(game.extensions.size());
  for (const auto& p : game.extensions) {
    CExtensionPackage copy;
    copy.s_name = p.s_name;
    copy.s_folder = p.s_folder;
    for (const auto& file : p.s_includes) {
      CExtensionFile& f = copy.s_includes.emplace_back();
      f.s_filename = file.s_filename;
      f.s_kind = file.s_kind;
      f.s_init = file.s_init;
      f.s_final = file.s_final;
      f.s_functions = file.s_functions;
      for (auto& fn : f.s_functions) {
        fn.s_script.clear();
        state.prepared[size_t(fn.s_id)].name = fn.s_name;
      }
    }
    state.packages.push_back(std::move(copy));
  }
  // Names are known from here on: script functions may call each other.
  SetExtensionHooks({&FindHook, &ArgCountHook, &CallHook, &NameHook});
  return true;
}

}  // namespace

bool DeclareExtensionPackages(const GameData& game, std::vector<std::string>& problems) {
  ResetExtensionPackages();
  std::string bad_id;
  if (Declare(game, problems, bad_id)) return true;
  problems.push_back(bad_id);
  return false;
}

bool PrepareExtensionPackages(GameData& game) {
  ResetExtensionPackages();
  std::vector<std::string> folders;
  if (!game.folder.empty()) folders.push_back(game.folder);
  for (const auto& p : game.extensions) {
    const std::string folder = p.FolderName();
    if (!folder.empty() && !TempFolder().empty()) folders.push_back(TempFolder() + "/" + folder);
  }
  SetLibrarySearchFolders(std::move(folders));
  if (game.extensions.empty()) return true;
  std::vector<std::string> rejected;
  std::string bad_id;
  const bool declared = Declare(game, rejected, bad_id);
  for (const std::string& error : rejected) platform::ShowMessage(error);
  if (!declared) {
    WriteTrace(bad_id);
    return false;
  }
  RPackages& state = Packages();

  // 3. The functions.
  for (auto& p : game.extensions) {
    // Without a temporary folder the files were not written: a library file
    // is then looked for by its name alone.
    const std::string folder = TempFolder().empty() ? std::string() : TempFolder() + "/" + p.FolderName();
    for (auto& file : p.s_includes)
      for (auto& f : file.s_functions) {
        RPrepared& out = state.prepared[size_t(f.s_id)];
        if (file.s_kind == 1) {
          // In secure mode no library of a package is opened: its calls are refused anyway.
          if (SecureMode) continue;
          const int count = std::clamp(f.s_argcount, 0, kMaxExternalArguments);
          bool strings[kMaxExternalArguments] = {};
          for (int i = 0; i < count; ++i) strings[i] = f.s_argtype[size_t(i)] == 1;
          const std::string name = SafeRelativeName(file.s_filename);
          out.external = DefineExternal(folder.empty() ? name : folder + "/" + name, f.s_extname, f.s_kind != 12,
                                        f.s_returntype == 1, std::span(strings, size_t(count)), &out.define_error);
        } else if (file.s_kind == 2 && !f.s_script.empty()) {
          auto code = std::make_unique<CCode>(f.s_script, false);
          ClearError();
          if (!code->Compile()) {
            ReportFatal("COMPILATION ERROR in extension package " + p.s_name + "\r" + ErrorText());
            ClearError();
            return false;
          }
          out.code = std::move(code);
          out.script = true;
          out.external = -1;
          f.s_script.clear();
          f.s_script.shrink_to_fit();
        }
      }
  }
  return true;
}

bool InitializeExtensionPackages() { return CallFileFunctions(true); }
bool FinalizeExtensionPackages() { return CallFileFunctions(false); }

}  // namespace zr
