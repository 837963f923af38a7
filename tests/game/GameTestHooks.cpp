// The application hooks as the game tests need them: nothing to register, save or start.
#include "app/AppHooks.h"

namespace QV {

void AppInit(GameManager *) {}
void AppRegisterSettings(Settings *) {}
void AppSave() {}

} // namespace QV
