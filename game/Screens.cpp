// Registers the game's top-level screens (intro, title, in-game) with the game manager.
#include "app/GameManager.h"
#include "game/MenuScreens.h"
#include "game/ScreenIds.h"
#include "game/Test2.h"
#include "game/Title.h"

namespace Skimwing {

void RegisterScreens(QV::GameManager *gameManager) {
    gameManager->AddState(new Intro());
    gameManager->AddState(new Title());
    gameManager->AddState(new Test2());
}

} // namespace Skimwing
