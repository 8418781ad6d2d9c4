// The particle functions of the script language (part_ and effect_) and the
// particle actions, and the hooks through which the step updates the
// particle systems and the room drawing draws them.
#pragma once

#include <string_view>

#include "code/Code_Function.h"

namespace zr {

void InstallParticleFunctions(void (*install)(std::string_view name, TRoutine routine));
// Sets the step's particle hook, the room drawing's particle hooks and the
// room start's clearing of the effects.
void InstallParticles();

}  // namespace zr
