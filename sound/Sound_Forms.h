// The project form of sound records: the sound file as itself beside the
// project's game.json, the settings as fields of the resource's entry.
#pragma once

namespace zr {

void RegisterSoundForms();

}  // namespace zr
