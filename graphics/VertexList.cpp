// Vertex and index lists: allocation, binding their arrays to the render layer and drawing.
#include "graphics/VertexList.h"

#include <cstdlib>

namespace QV {

// Capacity starts at 0 even with supplied storage; a null pointer marks the list as having nothing
// of its own yet.
VertexListBase::VertexListBase(void *externalStorage, uint32_t vertexStride)
    : primitive(0), data(static_cast<unsigned char *>(externalStorage)), count(0), writeOffset(0),
      external(externalStorage != nullptr), capacity(0), stride(vertexStride) {}

VertexListBase::~VertexListBase() {
    if (!external)
        std::free(data);
    // The normal-line buffer is always the list's own, whatever the vertex storage is.
    std::free(normalLines);
}

void VertexListBase::Draw() const {
    RAL::DrawArrays(static_cast<RAL::Primitive>(primitive), 0, static_cast<int>(count));
}

bool VertexListBase::Allocate(uint32_t n) {
    // Supplied storage is left to its owner; only the list's own block is freed.
    if (!external)
        std::free(data);
    capacity = n;
    data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(n) * stride));
    // The new block is the list's own whatever storage it replaced, so the destructor must free it.
    external = false;
    // A zero-size request counts as success even if malloc returns null.
    return data != nullptr || n == 0;
}

float *VertexListBase::PrepareNormalLines(uint32_t points) {
    // The buffer only grows: 4 vertices give 8 points, or 24 floats, and a later call for fewer
    // points reuses it. On failure the old buffer stays and null is returned.
    if (points > normalLinesCapacity) {
        float *grown = static_cast<float *>(std::malloc(static_cast<size_t>(points) * 3 * sizeof(float)));
        if (!grown)
            return nullptr;
        std::free(normalLines);
        normalLines = grown;
        normalLinesCapacity = points;
    }
    return normalLines;
}

IndexList<unsigned short>::~IndexList() {
    std::free(indices);
}

bool IndexList<unsigned short>::Allocate(uint32_t n) {
    std::free(indices);
    indices = static_cast<unsigned short *>(std::malloc(static_cast<size_t>(n) * sizeof(unsigned short)));
    return indices != nullptr || n == 0;
}

void IndexList<unsigned short>::Draw() const {
    if (count == 0)
        return;
    RAL::DrawElements(RAL::Primitive::Triangles, static_cast<int>(count), RAL::DataType::UnsignedShort, indices);
}

} // namespace QV
