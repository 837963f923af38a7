// The game's screen ids and the small helpers every menu screen uses to read and write its layout variables.
#pragma once

#include "app/GameState.h"

#include <cstdint>

namespace QV {
class Layout;
}

namespace Skimwing {

enum ScreenId : int {
    ScreenId_Intro = 0,
    ScreenId_Title = 1,
    ScreenId_Options = 2,
    ScreenId_Highscores = 3,
    ScreenId_Achievements = 4,
    ScreenId_GameOver = 5,
    ScreenId_TryAgain = 6,
    ScreenId_Game = 7,
    ScreenId_Welcome = 9,
    ScreenId_Login = 11,
};

// The id a child asks its parent's list for to close itself.
constexpr int CloseChild = -2;

namespace ScreenVars {

// Readers of a layout variable (a missing layout or variable reads as 0 / false / empty).
int GetInt(QV::Layout *layout, const char *name);
float GetFloat(QV::Layout *layout, const char *name);
bool GetBool(QV::Layout *layout, const char *name);
const char *GetText(QV::Layout *layout, const char *name);
// A click variable: true when set (non-zero).
bool IsSet(QV::Layout *layout, const char *name);
// Writers; text is stored verbatim (never evaluated as an operator), also as the initial value.
void SetText(QV::Layout *layout, const char *name, const char *text);
void SetInt(QV::Layout *layout, const char *name, int value);
void SetFloat(QV::Layout *layout, const char *name, float value);

} // namespace ScreenVars

// Whether the game manager's top-level list is switching.
bool TopLevelSwitching();
// Whether the screen's parent's list is switching (false for a top-level screen).
bool ParentSwitching(const QV::GameState *screen);
// Whether the screen has a child current or about to become current.
bool HasChildOpen(QV::GameState *screen);
// Asks the screen's parent to close it (with its exit layout).
void CloseThisChild(QV::GameState *screen);

} // namespace Skimwing

namespace QV {
class GameManager;
}

namespace Skimwing {

// Creates the three top-level screens (intro, title, game; each makes its own children) and adds them to the
// manager in this order: the intro is the start screen.
void RegisterScreens(QV::GameManager *gameManager);

} // namespace Skimwing
