// Objects, events, actions and time lines deleted at run time may be the ones
// whose actions are running; they are kept here until no event runs.
#pragma once

#include <memory>

namespace zr {

void Retire(std::shared_ptr<void> thing);
// Frees what was retired (called between steps, when no event runs).
void FreeRetiredNow();

}  // namespace zr
