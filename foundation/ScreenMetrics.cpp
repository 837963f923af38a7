#include "foundation/ScreenMetrics.h"

namespace QV {

ScreenMetrics g_ScreenMetrics;

} // namespace QV
