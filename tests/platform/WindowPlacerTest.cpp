// The way of an asked window place, driven by a fake clock and prepared looks at the window: how each kind of window
// manager answers, and where the placer gives up.
#include "platform/WindowPlacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using QV::Platform::PlaceLook;
using QV::Platform::WindowPlacer;
using State = WindowPlacer::State;

PlaceLook Shown(int x, int y, int w = 960, int h = 640) {
    PlaceLook look;
    look.result = PlaceLook::Result::Shown;
    look.x = x;
    look.y = y;
    look.width = w;
    look.height = h;
    return look;
}
PlaceLook Hidden() {
    return PlaceLook();
}
PlaceLook Failed() {
    PlaceLook look;
    look.result = PlaceLook::Result::Failed;
    return look;
}
// A look for a place of the frame's corner: the drawing area dx, dy in from the frame's corner.
PlaceLook Framed(int x, int y, int w, int h, int dx, int dy, bool framed) {
    PlaceLook look = Shown(x, y, w, h);
    look.frameDx = dx;
    look.frameDy = dy;
    look.framed = framed;
    return look;
}

struct StepCase {
    int64_t ms;
    PlaceLook look;
    bool ask;
    int askX, askY;
    State after;
};

struct PlaceCase {
    const char *name;
    PlaceLook from;
    bool frameCorner;
    std::vector<StepCase> steps;
};

constexpr int X = 200, Y = 150;
const PlaceLook kFullScreen = Shown(0, 0, 1280, 800);

TEST(WindowPlacer, SequencesOfLooks) {
    const PlaceCase cases[] = {
        {"answered at once", Hidden(), false, {{0, Shown(X, Y), false, 0, 0, State::Settled}}},
        {"answered late",
         Shown(40, 30),
         false,
         {{0, Shown(40, 30), false, 0, 0, State::WaitingForManager},
          {3000, Shown(40, 30), false, 0, 0, State::WaitingForManager},
          {4900, Shown(X, Y), false, 0, 0, State::Settled}}},
        {"shown only later",
         Hidden(),
         false,
         {{0, Hidden(), false, 0, 0, State::Requested},
          {20000, Hidden(), false, 0, 0, State::Requested},
          {21000, Shown(X, Y), false, 0, 0, State::Settled}}},
        // evilwm reads the place by north-west gravity: its one-pixel border moves the drawing area by one.
        {"off by the border",
         Hidden(),
         false,
         {{0, Shown(X + 1, Y + 1), true, X - 1, Y - 1, State::Correcting},
          {10, Shown(X + 1, Y + 1), false, 0, 0, State::Correcting},
          {20, Shown(X, Y), false, 0, 0, State::Settled}}},
        // Leaving full screen, the manager first gives back a place of its own: asked for again as it is.
        {"far off",
         kFullScreen,
         false,
         {{0, kFullScreen, false, 0, 0, State::WaitingForManager},
          {10, Shown(500, 300), true, X, Y, State::Correcting},
          {20, Shown(X, Y), false, 0, 0, State::Settled}}},
        {"never answered",
         Shown(40, 30),
         false,
         {{0, Shown(40, 30), false, 0, 0, State::WaitingForManager},
          {WindowPlacer::kShownBoundMs, Shown(40, 30), false, 0, 0, State::WaitingForManager},
          {WindowPlacer::kShownBoundMs + 1, Shown(40, 30), false, 0, 0, State::GivenUp},
          {WindowPlacer::kShownBoundMs + 2, Shown(X, Y), false, 0, 0, State::GivenUp}}},
        {"never shown",
         Hidden(),
         false,
         {{WindowPlacer::kHiddenBoundMs, Hidden(), false, 0, 0, State::Requested},
          {WindowPlacer::kHiddenBoundMs + 1, Shown(40, 30), false, 0, 0, State::GivenUp}}},
        // A look the X server could not answer (a frame destroyed meanwhile) is taken again.
        {"a look fails",
         Hidden(),
         false,
         {{0, Failed(), false, 0, 0, State::Requested},
          {10, Failed(), false, 0, 0, State::Requested},
          {20, Shown(X, Y), false, 0, 0, State::Settled}}},
        // A manager that puts the window somewhere new at every request: six corrections, then it stays.
        {"corrections run out",
         Hidden(),
         false,
         {{0, Shown(X + 10, Y), true, X - 10, Y, State::Correcting},
          {1, Shown(X + 20, Y), true, X - 30, Y, State::Correcting},
          {2, Shown(X + 30, Y), true, X - 60, Y, State::Correcting},
          // 100 off the last request is more than a frame: asked for again as it is.
          {3, Shown(X + 40, Y), true, X, Y, State::Correcting},
          {4, Shown(X + 50, Y), true, X - 50, Y, State::Correcting},
          {5, Shown(X + 60, Y), true, X, Y, State::Correcting},
          {6, Shown(X + 70, Y), false, 0, 0, State::GivenUp}}},
        // After the place was reached, a player's drag stands: it is never pulled back.
        {"a drag after the place",
         Hidden(),
         false,
         {{0, Shown(X, Y), false, 0, 0, State::Settled}, {10, Shown(700, 400), false, 0, 0, State::Settled}}},
        // The frame's corner at the screen's corner: the full screen's own corner is not the frame's, and the place is
        // reached once the manager framed the window there (openbox: a border of 1 and a title bar of 22).
        {"frame's corner",
         kFullScreen,
         true,
         {{0, Framed(0, 0, 1280, 800, 0, 0, false), false, 0, 0, State::WaitingForManager},
          {10, Framed(0, 0, 1024, 768, 0, 0, false), false, 0, 0, State::WaitingForManager},
          {20, Framed(0, 0, 1024, 768, 1, 22, true), true, 1, 22, State::Correcting},
          {30, Framed(1, 22, 1024, 768, 1, 22, true), false, 0, 0, State::Settled}}},
    };
    for (const PlaceCase &c : cases) {
        WindowPlacer placer;
        const int x = c.frameCorner ? 0 : X, y = c.frameCorner ? 0 : Y;
        placer.Request(x, y, c.from, 0);
        if (c.frameCorner)
            placer.UseFrameCorner();
        EXPECT_EQ(placer.GetState(), State::Requested) << c.name;
        int i = 0;
        for (const StepCase &step : c.steps) {
            int askX = -1, askY = -1;
            const bool ask = placer.Step(step.look, step.ms, &askX, &askY);
            EXPECT_EQ(ask, step.ask) << c.name << ", look " << i;
            if (step.ask && ask) {
                EXPECT_EQ(std::make_pair(askX, askY), std::make_pair(step.askX, step.askY)) << c.name << ", look " << i;
            }
            EXPECT_EQ(int(placer.GetState()), int(step.after)) << c.name << ", look " << i;
            ++i;
        }
    }
}

// A new request starts over, and a cancelled one asks nothing more.
TEST(WindowPlacer, RequestStartsOverAndCancelEnds) {
    WindowPlacer placer;
    int askX = 0, askY = 0;
    placer.Request(X, Y, Hidden(), 0);
    EXPECT_FALSE(placer.Step(Shown(X, Y), WindowPlacer::kShownBoundMs * 3, &askX, &askY));
    EXPECT_EQ(placer.GetState(), State::Settled);
    placer.Request(10, 10, Shown(X, Y), WindowPlacer::kShownBoundMs * 3);
    EXPECT_TRUE(placer.IsPending());
    placer.Cancel();
    EXPECT_EQ(placer.GetState(), State::Idle);
    EXPECT_FALSE(placer.Step(Shown(X + 1, Y + 1), WindowPlacer::kShownBoundMs * 3, &askX, &askY));
    EXPECT_FALSE(placer.IsFrameCorner());
}

} // namespace
