// `Skimwing::Achievements`, the screen that lists the twenty achievements (a child of the title): reached ones in
// full colour, the others dimmed, and how many of them are unlocked.
#pragma once

#include "app/GameState.h"

namespace Skimwing {

class Achievements : public QV::GameState {
public:
    Achievements();
    bool Enter() override;
    void Update() override;
};

} // namespace Skimwing
