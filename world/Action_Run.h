// Running action lists: blocks, questions with else, repeat, exit, the
// instances an action applies to, the relative flag; and compiling the
// actions of objects, time lines and triggers.
#pragma once

#include <cstdint>

namespace zr {

class CEvent;
class CAction;
class CInstance;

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

}  // namespace zr
