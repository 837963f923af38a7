// Memory straight from the system, for large buffers that are reserved for a worst case and mostly never written:
// a voxel chunk's room for its largest mesh.
#pragma once

#include <cstddef>

namespace QV {
namespace Platform {

// Zeroed memory of `bytes` whose pages take no memory until they are first written; nullptr when the system refuses.
// The C library's heap hands freed blocks out again with their pages already touched, so a block that must stay
// untouched until it is used is taken from here instead.
void *ReservePages(size_t bytes);
// Gives a reservation back whole; `bytes` is the size it was made with. Nothing for nullptr.
void ReleasePages(void *pages, size_t bytes);

} // namespace Platform
} // namespace QV
