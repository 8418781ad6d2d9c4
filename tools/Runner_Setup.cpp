#include "tools/Runner_Setup.h"

#include <memory>

#include "code/Code_Function.h"
#include "code/Function_System.h"
#include "code/Script_Class.h"
#include "code/Script_Forms.h"
#include "datastructs/Function_Data_Structures.h"
#include "files/Function_File.h"
#include "graphics/Function_Graphics.h"
#include "graphics/Graphics_Forms.h"
#include "graphics/Graphics_Main.h"
#include "motion/Function_Motion.h"
#include "motion/Function_Path.h"
#include "motion/Motion_World.h"
#include "motion/Path_Class.h"
#include "motion/Path_Forms.h"
#include "runner/GameFile.h"
#include "runner/Runner_Load.h"
#include "runner/TempFolder.h"
#include "runner/Trace.h"
#include "world/World_Forms.h"
#include "world/World_Load.h"
#include "world/World_Run.h"
#include "platform/MessageBox.h"

namespace zr {

namespace {

void Bind(std::string_view name, TRoutine routine) {
  if (!BindFunction(name, routine)) WriteTrace("No builtin function is named " + std::string(name));
}

}  // namespace

void InstallAllFunctions() {
  static bool done = false;
  if (done) return;
  done = true;
  InstallWorldVariables();
  RegisterBuiltinFunctions();
  InstallWorldFunctions(Bind);
  InstallDataStructureFunctions(Bind);
  InstallFileFunctions(Bind);
  InstallSystemFunctions(Bind);
  InstallGraphicsFunctions(Bind);
  InstallPathFunctions(Bind);
  InstallMotionFunctions(Bind);
  InstallMotionWorldFunctions(Bind);
}

void InstallRunner(std::vector<std::string> parameters) {
  InstallAllFunctions();
  SetProgramParameters(std::move(parameters));
  // Sprites, backgrounds and fonts are read before the world, whose tiles ask
  // for background sizes.
  InstallGraphics();
  // Paths come before the world, whose code may name them.
  AddLoadStep([](GameData& g) { return LoadPaths(g.resources[kPaths]); });
  // Records are read into their tables as soon as the file is read, so a bad
  // record fails the load.
  AddLoadStep([](GameData& g) {
    SetRegistryGameId(g.game_id);
    if (!LoadScripts(g.resources[kScripts])) return false;
    RWorldLoad load;
    load.find_function = [](std::string_view name) { return FindFunction(name); };
    load.report = [](const std::string& text) { platform::ShowMessage(text); };
    load.background_size = [](int32_t ind, int32_t& w, int32_t& h) { return Background_Size(ind, w, h); };
    return LoadWorld(g, load);
  });
  InstallScriptPreparation();
  InstallWorldRun();
  InstallMotionWorld();
}

void InstallProjectForms() {
  RegisterScriptForms();
  RegisterWorldForms();
  RegisterGraphicsForms();
  RegisterPathForms();
}

}  // namespace zr
