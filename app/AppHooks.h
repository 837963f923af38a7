// The hooks through which the framework calls the game: the start-up hook registers the top-level screens, the
// settings hook registers the game's options before the framework's own, the save hook runs at shutdown. The game
// defines them; programs and tests built without the game bring their own.
#pragma once

namespace QV {

class GameManager;
class Settings;

void AppInit(GameManager *gameManager);
void AppRegisterSettings(Settings *settings);
void AppSave();

} // namespace QV
