// The global record of the screen's size, density and aspect.
#include "foundation/ScreenMetrics.h"

namespace QV {

ScreenMetrics g_ScreenMetrics;

} // namespace QV
