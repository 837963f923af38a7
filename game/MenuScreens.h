// The game's smaller screens, thin layers over their layouts: the intro, the options (on the title and in the
// game), the game-over and try-again screens, the welcome and the login screens.
#pragma once

#include "app/GameState.h"

namespace Skimwing {

class Intro : public QV::GameState {
public:
    Intro();
    bool Enter() override;
    void Update() override;
};

class Options : public QV::GameState {
public:
    explicit Options(bool inGame);
    bool Enter() override;
    void Update() override;
    void Leave() override;

    // The quality setting (0..4) as the slider shows it, and the slider back as the setting.
    static float QualityToSlider(int quality);
    static int SliderToQuality(float slider);

private:
    bool m_inGame;
};

class GameOver : public QV::GameState {
public:
    GameOver();
    bool Enter() override;
    void Update() override;

    // The table a run played on the "difficulty" setting goes to (1 when outside 0..2).
    static int TableForDifficulty(int difficulty);
};

class TryAgain : public QV::GameState {
public:
    TryAgain();
    bool Enter() override;
    void Update() override;
};

class Welcome : public QV::GameState {
public:
    Welcome();
    bool Enter() override;
    void Update() override;
    void Leave() override;
};

class Login : public QV::GameState {
public:
    Login();
    bool Enter() override;
    void Update() override;
    void Leave() override;

private:
    // Set by Enter until the main layout has run its first update.
    bool m_opening = false;
};

} // namespace Skimwing
