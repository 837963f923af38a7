// The game's hooks into the framework: who it is (the container key) and which screens and settings exist.
#include "app/host/AppHooks.h"
#include "app/host/GameManager.h"
#include "foundation/AppIdentity.h"
#include "foundation/ProtectedText.h"
#include "foundation/Settings.h"
#include "game/MenuScreens.h"
#include "game/Title.h"
#if __has_include("game/Test2.h")
#include "game/Test2.h"
#define SKIMWING_HAS_GAME_SCREEN 1
#endif

namespace QV {

void AppInit(GameManager *gameManager) {
    // Every protected file is read with this key, so it is set before anything is loaded.
    SetProtectedTextKey(AppIdentity.containerKey);
    gameManager->AddState(new Skimwing::Intro());
    gameManager->AddState(new Skimwing::Title());
#ifdef SKIMWING_HAS_GAME_SCREEN
    gameManager->AddState(new Skimwing::Test2());
#endif
}

void AppRegisterSettings(Settings *settings) {
    settings->Register("fullscreen", "1");
}

void AppGraphicsInit() {}

void AppSave() {}

} // namespace QV
