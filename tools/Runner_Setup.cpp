/*
 * Binds the builtin routines of every subsystem into the function table once, then puts a run
 * together by adding the program parameters, the load steps, the preparation work and each
 * subsystem's runtime hooks. InstallRunner calls InstallAllFunctions itself, so everything it
 * installs sits on top of a bound table. UnsetRequiredHooks gathers from five hook groups the
 * names that nothing set, and CheckRequiredHooks reports them on standard error.
 * InstallProjectForms registers only the record forms that pack and unpack need, without binding
 * functions or hooks.
 */
#include "tools/Runner_Setup.h"

#include <cstdio>
#include <memory>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Extension_Package.h"
#include "code/Function_External.h"
#include "code/Function_System.h"
#include "code/Script_Class.h"
#include "code/Script_Forms.h"
#include "datastructs/Function_Data_Structures.h"
#include "dialogs/Debug_Window.h"
#include "dialogs/Game_Info.h"
#include "dialogs/Splash.h"
#include "dialogs/Dialog_Error.h"
#include "dialogs/Function_Dialogs.h"
#include "files/Function_File.h"
#include "graphics/Function_3D.h"
#include "graphics/Function_Graphics.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Forms.h"
#include "graphics/Graphics_Main.h"
#include "graphics/Graphics_Transition.h"
#include "graphics/Room_Draw.h"
#include "motion/Function_Motion.h"
#include "motion/Function_Path.h"
#include "motion/Motion_World.h"
#include "motion/Path_Class.h"
#include "motion/Path_Forms.h"
#include "multiplayer/Function_Multiplayer.h"
#include "multiplayer/Mplay_Main.h"
#include "particles/Function_Particles.h"
#include "runner/GameFile.h"
#include "runner/Run_Main.h"
#include "runner/Runner_Load.h"
#include "runner/TempFolder.h"
#include "runner/Trace.h"
#include "sound/Function_Sound.h"
#include "sound/Sound_Class.h"
#include "sound/Sound_Forms.h"
#include "world/Action_Run.h"
#include "world/Event_Main.h"
#include "world/Function_Room.h"
#include "world/Game_Save.h"
#include "world/Room_Class.h"
#include "world/World_Forms.h"
#include "world/World_Load.h"
#include "world/World_Run.h"
#include "platform/MessageBox.h"

namespace zr {

namespace {

// Asks for the size only to learn whether `index` names a background; the width and height are
// thrown away. The room and tile families take it to test background indices.
bool GameBackgroundExists(int32_t index) {
  int32_t w, h;
  return Background_Size(index, w, h);
}

// A name the table does not know is traced and skipped, so one stale name does not stop the rest
// of the families from binding.
void Bind(std::string_view name, TRoutine routine) {
  if (!BindFunction(name, routine)) WriteTrace("No builtin function is named " + std::string(name));
}

}  // namespace

// The static flag makes every call after the first return at once, so running InstallRunner again,
// or calling this directly too, never binds a second time. The family binds come after
// RegisterBuiltinFunctions, and Bind traces any name BindFunction refuses.
void InstallAllFunctions() {
  static bool done = false;
  if (done) return;
  done = true;
  InstallWorldVariables();
  RegisterBuiltinFunctions();
  InstallWorldFunctions(Bind);
  InstallDataStructureFunctions(Bind);
  InstallFileFunctions(Bind);
  InstallMultiplayerFunctions(Bind);
  InstallSystemFunctions(Bind);
  InstallExternalFunctions(Bind);
  InstallGraphicsFunctions(Bind);
  Install3DFunctions(Bind);
  InstallTransitionFunctions(Bind);
  InstallRoomFunctions(Bind, &GameBackgroundExists);
  InstallTileFunctions(Bind, &GameBackgroundExists);
  InstallPathFunctions(Bind);
  InstallMotionFunctions(Bind);
  InstallMotionWorldFunctions(Bind);
  InstallSaveGameFunctions(Bind);
  InstallParticleFunctions(Bind);
  InstallSoundFunctions(Bind);
  dialogs::InstallGameInfoFunctions(Bind);
  dialogs::InstallVideoSplashFunctions(Bind);
  InstallDialogFunctions(Bind);
}

namespace {

// Records are read into their tables as soon as the file is read, so a bad
// record fails the load, in the order of their chunks. Sprites, backgrounds and fonts come before the
// world, whose tiles ask for background sizes; paths come before the world,
// whose code may name them.
std::vector<TGameWork> LoadSteps() {
  // Each step takes the game and returns false to fail the load; the vector's order is the order
  // the steps run.
  return {
      [](GameData& g) { return Sound_Load(g.resources[kSounds]); },
      [](GameData& g) { return LoadGraphicsResources(g); },
      [](GameData& g) { return LoadPaths(g.resources[kPaths]); },
      [](GameData& g) {
        // The registry game id and the multiplayer GUID are set before the scripts and the world
        // are loaded.
        SetRegistryGameId(g.game_id);
        mplay::SetGameGuid(g.game_guid);
        // A failed script load ends this step before any room is read.
        if (!LoadScripts(g.resources[kScripts])) return false;
        RRoomLoad rooms;
        // Tiles learn background sizes through this callback; the graphics step, which runs
        // earlier, has already loaded the backgrounds.
        rooms.background_size = [](int32_t ind, int32_t& w, int32_t& h) { return Background_Size(ind, w, h); };
        return LoadWorld(g, rooms);
      },
  };
}

// The work of each preparation step (the included files are the runner's
// own). The steps run in the order of PrepareStepId.
void InstallPrepareWork() {
  // The lambdas adapt work that takes no GameData to the step's signature.
  SetPrepareWork(PrepareStepId::ExtensionPackages, &PrepareExtensionPackages);
  SetPrepareWork(PrepareStepId::Constants, &PrepareConstants);
  SetPrepareWork(PrepareStepId::Triggers, [](GameData&) { return PrepareTriggers(); });
  SetPrepareWork(PrepareStepId::Scripts, &PrepareScripts);
  SetPrepareWork(PrepareStepId::TimeLineActions, [](GameData&) { return CompileTimeLines(); });
  SetPrepareWork(PrepareStepId::ObjectActions, [](GameData&) { return CompileObjects(); });
  // Sound preparation cannot fail this step; it always reports success.
  SetPrepareWork(PrepareStepId::Sounds, [](GameData&) {
    Sound_PrepareAll();
    return true;
  });
  // If graphics fail to start, the step fails before the game information or the debug window is
  // set up.
  SetPrepareWork(PrepareStepId::Graphics, [](GameData& g) {
    if (!Init_Graphics()) return false;
    dialogs::SetGameInformation(g.game_info);
    // A game in debug mode gets the debug window beside it (never without a screen).
    if (g.debug_enabled) InstallDebugMode(!platform::Headless());
    return true;
  });
}

}  // namespace

// Functions are bound first, then the parameters, the load steps and the preparation work, then
// each subsystem installs its own hooks.
void InstallRunner(std::vector<std::string> parameters) {
  InstallAllFunctions();
  SetProgramParameters(std::move(parameters));
  SetLoadSteps(LoadSteps());
  InstallPrepareWork();
  InstallGraphics();
  InstallWorldRun();
  InstallMotionWorld();
  InstallSavedGames();
  // Fitting the window after a saved game loads is done by Room_Set_Region; this is set after
  // InstallSavedGames.
  SaveGameHooks().fit_window = &Room_Set_Region;
  InstallParticles();
  InstallSoundRun();
  dialogs::InstallGameInfo();
  dialogs::InstallRichTextSplash();
  dialogs::InstallErrorWindow();
  InstallMultiplayerRun();
}

// Concatenates the names group by group: load, loop, error, step, then saved-game hooks. The
// result is empty when all are set.
std::vector<std::string> UnsetRequiredHooks() {
  std::vector<std::string> unset;
  for (auto list : {UnsetLoadHooks(), UnsetLoopHooks(), UnsetErrorHooks(), UnsetStepHooks(), UnsetSaveGameHooks()})
    unset.insert(unset.end(), list.begin(), list.end());
  return unset;
}

// Joins the names with ", ": {"a", "b"} prints "a, b". Only reports the problem; the caller
// decides whether to stop.
bool CheckRequiredHooks() {
  const std::vector<std::string> unset = UnsetRequiredHooks();
  if (unset.empty()) return true;
  std::string names;
  for (const std::string& n : unset) names += (names.empty() ? "" : ", ") + n;
  std::fprintf(stderr, "zandrel: internal error: the runner was put together without %s\n", names.c_str());
  return false;
}

// Unlike InstallAllFunctions, this has no once-only guard; the test fixtures call it in every
// SetUp.
void InstallProjectForms() {
  RegisterScriptForms();
  RegisterWorldForms();
  RegisterGraphicsForms();
  RegisterPathForms();
  RegisterSoundForms();
}

}  // namespace zr
