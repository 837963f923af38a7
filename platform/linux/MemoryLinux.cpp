// Reserving and releasing pages straight from the system with mmap, for the voxel meshes' room.
#include "platform/Memory.h"

#include <sys/mman.h>

namespace QV {
namespace Platform {

void *ReservePages(size_t bytes) {
    if (bytes == 0)
        return nullptr;
    void *pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void ReleasePages(void *pages, size_t bytes) {
    if (pages)
        munmap(pages, bytes);
}

} // namespace Platform
} // namespace QV
