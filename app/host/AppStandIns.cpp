// Stand-ins for the game's hooks until the game is part of the build: one plain screen that counts its frames, so
// the program opens its window and runs the frame loop. Reports once on standard output when 30 frames have run.
#include "app/host/AppHooks.h"
#include "app/host/GameManager.h"

#include <cstdio>

namespace QV {

namespace {

class StandInScreen : public GameState {
public:
    StandInScreen() : GameState(1) {}
    void OnDrawMain() override {
        if (++m_frames == 30) {
            std::printf("frames running\n");
            std::fflush(stdout);
        }
    }

private:
    unsigned m_frames = 0;
};

} // namespace

void AppInit(GameManager *gameManager) {
    gameManager->AddState(new StandInScreen());
}

void AppRegisterSettings(Settings *) {}

void AppSave() {}

} // namespace QV
