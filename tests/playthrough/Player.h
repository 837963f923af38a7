// The player of the tests that drive the whole program through its own host: events pushed into SDL's event queue
// as the window system delivers them (keys, the wheel, typed text), and a player that presses, types and waits on
// the screens as a person would, through those events.
#pragma once
#include "tests/playthrough/PlayerStart.h"

namespace PlayerTesting {

// ---- Events as the window system delivers them.

inline void PushKey(SDL_Keycode key) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.windowID = WindowId();
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    START_CHECK(SDL_PushEvent(&event) == 1);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    START_CHECK(SDL_PushEvent(&event) == 1);
}

inline void PushWheel(int steps) {
    SDL_Event event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = WindowId();
    event.wheel.y = steps;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    START_CHECK(SDL_PushEvent(&event) == 1);
}

inline void PushText(const char *text) {
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = WindowId();
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    START_CHECK(SDL_PushEvent(&event) == 1);
}

// ---- The player.

class Player {
public:
    explicit Player(Start &start) : m_start(start), m_manager(start.Manager()) {}

    QV::GameState *Innermost() { return m_manager->GetStates().GetInnermost(); }
    QV::GameState *Screen(int id) { return m_start.Screen(id); }
    QV::Layout *Main(QV::GameState *screen) { return screen->GetLayout(QV::GameStateLayout_Main); }

    // No switch pending anywhere and every open screen's enter transition done.
    bool Calm() {
        for (QV::GameState *s = Innermost(); s; s = s->GetParent()) {
            const QV::GameStates &owner = s->GetParent() ? s->GetParent()->GetChildren() : m_manager->GetStates();
            if (owner.IsSwitchPending() || !s->IsLayoutFinished(QV::GameStateLayout_Enter, true))
                return false;
        }
        return !m_manager->GetStates().IsSwitchPending();
    }
    // Turns until the screens are calm and the host has given every key it held (and a few more, so that layouts see
    // an idle pointer).
    void Settle() {
        START_CHECK(m_start.RunUntil([&] { return Calm() && !m_start.Form()->HoldsKeys(); }, 10.0f));
        for (int i = 0; i < 3; ++i)
            START_CHECK(m_start.Turn());
    }
    std::string Path() {
        std::string path;
        for (QV::GameState *s = Innermost(); s; s = s->GetParent())
            path = std::to_string(s->GetId()) + "/" + path;
        return path;
    }

    void Centre(QV::Layout *layout, const QV::Layout_AnimationItem *item, int *x, int *y) {
        const std::pair<int, int> at = ItemCentre(layout, item);
        *x = at.first;
        *y = at.second;
    }

    // A press and release at a window pixel, a turn after each; false when the program closed.
    bool Click(const std::pair<int, int> &at) {
        PushButton(true, at.first, at.second);
        if (!m_start.Turn())
            return false;
        PushButton(false, at.first, at.second);
        return m_start.Turn();
    }
    std::pair<int, int> CentreOf(QV::GameState *screen, const QV::Layout_AnimationItem *item) {
        int x = 0, y = 0;
        Centre(Main(screen), item, &x, &y);
        return {x, y};
    }
    void Press(QV::GameState *screen, const QV::Layout_AnimationItem *item) {
        START_CHECK(Click(CentreOf(screen, item)));
    }
    QV::Layout_AnimationItem *Item(QV::GameState *screen, const char *name) {
        QV::Layout_Animation *animation = Main(screen)->GetCurrentAnimation();
        return animation ? animation->FindItem(name) : nullptr;
    }
    void PressNamed(QV::GameState *screen, const char *name) {
        QV::Layout_AnimationItem *item = Item(screen, name);
        if (!item)
            std::fprintf(stderr, "no item %s on screen %d\n", name, screen->GetId());
        START_CHECK(item);
        Press(screen, item);
        Settle();
    }
    void Key(SDL_Keycode key) {
        PushKey(key);
        START_CHECK(m_start.Turn());
        Settle();
    }
    void Wheel(int steps) {
        PushWheel(steps);
        START_CHECK(m_start.Turn());
        START_CHECK(m_start.Turn());
    }
    void Type(const char *text) {
        for (const char *c = text; *c; ++c) {
            const char one[2] = {*c, 0};
            PushText(one);
            START_CHECK(m_start.Turn());
        }
    }

    // The focused item of a screen's main layout.
    QV::Layout_AnimationItem *Focus(QV::GameState *screen) {
        QV::Layout_Animation *animation = Main(screen)->GetCurrentAnimation();
        return animation ? animation->GetFocus() : nullptr;
    }

    Start &m_start;
    QV::GameManager *m_manager;
};

} // namespace PlayerTesting
