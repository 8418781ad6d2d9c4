// The project form of script records: each script is a plain .gml file.
#pragma once

namespace zr {

// Registers the form with the project reader and writer.
void RegisterScriptForms();

}  // namespace zr
