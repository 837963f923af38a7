// One parameter slot of an asset entry (`QV::ResourceParameter`): a key and its value as given in the resource list.
// The asset registry fills eight of them per entry; the asset classes (textures, sounds, songs, models) read the
// keys they know in their SetParameters.
#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace QV {

struct ResourceParameter {
    uint32_t key = 0;       // StringHash of the parameter's name; 0 marks an empty slot
    uint32_t valueHash = 0; // StringHash of the value text
    StringDyn value;
};

// Slots per entry.
constexpr unsigned ResourceParameterCount = 8;

} // namespace QV
