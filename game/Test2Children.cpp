// Makes the in-game screen's child screens: the in-game options, game over and try again.
#include "game/MenuScreens.h"
#include "game/Test2.h"

namespace Skimwing {

// The in-game options, the game-over and the try-again screens.
QV::GameState *Test2::MakeChild(int id) {
    switch (id) {
    case OptionsId:
        return new Options(true);
    case GameOverId:
        return new GameOver();
    case TryAgainId:
        return new TryAgain();
    default:
        return nullptr;
    }
}

} // namespace Skimwing
