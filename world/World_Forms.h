// Project forms of objects, rooms, time lines and triggers: descriptions in
// the project's game.json, every piece of code in a .gml file of its own.
#pragma once

namespace zr {

// Registers the four forms with the project reader and writer.
void RegisterWorldForms();

}  // namespace zr
