// Reading and writing the layout variables of a menu screen as ints, floats, flags and texts.
#include "game/ScreenIds.h"

#include "app/GameManager.h"
#include "foundation/String.h"
#include "layout/Layout.h"

#include <cstdlib>

namespace Skimwing {

namespace ScreenVars {

// Parses the variable's text with atoi, so "12abc" reads 12 and text that does not start with a
// number reads 0; a null layout gives 0.
int GetInt(QV::Layout *layout, const char *name) {
    return layout ? std::atoi(layout->GetVariable(name)->c_str()) : 0;
}

float GetFloat(QV::Layout *layout, const char *name) {
    return layout ? float(std::atof(layout->GetVariable(name)->c_str())) : 0.0f;
}

bool GetBool(QV::Layout *layout, const char *name) {
    return layout ? layout->GetVariable(name)->ToBool() : false;
}

const char *GetText(QV::Layout *layout, const char *name) {
    return layout ? layout->GetVariable(name)->c_str() : "";
}

// Goes through GetInt, so "1" or "-3" count as set, while "0" or any non-numeric text such as
// "yes" counts as unset.
bool IsSet(QV::Layout *layout, const char *name) {
    return GetInt(layout, name) != 0;
}

void SetText(QV::Layout *layout, const char *name, const char *text) {
    if (layout)
        layout->SetVariableLiteral(name, text ? text : "");
}

void SetInt(QV::Layout *layout, const char *name, int value) {
    if (layout)
        layout->SetVariableInt(name, value);
}

void SetFloat(QV::Layout *layout, const char *name, float value) {
    if (layout)
        layout->SetVariableFloat(name, value);
}

} // namespace ScreenVars

bool TopLevelSwitching() {
    return QV::GameManager::Instance()->GetStates().IsSwitchPending();
}

// Looks at the parent's list of children, not the screen's own children, so it reports whether
// this screen's siblings are being switched.
bool ParentSwitching(const QV::GameState *screen) {
    QV::GameState *parent = screen->GetParent();
    return parent && parent->GetChildren().IsSwitchPending();
}

// GetCurrentOrNext also covers a child that has been requested but has not yet become current.
bool HasChildOpen(QV::GameState *screen) {
    return screen->GetChildren().GetCurrentOrNext() != nullptr;
}

// Switches the parent's list to CloseChild (-2); a screen without a parent is left as it is.
void CloseThisChild(QV::GameState *screen) {
    if (QV::GameState *parent = screen->GetParent())
        parent->GetChildren().ChangeTo(CloseChild);
}

} // namespace Skimwing
