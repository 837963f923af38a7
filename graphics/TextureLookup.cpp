// The installed look-up that finds a texture asset by the hash of its name.
#include "graphics/TextureLookup.h"

namespace QV {

namespace {
TextureLookupFunction g_lookup = nullptr;
}

void SetTextureLookup(TextureLookupFunction lookup) {
    g_lookup = lookup;
}

Texture2D *LookupTexture(uint32_t id) {
    return g_lookup ? g_lookup(id) : nullptr;
}

} // namespace QV
