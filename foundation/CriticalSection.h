// The framework's one global critical section. The program runs on one thread and never enters it; it
// exists so that code written for threaded hosts has a lock to name.
#pragma once

namespace QV {

class CriticalSection {
public:
    void Enter();
    void Leave();
};

CriticalSection &GlobalCriticalSection();

} // namespace QV
