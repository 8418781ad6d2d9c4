// Project forms of sprite, background and font records: images as PNG files,
// everything else as fields of the resource's entry in game.json.
#pragma once

namespace zr {

// Registers the three forms with the packer.
void RegisterGraphicsForms();

}  // namespace zr
