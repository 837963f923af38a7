// A recording GL back end for the render-layer tests: installs a GL table whose entry points append each call
// (name, numeric arguments, pointer, matrix) to a list instead of reaching OpenGL.
#pragma once

#include "platform/Gl.h"

#include <string>
#include <vector>

namespace RalTesting {

struct GlCall {
    std::string name;
    std::vector<double> args;
    const void *pointer = nullptr;
    std::vector<float> matrix;
    // DrawArrays only: the drawn vertices as floats, read through the last float vertex array record (interleaved
    // lists give every attribute of a vertex: stride / 4 floats each).
    std::vector<float> vertices;
    int floatsPerVertex = 0;
};

// Installs the recording table for its lifetime; only one exists at a time.
class GlRecorder {
public:
    GlRecorder();
    ~GlRecorder();
    GlRecorder(const GlRecorder &) = delete;
    GlRecorder &operator=(const GlRecorder &) = delete;

    void Clear() { calls.clear(); }
    size_t Count(const std::string &name) const;
    std::vector<GlCall> Named(const std::string &name) const;
    // The call names in order, for sequence checks.
    std::vector<std::string> Names() const;

    std::vector<GlCall> calls;
};

} // namespace RalTesting
