// Tests of the generated sounds and songs: every sound passes the WAV reader, every song is a loop of 8 to 16 s.
#include "audio/Wav.h"
#include "tools/AudioSynth.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstring>

namespace {

using QV::AudioSynth::Pcm;

TEST(GeneratedAudio, EverySoundPassesTheWavReader) {
    unsigned count = 0;
    // SoundNames gives a null-terminated array, so the loop walks it until the null pointer and
    // counts every name on the way.
    for (const char *const *name = QV::AudioSynth::SoundNames(); *name; ++name, ++count) {
        SCOPED_TRACE(*name);
        Pcm pcm;
        ASSERT_TRUE(QV::AudioSynth::SynthesizeSound(*name, pcm));
        const std::vector<unsigned char> wav = QV::AudioSynth::EncodeWav(pcm);
        QV::WavInfo info;
        ASSERT_TRUE(QV::ParseWav(wav.data(), wav.size(), info));
        EXPECT_EQ(info.format, uint32_t(QV::WavFormat_Mono16));
        // dataSize is in bytes and every mono 16-bit sample takes 2. For example, 4410 samples
        // must give 8820 bytes of data.
        EXPECT_EQ(info.dataSize, pcm.samples.size() * 2);
        // Short effects that are neither silent nor clipped flat.
        const double seconds = double(pcm.samples.size()) / pcm.rate;
        EXPECT_GT(seconds, 0.05);
        EXPECT_LT(seconds, 1.5);
        int peak = 0;
        for (int16_t s : pcm.samples)
            peak = std::max(peak, std::abs(int(s)));
        // A peak above 8000 shows the effect is audible. A peak below 32767 shows no sample
        // reaches full scale, which is what clipping would produce.
        EXPECT_GT(peak, 8000);
        EXPECT_LT(peak, 32767);
    }
    EXPECT_EQ(count, 7u);
    Pcm pcm;
    // A name outside the list is refused.
    EXPECT_FALSE(QV::AudioSynth::SynthesizeSound("moo", pcm));
}

// Callback that libvorbisfile calls in place of fread. `source` is the encoded bytes paired with
// the read position. It copies at most the bytes left, moves the position on, and returns whole
// elements. A return of 0 at the end is what the decoder reads as end of stream. A zero element
// size returns 0 rather than dividing by zero.
size_t ReadMem(void *ptr, size_t size, size_t n, void *source) {
    auto *s = static_cast<std::pair<const std::vector<unsigned char> *, size_t> *>(source);
    const size_t left = s->first->size() - s->second;
    const size_t take = std::min(left, size * n);
    memcpy(ptr, s->first->data() + s->second, take);
    s->second += take;
    return size ? take / size : 0;
}

TEST(GeneratedAudio, EverySongIsALoopOfEightToSixteenSeconds) {
    for (const char *const *name = QV::AudioSynth::SongNames(); *name; ++name) {
        SCOPED_TRACE(*name);
        Pcm pcm;
        ASSERT_TRUE(QV::AudioSynth::SynthesizeSong(*name, pcm));
        std::vector<unsigned char> ogg;
        ASSERT_TRUE(QV::AudioSynth::EncodeOggVorbis(pcm, 0.4f, ogg));
        std::vector<unsigned char> again;
        // A second encoding of the same PCM with the same quality must give identical bytes.
        ASSERT_TRUE(QV::AudioSynth::EncodeOggVorbis(pcm, 0.4f, again));
        EXPECT_EQ(ogg, again); // deterministic

        std::pair<const std::vector<unsigned char> *, size_t> source(&ogg, 0);
        OggVorbis_File vf;
        // Only the read callback is given. With no seek callback, libvorbisfile opens the stream
        // as unseekable and decodes it front to back.
        ov_callbacks callbacks = {ReadMem, nullptr, nullptr, nullptr};
        ASSERT_EQ(ov_open_callbacks(&source, &vf, nullptr, 0, callbacks), 0);
        vorbis_info *info = ov_info(&vf, -1);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->channels, int(pcm.channels));
        long long frames = 0;
        char buffer[8192];
        int bitstream = 0;
        long n;
        // The arguments ask for little-endian (0), 16-bit (2), signed (1) output. ov_read returns
        // bytes, so bytes / (2 * channels) gives frames; 8192 bytes of stereo is 2048 frames.
        while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &bitstream)) > 0)
            frames += n / (2 * info->channels);
        // The loop must end on 0, the end of the stream. A negative value would be a decode error.
        EXPECT_EQ(n, 0);
        const double seconds = double(frames) / info->rate;
        EXPECT_GE(seconds, 8.0);
        EXPECT_LE(seconds, 16.0);
        ov_clear(&vf);
    }
}

} // namespace
