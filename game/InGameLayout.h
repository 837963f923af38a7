// The in-game screen's contract with its layout files: every file it loads and every layout variable it reads or
// writes, named once here for the screen, the achievement handler and the layout checks.
#pragma once

namespace Skimwing {
namespace InGameLayout {

inline constexpr const char *MainFile = "layout_test.xml";
inline constexpr const char *EnterFile = "layout_enter_rollo.xml";
inline constexpr const char *ExitFile = "layout_exit_rollo.xml";

// Set by every transition in its last key.
inline constexpr const char *Finished = "finished";

// Written by the screen every frame.
inline constexpr const char *Score = "score";   // text: the score
inline constexpr const char *Energy = "energy"; // 0..1
inline constexpr const char *Growth = "growth"; // min(1, 2.5 - size): 1 at normal size, 0.5 fully grown

// Click variables of the pause button and of the unlock popup's share button; the screen clears them.
inline constexpr const char *PauseClick = "pause_click";
inline constexpr const char *PostClick = "post_click";

// 1 while the run waits for the first tap (set by the screen, cleared by the tap). The layout shows the panel of
// the next goals only then: at a run's start and on pause, fading it out once the bird flies.
inline constexpr const char *Waiting = "waiting";
// 1 while the run waits with the bird gone (paused between the crash and the game over): the layout then hides the
// goals and says that a tap continues, since the tap only lets the game over come.
inline constexpr const char *WaitingNoBird = "waiting_no_bird";
// Read while waiting: while it is not 0 a tap does not start play (the layout sets it while it is busy).
inline constexpr const char *InputBlock = "input_block";

// Reset at every new game for the layout's own use: the energy the bar shows (follows "energy" smoothly) and two
// timers of the score and energy effects.
inline constexpr const char *EnergyShown = "energy_shown";
inline constexpr const char *ScorePulse = "score_pulse";
inline constexpr const char *HurtFlash = "hurt_flash";

// The unlock popup: the handler sets "showunlock" to 1 and the description; the layout sets it back to 0.
inline constexpr const char *ShowUnlock = "showunlock";
inline constexpr const char *UnlockDesc = "unlockdesc";

// The panel of the next achievements: texts and visibility of rows 0..2 and the panel's height.
inline constexpr const char *AchievementText = "achi_txt_%u";
inline constexpr const char *AchievementVisible = "achi_visible_%u";
inline constexpr const char *AchievementY = "achi_y";
inline constexpr unsigned AchievementRows = 3;

// Every variable name above that the main layout must use (the per-row names expanded by the checks).
inline constexpr const char *MainVariables[] = {Score,      Energy,     Growth,       PauseClick,   PostClick,
                                                Waiting,    InputBlock, EnergyShown,  ScorePulse,   HurtFlash,
                                                ShowUnlock, UnlockDesc, AchievementY, WaitingNoBird};

} // namespace InGameLayout
} // namespace Skimwing
