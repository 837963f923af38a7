// The game's hooks into the framework: who it is (the container key) and which screens and settings exist.
#include "app/AppHooks.h"
#include "app/GameManager.h"
#include "foundation/AppIdentity.h"
#include "foundation/ProtectedText.h"
#include "foundation/Settings.h"
#include "game/ScreenIds.h"

namespace QV {

void AppInit(GameManager *gameManager) {
    // Every protected file is read with this key, so it is set before anything is loaded.
    SetProtectedTextKey(AppIdentity.containerKey);
    // The game cannot run on a damaged installation: it stops with the file named rather than show a black window.
    gameManager->SetRequiresInstallation(true);
    Skimwing::RegisterScreens(gameManager);
}

void AppRegisterSettings(Settings *settings) {
    settings->Register("fullscreen", "1");
}

void AppGraphicsInit() {}

void AppSave() {}

} // namespace QV
