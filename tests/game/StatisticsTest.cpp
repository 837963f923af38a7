// Tests of the run statistics: start values, points and streaks, energy, growth and the achievements' checks.
#include "game/Statistics.h"

#include "foundation/Settings.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Skimwing;

namespace {

// Records every achievement range the statistics ask to have checked, as (first, last) pairs in
// call order, so a test can compare the whole sequence.
struct Checks {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    void Check(uint32_t first, uint32_t last) { ranges.emplace_back(first, last); }
};

// settings is declared before stats so it is built first; stats keeps its address from
// construction on.
struct Fixture {
    QV::Settings settings;
    Statistics stats{&settings};
    Checks checks;
    Fixture() {
        // The check hook goes in before Reset so that Reset's own check is recorded too.
        stats.SetAchievementCheck(Statistics::AchievementCheck(&checks, &Checks::Check));
        stats.Reset();
        // Each test then sees only the ranges its own calls produce.
        checks.ranges.clear();
    }
    // Coin centres in sequence, 1/60 s apart.
    void Streak(uint32_t n) {
        // i % 8 runs 0..7 and wraps to 0, the order that continues a streak. One 1/60 s update per
        // coin keeps any test streak far inside the 3 s limit.
        for (uint32_t i = 0; i < n; ++i) {
            stats.CoinCentre(i % 8);
            stats.UpdateSize(1.0f / 60.0f);
        }
    }
};

} // namespace

// Whatever the run did before, each Reset adds one to the saved played_counter and returns score,
// energy, size and the flags to their start values; four Resets add 4.
TEST(Statistics, Reset_StartValuesAndPlayedCounter) {
    Fixture f;
    f.stats.AddPoints(5, false);
    f.stats.Bump();
    f.stats.SetBlasting(true);
    f.stats.SetRestart(true);
    const int before = f.settings.GetValue("played_counter").ToInt();
    for (int i = 0; i < 4; ++i)
        f.stats.Reset();
    EXPECT_EQ(f.settings.GetValue("played_counter").ToInt(), before + 4);
    EXPECT_EQ(f.stats.GetPlayedCounter(), uint32_t(before + 4));
    EXPECT_EQ(f.stats.GetScore(), 0u);
    EXPECT_EQ(f.stats.GetEnergy(), 1.0f);
    EXPECT_EQ(f.stats.GetSize(), 1.0f);
    EXPECT_FALSE(f.stats.IsGrowing());
    EXPECT_FALSE(f.stats.IsBlasting());
    EXPECT_FALSE(f.stats.GetRestart());
    // The last range Reset asks to check is (0, 1).
    EXPECT_EQ(f.checks.ranges.back(), std::make_pair(0u, 1u));
}

TEST(Statistics, Points_StreaksAndCap) {
    struct Case {
        const char *name;
        uint32_t streak; // coin centres collected in sequence before
        bool centre;     // the next pickup is a coin centre continuing the sequence
        uint32_t points;
    } const cases[] = {
        {"plain coin, no streak", 0, false, 1},  {"first centre", 0, true, 2}, // streak becomes 1
        {"plain coin at streak 7", 7, false, 1}, {"plain coin at streak 10", 10, false, 2},
        {"centre at streak 10", 10, true, 12}, // the streak rises to 11 first
    };
    // The expected points show the streak's bonus: a centre at streak 0 gives 2 and at streak 10
    // gives 12, while a plain coin gives 1 at streak 7 and 2 at streak 10.
    for (const Case &c : cases) {
        Fixture f;
        f.Streak(c.streak);
        EXPECT_EQ(f.stats.GetStreak(), c.streak) << c.name;
        const uint32_t before = f.stats.GetScore();
        // The centre is recorded before AddPoints, so the points see the raised streak. c.streak %
        // 8 is the next index in the sequence.
        if (c.centre)
            f.stats.CoinCentre(c.streak % 8);
        f.stats.AddPoints(1, c.centre);
        EXPECT_EQ(f.stats.GetScore() - before, c.points) << c.name;
    }
    Fixture f;
    // The score sticks at 199999999 instead of wrapping, even when 0xFFFFFFFF would overflow a
    // uint32_t sum.
    f.stats.AddPoints(Statistics::MaxScore - 1, false);
    f.stats.AddPoints(5, false);
    EXPECT_EQ(f.stats.GetScore(), 199999999u);
    f.stats.AddPoints(0xFFFFFFFFu, true);
    EXPECT_EQ(f.stats.GetScore(), 199999999u);
}

TEST(Statistics, Streak_BreaksOutOfSequenceOrAfterThreeSeconds) {
    Fixture f;
    f.Streak(9); // 0..7 and 0 again: the sequence wraps from 7 to 0
    EXPECT_EQ(f.stats.GetStreak(), 9u);
    // An out-of-sequence centre starts a new streak of 1 instead of clearing it to 0.
    f.stats.CoinCentre(5); // out of sequence
    EXPECT_EQ(f.stats.GetStreak(), 1u);
    f.stats.CoinCentre(6);
    EXPECT_EQ(f.stats.GetStreak(), 2u);
    // 181 frames are about 3.02 s, just past the limit, so the next centre starts again at 1.
    for (int i = 0; i < 181; ++i) // a little over 3 s of flight
        f.stats.UpdateSize(1.0f / 60.0f);
    f.stats.CoinCentre(7);
    EXPECT_EQ(f.stats.GetStreak(), 1u);
    // Every centre counts as a coin, in or out of sequence: 9 + 3 = 12.
    EXPECT_EQ(f.stats.GetCoins(), 12u);
}

TEST(Statistics, Energy_ClampsAndBumpsCostNothingWhileGrowing) {
    Fixture f;
    // Energy is already full here, so the flower adds nothing.
    f.stats.Flower(false);
    EXPECT_EQ(f.stats.GetEnergy(), 1.0f);
    for (int i = 0; i < 16; ++i)
        f.stats.Bump();
    EXPECT_GT(f.stats.GetEnergy(), 0.0f);
    EXPECT_FALSE(f.stats.IsDead());
    f.stats.Bump();
    EXPECT_EQ(f.stats.GetEnergy(), 0.0f);
    EXPECT_TRUE(f.stats.IsDead());
    f.stats.Bump();
    EXPECT_EQ(f.stats.GetEnergy(), 0.0f);

    Fixture g;
    g.stats.Bump();
    const float energy = g.stats.GetEnergy();
    ASSERT_TRUE(g.stats.Grow());
    g.stats.Bump();
    EXPECT_EQ(g.stats.GetEnergy(), energy);
    // Only Flower(true) returns true. The two calls together count one flower and add 0.02 energy.
    EXPECT_TRUE(g.stats.Flower(true));
    EXPECT_FALSE(g.stats.Flower(false));
    EXPECT_EQ(g.stats.GetFlowers(), 1u);
    EXPECT_FLOAT_EQ(g.stats.GetEnergy(), energy + 0.02f);
}

TEST(Statistics, Grow_TimingAndCount) {
    Fixture f;
    const float dt = 1.0f / 60.0f;
    EXPECT_TRUE(f.stats.Grow());
    EXPECT_EQ(f.stats.GetGrowCount(), 1u);
    // Further Grow calls return false and set the timer to 4.2.
    EXPECT_FALSE(f.stats.Grow()); // further voxels of the same mushroom stretch the growth
    EXPECT_FLOAT_EQ(f.stats.GetGrowTimer(), 4.2f);
    f.stats.UpdateSize(dt);
    // One frame adds 0.05, so size reaches the cap of 2.0 within 21 frames.
    EXPECT_FLOAT_EQ(f.stats.GetSize(), 1.05f);
    for (int i = 0; i < 20; ++i)
        f.stats.UpdateSize(dt);
    EXPECT_EQ(f.stats.GetSize(), 2.0f); // full size after a third of a second
    // Eating again while fully grown restarts the 4 seconds without counting a growth.
    for (int i = 0; i < 60; ++i)
        f.stats.UpdateSize(dt);
    EXPECT_TRUE(f.stats.Grow());
    EXPECT_EQ(f.stats.GetGrowCount(), 1u);
    // The last second shrinks the bird back, then it is small again.
    while (f.stats.GetGrowTimer() >= 1.0f)
        f.stats.UpdateSize(dt);
    // During the last second the size is 1 plus the remaining timer, so it shrinks linearly back
    // to 1.
    EXPECT_FLOAT_EQ(f.stats.GetSize(), 1.0f + f.stats.GetGrowTimer());
    EXPECT_TRUE(f.stats.IsGrowing());
    while (f.stats.IsGrowing())
        f.stats.UpdateSize(dt);
    EXPECT_EQ(f.stats.GetSize(), 1.0f);
    EXPECT_TRUE(f.stats.Grow());
    EXPECT_EQ(f.stats.GetGrowCount(), 2u);
}

TEST(Statistics, Changes_CheckTheirAchievements) {
    using Range = std::pair<uint32_t, uint32_t>;
    Fixture f;
    f.stats.CoinCentre(0);
    f.stats.CoinCentre(1);
    f.stats.Flower(true);
    f.stats.Flower(false);
    f.stats.Grow();
    f.stats.Checkpoint();
    f.stats.CheckScoreAchievements();
    // Ranges and their order are checked as one list, so reordering the reports fails.
    const std::vector<Range> expected = {{2, 4}, {5, 6}, {2, 4}, {7, 8}, {13, 13}, {9, 12}, {14, 19}};
    EXPECT_EQ(f.checks.ranges, expected);
    EXPECT_EQ(f.stats.GetCheckpoints(), 1u);
    // One checkpoint with no coin or flower after it reads 1 in both counters.
    EXPECT_EQ(f.stats.GetCheckpointsSinceCoin(), 1u);
    EXPECT_EQ(f.stats.GetCheckpointsSinceFlower(), 1u);
}
