// Shared by the game's tests that run the real game manager on SDL's offscreen driver (the screen walk, the in-game
// screen's harness): a fake clock stepped a frame at a time, a sleeper that returns at once, and the OpenGL context.
#pragma once

#include "platform/Window.h"

namespace GameTesting {

// Installs the fake clock and a sleeper that returns at once.
void InstallFakeClock();
// Steps the fake clock by one frame of 1/60 s.
void AdvanceClockOneFrame();

// Creates the OpenGL context on the window, answering yes to any warning box, and pins every loaded module: SDL
// unloads the GL driver when its video subsystem quits, and the leak checker would then report the driver's
// long-lived blocks with no module to name. False when there is no context.
bool CreatePinnedContext(QV::Platform::GameWindow *window);

} // namespace GameTesting
