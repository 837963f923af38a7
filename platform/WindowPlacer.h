// The way of one asked window place to where the window really stands. A window manager answers a move in its own
// time and not always as asked (one reads the place by another gravity than the one the window named, one leaving
// full screen first gives back a place of its own), so the window is looked at as the program polls its events, and
// each place seen that is not the one wanted is corrected by what it missed. The placer holds no window and no
// clock: it is given each look and the time in milliseconds, and says when to ask the window system again.
#pragma once

#include <cstdint>

namespace QV {
namespace Platform {

// One look at the window on the screen.
struct PlaceLook {
    enum class Result {
        Failed, // the window system could not be read now (a window of the tree went meanwhile): not known now
        Hidden, // the window is not on the screen
        Shown
    };
    Result result = Result::Hidden;
    // The drawing area's place and size on the screen, when shown.
    int x = 0, y = 0, width = 0, height = 0;
    // For a place of the frame's corner: how far the drawing area stands in from the frame's outer corner, and
    // whether the window manager has framed the window (before, the offset is not yet its frame's).
    int frameDx = 0, frameDy = 0;
    bool framed = true;
};

class WindowPlacer {
public:
    enum class State {
        Idle,              // nothing asked
        Requested,         // a place asked, no look at the window since
        WaitingForManager, // the window stands where it stood: the manager has not answered yet
        Correcting,        // the window stood elsewhere and a corrected place was asked
        Settled,           // the window stands at the place
        GivenUp            // the corrections or the time ran out; the window stays where the manager put it
    };

    // Corrections of one asked place.
    static constexpr int kMostCorrections = 6;
    // How long a place is looked after, from the first look that sees the window on the screen; a window never seen
    // there (kept hidden or minimised) is given up after the longer bound, from the request. Only while a place is
    // looked after can a move be corrected, so only then could a player's drag be taken back.
    static constexpr int64_t kShownBoundMs = 5000;
    static constexpr int64_t kHiddenBoundMs = 30000;
    // A window manager that reads the asked place by another gravity than the one asked for puts the drawing area
    // off by its frame's border and title bar, a few dozen pixels at most; a place further off is one the manager
    // chose itself (the place it gives back on leaving full screen, say), and the place is asked for again as it is.
    static constexpr int kFrameOffsetMost = 64;

    // Starts a place for the drawing area's top-left corner, asked of the window system now at (x, y); `from` is
    // the look at the window right before (the first answer is the first place seen after it).
    void Request(int x, int y, const PlaceLook &from, int64_t nowMs);
    // Makes the pending place the frame's outer corner's: the drawing area's place follows the frame the manager
    // draws, and is not reached before the manager framed the window and the window changed since the request.
    void UseFrameCorner();
    // Ends the pending place without an answer (the window went full screen, or away).
    void Cancel();

    // Takes one look. True when the window is to be asked to stand at (*askX, *askY).
    bool Step(const PlaceLook &look, int64_t nowMs, int *askX, int *askY);

    State GetState() const { return m_state; }
    bool IsPending() const {
        return m_state == State::Requested || m_state == State::WaitingForManager || m_state == State::Correcting;
    }
    bool IsFrameCorner() const { return m_frameCorner; }

private:
    State m_state = State::Idle;
    bool m_frameCorner = false;
    int m_x = 0, m_y = 0;
    int m_askX = 0, m_askY = 0;
    // The place last seen (valid once seen) and the place wanted then (a frame's corner follows the frame).
    bool m_seen = false;
    int m_seenX = 0, m_seenY = 0, m_wantX = 0, m_wantY = 0;
    // Where and how large the drawing area stood at the request (when shown), and whether it changed since.
    bool m_fromShown = false;
    int m_fromX = 0, m_fromY = 0, m_fromW = 0, m_fromH = 0;
    bool m_changed = false;
    int m_corrections = 0;
    int64_t m_requestMs = 0;
    bool m_everShown = false;
    int64_t m_shownMs = 0;
};

} // namespace Platform
} // namespace QV
