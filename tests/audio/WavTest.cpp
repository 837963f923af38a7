// Tests of the WAV reader (a table of files, every truncation refused) and of the sound asset's loading.
#include "audio/Wav.h"
#include "audio/Sound.h"

#include "AudioTestSupport.h"

#include <gtest/gtest.h>

using AudioTest::BuildWav;
using AudioTest::WavShape;

namespace {

// One row of the table: the shape given to BuildWav, whether ParseWav must accept the image, and
// for accepted images the expected format, data size and data offset; rejected rows leave those
// three at zero because the loop skips them.
struct WavCase {
    const char *what;
    WavShape shape;
    bool accepted;
    uint32_t format;   // when accepted
    size_t dataSize;   // when accepted
    size_t dataOffset; // when accepted
};

// Starts from a default WavShape and applies one change, so each row differs from the default
// image only in the fields its captureless lambda sets.
WavShape With(void (*change)(WavShape &)) {
    WavShape s;
    change(s);
    return s;
}

TEST(Wav, ParseWav_Table) {
    // Expected sizes follow from the default image's 200 data bytes after a 44-byte header: an
    // 18-byte format chunk moves the data to 46, 203 stereo 16-bit bytes are cut to whole 4-byte
    // frames (200), and a declared data size larger than the image is cut to the 200 bytes
    // present.
    const WavCase cases[] = {
        {"mono 16", WavShape(), true, 0x1101, 200, 44},
        {"mono 8", With([](WavShape &s) { s.bits = 8; }), true, 0x1100, 200, 44},
        {"stereo 8", With([](WavShape &s) { s.bits = 8, s.channels = 2; }), true, 0x1102, 200, 44},
        {"stereo 16", With([](WavShape &s) { s.channels = 2; }), true, 0x1103, 200, 44},
        {"24 bits read as 16", With([](WavShape &s) { s.bits = 24; }), true, 0x1101, 200, 44},
        {"odd bits read as 16", With([](WavShape &s) { s.bits = 12; }), true, 0x1101, 200, 44},
        {"longer format chunk", With([](WavShape &s) { s.fmtSize = 18; }), true, 0x1101, 200, 46},
        {"stereo 16 cut to whole frames", With([](WavShape &s) { s.channels = 2, s.dataBytes = 203; }), true, 0x1103,
         200, 44},
        {"data size past the end is cut", With([](WavShape &s) { s.dataSizeField = 0x7FFFFFF0; }), true, 0x1101, 200,
         44},
        {"data size 0xFFFFFFFF", With([](WavShape &s) { s.dataSizeField = 0xFFFFFFFFll, s.bits = 8; }), true, 0x1100,
         200, 44},
        {"45 bytes", With([](WavShape &s) { s.bits = 8, s.dataBytes = 1; }), true, 0x1100, 1, 44},
        {"44 bytes", With([](WavShape &s) { s.dataBytes = 0; }), false, 0, 0, 0},
        {"RIFF size one short", With([](WavShape &s) { s.riffSizeDelta = -1; }), false, 0, 0, 0},
        {"RIFF size one long", With([](WavShape &s) { s.riffSizeDelta = 1; }), false, 0, 0, 0},
        {"not RIFF", With([](WavShape &s) { s.riff = "RIFX"; }), false, 0, 0, 0},
        {"not WAVE", With([](WavShape &s) { s.wave = "AVI "; }), false, 0, 0, 0},
        {"LIST first", With([](WavShape &s) { s.fmt = "LIST"; }), false, 0, 0, 0},
        {"LIST between", With([](WavShape &s) { s.between = "LIST"; }), false, 0, 0, 0},
        {"fact between", With([](WavShape &s) { s.between = "fact"; }), false, 0, 0, 0},
        {"no data chunk", With([](WavShape &s) { s.data = "dat4"; }), false, 0, 0, 0},
        {"float format", With([](WavShape &s) { s.tag = 3; }), false, 0, 0, 0},
        {"extensible format", With([](WavShape &s) { s.tag = 0xFFFE; }), false, 0, 0, 0},
        {"no channels", With([](WavShape &s) { s.channels = 0; }), false, 0, 0, 0},
        {"three channels", With([](WavShape &s) { s.channels = 3; }), false, 0, 0, 0},
        {"rate 0", With([](WavShape &s) { s.rate = 0; }), false, 0, 0, 0},
        {"format chunk too small", With([](WavShape &s) { s.fmtSize = 15; }), false, 0, 0, 0},
        {"format chunk past the end", With([](WavShape &s) { s.fmtSize = 0xFFFFFFF0u; }), false, 0, 0, 0},
        // 20 + 265 + 8 is one byte past the 292-byte image.
        {"format chunk reaching the end", With([](WavShape &s) { s.fmtSize = 265; }), false, 0, 0, 0},
    };
    // Each row builds its own image and parses it into a fresh WavInfo, so no result carries over
    // between rows.
    for (const WavCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> image = BuildWav(c.shape);
        QV::WavInfo info;
        // An ASSERT here ends the whole test at the first row whose acceptance differs; the trace
        // names that row.
        ASSERT_EQ(QV::ParseWav(image.data(), image.size(), info), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.dataSize, c.dataSize);
        EXPECT_EQ(info.dataOffset, c.dataOffset);
        // Every accepted row keeps the default rate, so the rate must come through unchanged
        // whatever else the row alters.
        EXPECT_EQ(info.sampleRate, 22050u);
        // Holds for every accepted row, including those whose header claims more data than the
        // image has.
        EXPECT_LE(info.dataOffset + info.dataSize, image.size());
    }
}

// Each prefix of the valid default image, from empty up to one byte short, must be refused; the
// full image itself is accepted in the table.
TEST(Wav, ParseWav_RefusesEveryTruncation) {
    const std::vector<unsigned char> image = BuildWav(WavShape());
    QV::WavInfo info;
    for (size_t n = 0; n < image.size(); ++n) {
        // Copied, so the sanitizer sees any read past the shorter image.
        const std::vector<unsigned char> cut(image.begin(), image.begin() + n);
        EXPECT_FALSE(QV::ParseWav(cut.data(), cut.size(), info)) << n;
    }
    // A null pointer is refused even when a non-zero size is given.
    EXPECT_FALSE(QV::ParseWav(nullptr, 100, info));
}

// With no current OpenAL context, a parsable image still counts as loaded but leaves the sound
// without samples; an image the parser refuses fails.
TEST(WavSound, Load_DependsOnTheFileOnlyWithoutDevice) {
    // The test relies on no context being current; a context left by another test would let the
    // good image make the sound valid.
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    const std::vector<unsigned char> good = BuildWav(WavShape());
    QV::Sound sound(QV::StringHash("coin"));
    EXPECT_TRUE(sound.LoadFromMemory(good.data(), good.size()));
    EXPECT_FALSE(sound.IsValid()); // no device: nothing to hold the samples

    const std::vector<unsigned char> bad = BuildWav(With([](WavShape &s) { s.between = "LIST"; }));
    EXPECT_FALSE(sound.LoadFromMemory(bad.data(), bad.size()));
    // LoadFromFile must fail for this sound.
    EXPECT_FALSE(sound.LoadFromFile());
}

// A new sound starts at volume 1 with both flags off; the unknown "other" parameter is ignored.
TEST(WavSound, SetParameters_ReadsVolumeAndFlags) {
    QV::Sound sound(1);
    EXPECT_EQ(sound.GetVolume(), 1.0f);
    EXPECT_FALSE(sound.GetLoop());
    EXPECT_FALSE(sound.GetKeepPlaying());

    using AudioTest::Param;
    std::vector<QV::ResourceParameter> params = {Param("volume", "2"), Param("keepplaying", "true"),
                                                 Param("loop", "true"), Param("other", "5")};
    sound.SetParameters(params.data(), unsigned(params.size()));
    EXPECT_EQ(sound.GetVolume(), 2.0f);
    EXPECT_TRUE(sound.GetKeepPlaying());
    EXPECT_TRUE(sound.GetLoop());

    // Only the exact text "true" sets a flag; a non-numeric volume reads as 0.
    params = {Param("volume", "loud"), Param("keepplaying", "TRUE"), Param("loop", "1")};
    // The same sound is reused, so these values must overwrite the earlier 2 and true flags, not
    // merely fail to set them.
    sound.SetParameters(params.data(), unsigned(params.size()));
    EXPECT_EQ(sound.GetVolume(), 0.0f);
    EXPECT_FALSE(sound.GetKeepPlaying());
    EXPECT_FALSE(sound.GetLoop());
}

} // namespace
