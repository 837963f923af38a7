// What the tests that run the real game manager ask of its screens: whether a screen or a child stands settled (its
// entry played, no switch pending), whether a screen has no child, and the variables of a screen's main layout.
#pragma once

#include "app/GameManager.h"
#include "app/GameState.h"
#include "layout/Layout.h"

#include <string>

namespace ScreenQueries {

// The screen is the manager's current one, no switch is pending and its entry layout has played to its end.
inline bool Settled(QV::GameManager *manager, QV::GameState *screen) {
    return manager->GetStates().GetCurrent() == screen && !manager->GetStates().IsSwitchPending() &&
           screen->IsLayoutFinished(QV::GameStateLayout_Enter, true);
}

// The parent's current child has the id, no switch of children is pending and its entry has played to its end.
inline bool ChildSettled(QV::GameState *parent, int id) {
    QV::GameState *child = parent->GetChildren().GetCurrent();
    return child && child->GetId() == id && !parent->GetChildren().IsSwitchPending() &&
           child->IsLayoutFinished(QV::GameStateLayout_Enter, true);
}

inline bool NoChild(QV::GameState *parent) {
    return parent->GetChildren().GetCurrentOrNext() == nullptr;
}

// Sets a variable of the screen's main layout to 1, as its control's press does.
inline void Click(QV::GameState *screen, const char *variable) {
    screen->GetLayout(QV::GameStateLayout_Main)->SetVariableInt(variable, 1);
}

// A variable of the screen's main layout; "(none)" when the layout has no such variable.
inline std::string Var(QV::GameState *screen, const char *variable) {
    const QV::StringDyn *value = screen->GetLayout(QV::GameStateLayout_Main)->GetVariable(variable);
    return value ? value->c_str() : "(none)";
}

} // namespace ScreenQueries
