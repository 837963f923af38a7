// Finds a texture asset by the string hash of its name, for the materials of models and the emitters of particle
// effects. The asset registry installs its lookup when it is created; tests install their own. Without one, no
// texture is found and those users draw untextured (materials) or not at all (emitters).
#pragma once

#include <cstdint>

namespace QV {

class Texture2D;

// Returns the loaded texture or null. The pointer is the registry's: a caller that keeps it takes its own reference.
using TextureLookupFunction = Texture2D *(*)(uint32_t id);

// nullptr removes the lookup.
void SetTextureLookup(TextureLookupFunction lookup);
// The installed lookup's answer, or null when none is installed.
Texture2D *LookupTexture(uint32_t id);

} // namespace QV
