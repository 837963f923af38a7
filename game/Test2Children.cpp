#include "game/Test2.h"

namespace Skimwing {

// The in-game options, game-over and try-again screens join here when the game has them.
QV::GameState *Test2::MakeChild(int) {
    return nullptr;
}

} // namespace Skimwing
