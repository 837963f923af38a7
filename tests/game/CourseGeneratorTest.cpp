// Tests of the course generator against golden records, curves and coins computed from the course's rules.
#include "game/CourseGenerator.h"

#include "tests/game/GameTestWorld.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Skimwing;
using GameTesting::World;
using QV::Vector3Dui;

namespace {

// One expected record per segment. Ground and passage are stored as raw float bit patterns so they
// are compared exactly. The flags bits, as the first test reads them, are 1 flower, 2 mushroom, 4
// bomb, 8 onFloor and 16 tunnelEnd.
struct GoldenRecord {
    uint32_t groundBits, passageBits, passageSize, tunnel, flags;
};
// One expected coin: the build in which it appears, its position and offset, and the expected tag.
// The coin's centre voxel lies at (x + dx + 1, y + dy + 1, 15).
struct GoldenCoin {
    int build, x, y, dx, dy;
    uint32_t tag;
};

#include "tests/game/CourseGolden.inc"

// Indexed by difficulty 0..2. The counts come from sizeof because each array has its own length.
// The coin loop below consumes entries in order, so each array must be sorted by build.
const GoldenCoin *const kGoldenCoins[3] = {kGoldenCoins0, kGoldenCoins1, kGoldenCoins2};
const size_t kGoldenCoinCounts[3] = {sizeof(kGoldenCoins0) / sizeof(GoldenCoin),
                                     sizeof(kGoldenCoins1) / sizeof(GoldenCoin),
                                     sizeof(kGoldenCoins2) / sizeof(GoldenCoin)};

// Index q is the quality class, and the mask at that index is passed to World. Mask 7 is the only
// one for which the second World argument is true.
const uint32_t kMasks[4] = {0, 1, 5, 7}; // quality 0, 1-2, 3, 4
constexpr int kRecords = 40;
// The first build yields RecordCount records and each of the 32 later scrolls adds one. The size
// check below therefore holds only when RecordCount is 8 (8 + 32 = 40).
constexpr int kBuilds = kRecords - 7;

// memcpy reinterprets the float without breaking aliasing rules. Equality then has no tolerance
// and tells -0 from +0.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// The top byte of a voxel value. Masking it with 0xF0 gives the kind that the tests below compare.
uint32_t Tag(uint32_t value) {
    return value >> 24;
}

} // namespace

// Each difficulty and quality class, 40 records, against the independent script; the course's structural rules
// are checked along the way.
TEST(CourseGenerator, Records_MatchGoldenForEveryDifficultyAndQuality) {
    for (uint32_t d = 0; d < 3; ++d)
        for (uint32_t q = 0; q < 4; ++q) {
            // The trace names the mask rather than q, so a failure points straight at the quality
            // bits used.
            SCOPED_TRACE(testing::Message() << "difficulty " << d << " mask " << kMasks[q]);
            World world(kMasks[q], kMasks[q] == 7);
            world.NewRun(d);
            std::vector<CourseSegment> records;
            for (uint32_t i = 0; i < CourseGenerator::RecordCount; ++i)
                records.push_back(world.course.GetRecord(i));
            // Build 0 is the NewRun itself, so scrolling starts at b = 1. Each scroll leaves its
            // new record in the last slot.
            for (int b = 1; b < kBuilds; ++b) {
                world.Scroll();
                records.push_back(world.course.GetRecord(CourseGenerator::RecordCount - 1));
            }
            ASSERT_EQ(records.size(), size_t(kRecords));
            EXPECT_EQ(world.course.GetGeneratedCount(), uint32_t(kRecords));
            for (int i = 0; i < kRecords; ++i) {
                SCOPED_TRACE(testing::Message() << "record " << i);
                const CourseSegment &r = records[size_t(i)];
                const GoldenRecord &g = kGoldenRecords[d][q][i];
                EXPECT_EQ(Bits(r.ground), g.groundBits);
                EXPECT_EQ(Bits(r.passage), g.passageBits);
                EXPECT_EQ(r.passageSize, g.passageSize);
                EXPECT_EQ(r.tunnel, g.tunnel);
                EXPECT_EQ(r.flower, (g.flags & 1) != 0);
                EXPECT_EQ(r.mushroom, (g.flags & 2) != 0);
                EXPECT_EQ(r.bomb, (g.flags & 4) != 0);
                // onFloor has a golden bit only for segments that carry an object, so it is not
                // compared on bare segments.
                if (r.flower || r.mushroom || r.bomb) {
                    EXPECT_EQ(r.onFloor, (g.flags & 8) != 0);
                }
                EXPECT_EQ(r.tunnelEnd, (g.flags & 16) != 0);
                EXPECT_LE(r.passage, 27.0f);
                EXPECT_GE(r.passageSize, CourseGenerator::Difficulties[d].minimumPassageSize);
                // At most one of flower, mushroom and bomb may be set on a record.
                EXPECT_LE(int(r.flower) + int(r.mushroom) + int(r.bomb), 1);
                // A tunnel counts 5, 4, 3, 2, 1 and then ends.
                if (i > 0 && records[size_t(i - 1)].tunnel > 0) {
                    // Inside a tunnel each record counts one lower than the one before, and
                    // tunnelEnd is set exactly when the count reaches 0. For example, a record
                    // after 1 must read 0 with tunnelEnd true.
                    EXPECT_EQ(r.tunnel, records[size_t(i - 1)].tunnel - 1);
                    EXPECT_EQ(r.tunnelEnd, r.tunnel == 0);
                } else {
                    // Outside a running tunnel a record either starts one at 5 or has none, and it
                    // never marks an end.
                    EXPECT_TRUE(r.tunnel == 0 || r.tunnel == 5);
                    EXPECT_FALSE(r.tunnelEnd);
                }
            }
            // Quality reaches the sequence only through the decoration draws of the first build.
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(Bits(records[size_t(i)].ground), kGoldenRecords[d][0][i].groundBits);
        }
}

// Bit 1 records a tunnel start and bit 2 a tunnel end. The object flags 1, 2 and 4 are shifted
// into 4, 8 and 16, so 31 means all five cases occur somewhere in the table.
TEST(CourseGenerator, Goldens_HoldEveryTunnelPhaseAndObjectKind) {
    // Guards the table itself: the cases above must see tunnels run to their end and every kind of object.
    uint32_t seen = 0;
    for (const auto &difficulty : kGoldenRecords)
        for (const auto &quality : difficulty)
            for (const GoldenRecord &g : quality) {
                if (g.tunnel == 5)
                    seen |= 1;
                if (g.flags & 16)
                    seen |= 2;
                seen |= (g.flags & 7) << 2;
            }
    EXPECT_EQ(seen, 31u);
}

// The built terrain follows the ground curve and the coins the passage curve, to the voxel.
TEST(CourseGenerator, TerrainAndCoins_FollowTheCurves) {
    for (uint32_t d = 0; d < 3; ++d) {
        SCOPED_TRACE(testing::Message() << "difficulty " << d);
        World world;
        world.NewRun(d);
        // Five segments are sampled at 16 points each, with t = c / 16. The golden row is 16 s +
        // c, with column 0 for ground and column 1 for passage.
        for (uint32_t s = 0; s < 5; ++s)
            for (uint32_t c = 0; c < 16; ++c) {
                const float t = float(c) / 16.0f;
                EXPECT_EQ(Bits(world.course.Ground(s, t)), kGoldenCurves[d][16 * s + c][0]) << s << "," << c;
                EXPECT_EQ(Bits(world.course.Passage(s, t)), kGoldenCurves[d][16 * s + c][1]) << s << "," << c;
            }
        size_t column = 0, coin = 0;
        // Build 0 checks terrain columns 0..79 and each scroll checks the new columns 64..79. The
        // counter column therefore walks kGoldenHeights cumulatively: 80 + 32 × 16 = 592 entries.
        for (int b = 0; b < kBuilds; ++b) {
            if (b > 0)
                world.Scroll();
            const uint32_t first = b == 0 ? 0 : 64;
            // Row z = 1 (depth offset -3) is never carved: its pile ends 2 below the column height.
            for (uint32_t x = first; x < 80; ++x, ++column) {
                const int expected = int(kGoldenHeights[d][column]) - 2;
                // The expected floor is clamped at 0, so a column height of 0 or 1 expects a floor
                // of 0.
                ASSERT_EQ(world.course.FindFloor(x, 1), uint32_t(expected > 0 ? expected : 0))
                    << "build " << b << " x " << x;
            }
            // The coin centre (1, 1, 0) of the test model carries the sequence tag.
            uint32_t expectedCoins = 0;
            // Takes the golden coins of build b in table order and stops at the first coin of a
            // later build.
            for (; coin < kGoldenCoinCounts[d] && kGoldenCoins[d][coin].build == b; ++coin, ++expectedCoins) {
                const GoldenCoin &g = kGoldenCoins[d][coin];
                const Vector3Dui centre(uint32_t(g.x + g.dx + 1), uint32_t(g.y + g.dy + 1), 15);
                EXPECT_EQ(Tag(world.objects.GetVoxel(centre)), g.tag) << "build " << b << " coin x " << g.x;
            }
            uint32_t centres = 0;
            for (uint32_t y = 0; y < 112; ++y)
                for (uint32_t x = b == 0 ? 0 : 240; x < 320; ++x)
                    centres += (Tag(world.objects.GetVoxel(Vector3Dui(x, y, 15))) & 0xF0) == 0x10;
            // The count must equal the listed coins, so no unlisted coin centre may appear in the
            // band.
            EXPECT_EQ(centres, expectedCoins) << "build " << b;
        }
        EXPECT_EQ(coin, kGoldenCoinCounts[d]);
        // Every golden coin was consumed, and the generator's own counter agrees with the table's
        // length.
        EXPECT_EQ(world.course.GetCoinCounter(), uint32_t(kGoldenCoinCounts[d]));
    }
}

// In the whole first build, for x below 191 and at every depth, no voxel may have kind 0x10 or
// 0x20. The first listed coin must carry tag 0x11.
TEST(CourseGenerator, FirstBuild_HasNoCoinsInSegmentsZeroToTwo_AndStartsAtTag0x11) {
    for (uint32_t d = 0; d < 3; ++d) {
        World world;
        world.NewRun(d);
        for (uint32_t z = 0; z < 16; ++z)
            for (uint32_t y = 0; y < 112; ++y)
                for (uint32_t x = 0; x < 191; ++x) {
                    const uint32_t kind = Tag(world.objects.GetVoxel(Vector3Dui(x, y, z))) & 0xF0;
                    ASSERT_TRUE(kind != 0x10 && kind != 0x20) << d << ": " << x << "," << y << "," << z;
                }
        EXPECT_EQ(kGoldenCoins[d][0].tag, 0x11u);
    }
}

// Two runs of one difficulty and quality give the same course; only terrain colours and grass differ.
TEST(CourseGenerator, TwoRuns_GiveEqualSolidsAndTags) {
    for (uint32_t d = 0; d < 3; ++d) {
        World a, b;
        a.NewRun(d);
        b.NewRun(d);
        // The twice-started generator must match the once-started one, so NewRun fully resets the
        // sequence.
        b.NewRun(d); // the second run on the same generator repeats the course
        // There are 21 comparisons: the first build and then 20 scrolls.
        for (int step = 0; step <= 20; ++step) {
            if (step > 0) {
                a.Scroll();
                b.Scroll();
            }
            for (uint32_t z = 0; z < 8; ++z)
                for (uint32_t y = 0; y < 48; ++y)
                    for (uint32_t x = 0; x < 80; ++x) {
                        const Vector3Dui p(x, y, z);
                        // Terrain is compared only as solid versus empty, because colours may
                        // differ between runs.
                        ASSERT_EQ(Tag(a.terrain.GetVoxel(p)) != 0, Tag(b.terrain.GetVoxel(p)) != 0) << step;
                    }
            for (uint32_t z = 0; z < 16; ++z)
                for (uint32_t y = 0; y < 112; ++y)
                    for (uint32_t x = 0; x < 320; ++x) {
                        const Vector3Dui p(x, y, z);
                        const uint32_t va = a.objects.GetVoxel(p), vb = b.objects.GetVoxel(p);
                        // Voxels tagged 0xA0 on either side are skipped; every other object voxel
                        // must match bit for bit.
                        if (Tag(va) == 0xA0 || Tag(vb) == 0xA0)
                            continue;
                        ASSERT_EQ(va, vb) << "step " << step << " at " << x << "," << y << "," << z;
                    }
        }
    }
}

// Difficulty 1 with quality mask 0. Seven scrolls show no kind-0x50 voxel in x 240..319. The
// eighth brings the checkpoint counter to 16 and exactly four flag voxels.
TEST(CourseGenerator, Checkpoint_StandsInSegmentFourEverySixteenRecords) {
    World world(0, false);
    world.NewRun(1);
    auto flagVoxels = [&] {
        uint32_t n = 0;
        for (uint32_t z = 0; z < 16; ++z)
            for (uint32_t y = 0; y < 112; ++y)
                for (uint32_t x = 240; x < 320; ++x)
                    n += (Tag(world.objects.GetVoxel(Vector3Dui(x, y, z))) & 0xF0) == 0x50;
        return n;
    };
    for (int step = 1; step <= 7; ++step) {
        world.Scroll();
        EXPECT_EQ(flagVoxels(), 0u) << step;
    }
    world.Scroll();
    EXPECT_EQ(world.course.GetCheckpointCounter(), 16u);
    EXPECT_EQ(flagVoxels(), 4u);
    // The pole stands in the shaft: model origin (256 - 2, 4k - 16, 12 - 1) for k = 4..22.
    for (uint32_t k = 4; k <= 22; k += 2)
        EXPECT_EQ(Tag(world.objects.GetVoxel(Vector3Dui(254, 4 * k - 16 + 3, 11))), 0x60u) << k;
    // These two terrain voxels must be entirely zero, not just have a zero tag.
    EXPECT_EQ(world.terrain.GetVoxel(Vector3Dui(64, 18, 7)), 0u);
    EXPECT_EQ(world.terrain.GetVoxel(Vector3Dui(68, 22, 7)), 0u);
}

// FindTop returns the highest solid y in the column. FindFloor returns the top of the pile that
// rises from y = 0. A lone ground row and an empty column both give 0, so 0 does not tell them
// apart.
TEST(CourseGenerator, FindTopAndFindFloor) {
    struct Case {
        const char *name;
        // Setting from greater than to skips the fill loop, leaving no pile.
        int from, to;           // a solid pile from..to (empty when from > to)
        int floatFrom, floatTo; // a second, floating piece
        uint32_t top, floor;
    } const cases[] = {
        {"empty column", 1, 0, 1, 0, 0, 0},
        {"ground row only", 0, 0, 1, 0, 0, 0},
        {"pile to 5", 0, 5, 1, 0, 5, 5},
        {"pile and floating piece", 0, 3, 10, 12, 12, 3},
        {"floating piece only", 1, 0, 20, 21, 21, 0},
        {"solid to the ceiling", 0, 47, 1, 0, 47, 47},
    };
    for (const Case &c : cases) {
        World world;
        for (int y = c.from; y <= c.to; ++y)
            world.terrain.SetVoxel(0xFF112233u, Vector3Dui(5, uint32_t(y), 3));
        for (int y = c.floatFrom; y <= c.floatTo; ++y)
            world.terrain.SetVoxel(0xFF112233u, Vector3Dui(5, uint32_t(y), 3));
        EXPECT_EQ(world.course.FindTop(5, 3), c.top) << c.name;
        EXPECT_EQ(world.course.FindFloor(5, 3), c.floor) << c.name;
    }
}

// t is clamped to [0, 1], so t = −1 returns p1 and t = 7 returns p2. At t = 1/2, the case (0, 0,
// 16, 0) gives 144 / 16 = 9, and (0, 8, 8, 0) gives (72 + 72) / 16 = 9.
TEST(CourseGenerator, CatmullRom_EndsAndMiddle) {
    struct Case {
        float p0, p1, p2, p3, t, expected;
    } const cases[] = {
        {1, 2, 3, 4, 0.0f, 2},  {1, 2, 3, 4, -1.0f, 2},   {1, 2, 3, 4, 1.0f, 3},
        {1, 2, 3, 4, 7.0f, 3},  {1, 2, 3, 4, 0.5f, 2.5f}, // on a line the curve is the line
        {0, 0, 16, 0, 0.5f, 9},                           // (-p0 + 9 p1 + 9 p2 - p3) / 16 at t = 1/2
        {0, 8, 8, 0, 0.5f, 9},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CourseGenerator::CatmullRom(c.p0, c.p1, c.p2, c.p3, c.t), c.expected) << c.t;
}

TEST(CourseGenerator, NextSegments_NeedsSpacesAndStrips_AndRestoresCallbacks) {
    // A generator with no spaces or strips attached refuses to build and counts no records.
    CourseGenerator bare;
    bare.NewRun(0);
    EXPECT_FALSE(bare.NextSegments());
    EXPECT_EQ(bare.GetGeneratedCount(), 0u);

    World world;
    world.terrain.SetCallbacksEnabled(true);
    world.objects.SetCallbacksEnabled(true);
    int offered = 0;
    struct Counter {
        int *n;
        // Counts every removal offered to the terrain and lets it proceed by returning true.
        bool Removed(QV::VoxelChunk *, const QV::Voxel2 &, const Vector3Dui &) {
            ++*n;
            return true;
        }
    } counter{&offered};
    // With callbacks enabled and this counter installed, NextSegments must carve the passage
    // without calling it. It must also leave both spaces' callbacks enabled afterwards.
    world.terrain.SetRemoveCallback(QV::VoxelSpace2::RemoveCallback(&counter, &Counter::Removed));
    // A difficulty outside 0..2 must read back as 1.
    world.course.NewRun(7); // outside 0..2 plays Normal
    EXPECT_TRUE(world.course.NextSegments());
    EXPECT_EQ(world.course.GetDifficulty(), 1u);
    EXPECT_EQ(offered, 0); // carving the passage is not a contact
    EXPECT_TRUE(world.terrain.GetCallbacksEnabled());
    EXPECT_TRUE(world.objects.GetCallbacksEnabled());
}
