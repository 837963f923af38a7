// The way of an asked window place (see WindowPlacer.h).
#include "platform/WindowPlacer.h"

#include <cstdlib>

namespace QV {
namespace Platform {

void WindowPlacer::Request(int x, int y, const PlaceLook &from, int64_t nowMs) {
    *this = WindowPlacer();
    m_state = State::Requested;
    m_x = m_askX = m_wantX = x;
    m_y = m_askY = m_wantY = y;
    m_corrections = kMostCorrections;
    m_requestMs = nowMs;
    m_fromShown = from.result == PlaceLook::Result::Shown;
    if (m_fromShown) {
        m_seen = true;
        m_seenX = m_fromX = from.x;
        m_seenY = m_fromY = from.y;
        m_fromW = from.width;
        m_fromH = from.height;
    }
}

void WindowPlacer::UseFrameCorner() {
    if (IsPending())
        m_frameCorner = true;
}

void WindowPlacer::Cancel() {
    if (IsPending())
        m_state = State::Idle;
}

bool WindowPlacer::Step(const PlaceLook &look, int64_t nowMs, int *askX, int *askY) {
    if (!IsPending())
        return false;
    if (m_everShown ? nowMs - m_shownMs > kShownBoundMs : nowMs - m_requestMs > kHiddenBoundMs) {
        m_state = State::GivenUp;
        return false;
    }
    // A failed look is not known now and is taken again at the next one; a hidden window waits to be shown.
    if (look.result != PlaceLook::Result::Shown)
        return false;
    if (!m_everShown) {
        m_everShown = true;
        m_shownMs = nowMs;
    }
    m_changed = m_changed || !m_fromShown || look.x != m_fromX || look.y != m_fromY || look.width != m_fromW ||
                look.height != m_fromH;
    int wantX = m_x, wantY = m_y;
    bool framed = true;
    if (m_frameCorner) {
        wantX += look.frameDx;
        wantY += look.frameDy;
        framed = m_changed && look.framed;
    }
    if (look.x == wantX && look.y == wantY) {
        if (framed)
            m_state = State::Settled;
        else
            m_state = State::WaitingForManager;
        return false;
    }
    // No answer yet to the last request: the window stands where it was last seen and the place wanted is the same.
    if (m_seen && look.x == m_seenX && look.y == m_seenY && wantX == m_wantX && wantY == m_wantY) {
        if (m_state == State::Requested)
            m_state = State::WaitingForManager;
        return false;
    }
    m_seen = true;
    m_seenX = look.x;
    m_seenY = look.y;
    m_wantX = wantX;
    m_wantY = wantY;
    if (m_corrections-- <= 0) {
        m_state = State::GivenUp;
        return false;
    }
    const int offX = look.x - m_askX, offY = look.y - m_askY;
    if (std::abs(offX) > kFrameOffsetMost || std::abs(offY) > kFrameOffsetMost) {
        m_askX = wantX;
        m_askY = wantY;
    } else {
        m_askX = wantX - offX;
        m_askY = wantY - offY;
    }
    m_state = State::Correcting;
    *askX = m_askX;
    *askY = m_askY;
    return true;
}

} // namespace Platform
} // namespace QV
