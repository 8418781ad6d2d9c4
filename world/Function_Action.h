// Running action lists: blocks, questions with else, repeat, exit, the
// instances an action applies to, the relative flag; compiling actions; and
// the builtin action_ functions.
#pragma once

#include <cstdint>
#include <string_view>

#include "code/Code_Function.h"

namespace zr {

class CEvent;
class CAction;

// Runs the actions of `event` for self and other.
void RunActions(CInstance* self, CInstance* other, CEvent* event);

// Compiling the actions of the game (the preparation steps).
bool CompileAction(CAction& action);
bool CompileEvent(CEvent& event);
// Objects in index order, events in type and number order; the error
// context names the object and event of a failing action.
bool CompileObjects();
bool CompileTimeLines();
bool PrepareTriggers();

void InstallActionFunctions(void (*install)(std::string_view name, TRoutine routine));

}  // namespace zr
