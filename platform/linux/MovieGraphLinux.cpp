// Linux has no video graph for the game: every creation fails and movies stay unloaded.
#include "platform/MovieGraph.h"

namespace QV {
namespace Platform {

namespace {
MovieGraphFactory g_factory = nullptr;
}

void SetMovieGraphFactory(MovieGraphFactory factory) {
    g_factory = factory;
}

bool CreateMovieGraph(MovieGraph **out) {
    if (out == nullptr)
        return false;
    *out = nullptr;
    if (g_factory)
        return g_factory(out);
    return false;
}

} // namespace Platform
} // namespace QV
