// Social posting on a platform without a posting service.

#include "online/Facebook.h"

namespace QV {

Facebook &Facebook::Instance() {
    static Facebook instance;
    return instance;
}

void Facebook::ToggleLogin() {
    if (IsLoggedIn())
        Logout();
    else
        Login();
}

} // namespace QV
