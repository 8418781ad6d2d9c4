// The project form of path records: kind, closedness, precision and the way
// points in the project's game.json.
#pragma once

namespace zr {

// Registers the form with the project reader and writer.
void RegisterPathForms();

}  // namespace zr
