#include "foundation/CriticalSection.h"

#include <mutex>

namespace QV {

static std::recursive_mutex &Lock() {
    static std::recursive_mutex lock;
    return lock;
}

void CriticalSection::Enter() {
    Lock().lock();
}
void CriticalSection::Leave() {
    Lock().unlock();
}

CriticalSection &GlobalCriticalSection() {
    static CriticalSection section;
    return section;
}

} // namespace QV
