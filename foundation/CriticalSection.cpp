// The framework's one global critical section, a recursive mutex.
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
