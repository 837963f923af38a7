// Tests of the music manager: streaming looping and ending songs, rewinding and the music volume.
#include "audio/MusicManager.h"
#include "audio/SoundManager.h"

#include "AudioTestSupport.h"
#include "foundation/Settings.h"
#include "tools/AudioSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

using AudioTest::Param;
using QV::AudioSynth::Pcm;

namespace {

// A 330 Hz tone of `seconds`; the decoded stream is 2 bytes per sample and channel.
Pcm Tone(double seconds, unsigned channels, unsigned rate) {
    // frames = seconds * rate, truncated. Each frame writes the same sample to every channel at an
    // amplitude of 12000. For example, 0.1 s of stereo at 44100 gives 4410 frames, 8820 samples
    // and 17640 bytes.
    Pcm pcm;
    pcm.channels = channels;
    pcm.rate = rate;
    const size_t frames = size_t(seconds * rate);
    for (size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c)
            pcm.samples.push_back(
                int16_t(std::lround(std::sin(2.0 * 3.14159265358979 * 330.0 * double(i) / rate) * 12000.0)));
    return pcm;
}

class MusicManager : public ::testing::Test {
protected:
    // The music setting starts at "1" so it does not scale song gain. The loopback device is
    // handed to the sound manager. The temp folder is made in the string's own buffer and ends
    // with "/".
    void SetUp() override {
        QV::Settings::Instance().SetValue("music", "1");
        ALCdevice *device = AudioTest::OpenLoopback();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(sounds.InitWithDevice(device, AudioTest::LoopbackAttributes()));
        std::string pattern = ::testing::TempDir() + "qv_music_XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        folder = pattern + "/";
    }
    // Songs are unloaded before their files are removed, and the music setting is restored for the
    // next test.
    void TearDown() override {
        music.UnloadAll();
        for (const std::string &f : files)
            remove(f.c_str());
        rmdir(folder.c_str());
        QV::Settings::Instance().SetValue("music", "1");
    }

    // Writes the song's Ogg file and declares it under `name`.
    void AddSong(const char *name, const Pcm &pcm, std::vector<QV::ResourceParameter> params = {},
                 const char *extension = ".ogg") {
        std::vector<unsigned char> ogg;
        ASSERT_TRUE(QV::AudioSynth::EncodeOggVorbis(pcm, 0.3f, ogg));
        const std::string path = folder + name + extension;
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(ogg.data(), 1, ogg.size(), f);
        fclose(f);
        files.push_back(path);
        registry.AddFile(name, path, params);
    }

    // LoadSong returns 0 when it refuses a song, and Load then returns nullptr. Otherwise the song
    // is looked up by the returned id.
    QV::Song_OpenAL *Load(const char *name) {
        const uint32_t id = music.LoadSong(QV::StringHash(name));
        return id ? static_cast<QV::Song_OpenAL *>(music.FindSong(id)) : nullptr;
    }

    // Plays `seconds` of output, with one streaming step per 1024 frames as the frame loop would.
    std::vector<int16_t> Run(double seconds) {
        std::vector<int16_t> all;
        // Each step renders 1024 frames and then calls Update. The render consumes queued buffers,
        // and Update can then refill them.
        for (int done = 0; done < int(seconds * AudioTest::LoopbackRate); done += 1024) {
            std::vector<int16_t> part = AudioTest::Render(sounds.GetDevice(), 1024);
            all.insert(all.end(), part.begin(), part.end());
            music.Update();
        }
        return all;
    }

    static ALint SourceInt(QV::Song_OpenAL *song, ALenum what) {
        // Starts at -1, so a failed query is visible to the caller.
        ALint v = -1;
        alGetSourcei(song->GetSource(), what, &v);
        return v;
    }

    AudioTest::FakeRegistry registry;
    QV::SoundManager sounds; // owns the device and the current context
    // Declared after `sounds`, so the music manager is destroyed before the sound manager that
    // owns the device.
    QV::MusicManager music;
    std::string folder;
    std::vector<std::string> files;
};

TEST_F(MusicManager, LoopingShortSong_FillsEachBufferWithSeveralPasses) {
    AddSong("short", Tone(0.1, 2, 44100)); // 17640 bytes of PCM per pass
    QV::Song_OpenAL *song = Load("short");
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(song->IsValid());
    EXPECT_EQ(song->GetFormat(), uint32_t(AL_FORMAT_STEREO16));
    EXPECT_EQ(song->GetSampleRate(), 44100u);
    ASSERT_EQ(song->GetBufferCount(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        ALint size = 0;
        alGetBufferi(song->GetBufferNames()[i], AL_SIZE, &size);
        // Each buffer holds between 57344 and 65536 bytes. At 17640 bytes per pass, one buffer
        // spans about three and a half passes of the song.
        EXPECT_GT(size, 65536 - 8192) << i;
        EXPECT_LE(size, 65536) << i;
    }
    EXPECT_EQ(SourceInt(song, AL_BUFFERS_QUEUED), 2);
    EXPECT_NE(SourceInt(song, AL_SOURCE_STATE), AL_PLAYING); // prefilled, not started

    music.Play(song->GetId());
    const std::vector<int16_t> out = Run(3.0);
    EXPECT_TRUE(song->IsPlaying());
    EXPECT_EQ(SourceInt(song, AL_SOURCE_STATE), AL_PLAYING);
    // Still sounding in the last half second, long after the first pass ended.
    EXPECT_GT(AudioTest::PeakOf(out, out.size() - 44100), 3000);
}

TEST_F(MusicManager, NonLoopingSong_StopsItself) {
    // One case lasting two seconds and one shorter than a buffer. Both must stop on their own
    // within 10 s of 0.1 s steps.
    struct Case {
        const char *name;
        double seconds;
    } cases[] = {{"once_long", 2.0}, {"once_short", 0.3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AddSong(c.name, Tone(c.seconds, 2, 44100), {Param("loop", "false")});
        QV::Song_OpenAL *song = Load(c.name);
        ASSERT_NE(song, nullptr);
        EXPECT_FALSE(song->GetLoop());
        music.Play(song->GetId());
        ASSERT_TRUE(song->IsPlaying());
        double played = 0.0;
        while (song->IsPlaying() && played < 10.0) {
            Run(0.1);
            played += 0.1;
        }
        EXPECT_FALSE(song->IsPlaying());
        EXPECT_GE(played, c.seconds - 0.8); // the last buffer may be cut off when the stream ends
        EXPECT_LT(played, c.seconds + 1.0);
        // Stopped for good: later steps neither restart nor sound.
        const std::vector<int16_t> after = Run(1.0);
        EXPECT_FALSE(song->IsPlaying());
        EXPECT_NE(SourceInt(song, AL_SOURCE_STATE), AL_PLAYING);
        EXPECT_LE(AudioTest::PeakOf(after, 4096), 2); // dither only
    }
}

TEST_F(MusicManager, StopWithRewind_PrefillsAFreshSource) {
    AddSong("a", Tone(2.0, 1, 22050));
    AddSong("b", Tone(2.0, 2, 44100));
    QV::Song_OpenAL *a = Load("a");
    QV::Song_OpenAL *b = Load("b");
    ASSERT_TRUE(a && b);
    ALint firstSize = 0;
    alGetBufferi(a->GetBufferNames()[0], AL_SIZE, &firstSize);
    music.Play(a->GetId());
    music.Play(b->GetId());
    Run(1.0);

    // Id 0 here stops both songs, as the loop below checks. The rewind requeues two fresh buffers
    // with none processed.
    music.Stop(0, true);
    for (QV::Song_OpenAL *song : {a, b}) {
        EXPECT_FALSE(song->IsPlaying());
        ASSERT_NE(song->GetSource(), 0u);
        EXPECT_EQ(SourceInt(song, AL_BUFFERS_QUEUED), 2);
        EXPECT_EQ(SourceInt(song, AL_BUFFERS_PROCESSED), 0);
        EXPECT_NE(SourceInt(song, AL_SOURCE_STATE), AL_PLAYING);
    }
    ALint size = 0;
    alGetBufferi(a->GetBufferNames()[0], AL_SIZE, &size);
    // Equal to the size at load: the rewind refills from the start of the stream.
    EXPECT_EQ(size, firstSize); // the same first part of the stream as at load

    music.Play(a->GetId());
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_EQ(SourceInt(a, AL_SOURCE_STATE), AL_PLAYING);
    // Sample offset 0 right after Play shows playback restarts at the beginning.
    EXPECT_EQ(SourceInt(a, AL_SAMPLE_OFFSET), 0);
    EXPECT_FALSE(b->IsPlaying());
}

TEST_F(MusicManager, Volume_MusicSettingZeroSilences) {
    AddSong("song", Tone(2.0, 2, 44100));
    QV::Song_OpenAL *song = Load("song");
    ASSERT_NE(song, nullptr);
    song->SetBaseVolume(0.5f);
    music.SetMasterVolume(0.5f);
    music.Play(song->GetId());
    ALfloat gain = -1.0f;
    alGetSourcef(song->GetSource(), AL_GAIN, &gain);
    // Song base 0.5 times master 0.5, with the music setting at 1, gives a gain of 0.25.
    EXPECT_FLOAT_EQ(gain, 0.25f);
    EXPECT_GT(AudioTest::PeakOf(Run(0.3)), 500);

    QV::Settings::Instance().SetValue("music", "0");
    music.ApplyVolumes();
    alGetSourcef(song->GetSource(), AL_GAIN, &gain);
    // With the setting at 0, ApplyVolumes sets the gain to 0, yet the song keeps playing.
    EXPECT_EQ(gain, 0.0f);
    const std::vector<int16_t> out = Run(0.5);
    EXPECT_LE(AudioTest::PeakOf(out, 8192), 2); // dither only, after the gain ramp
    EXPECT_TRUE(song->IsPlaying());

    // The master volume is clamped to [0, 1]: 3 reads back as 1 and -1 as 0.
    music.SetMasterVolume(3.0f);
    EXPECT_EQ(music.GetMasterVolume(), 1.0f);
    music.SetMasterVolume(-1.0f);
    EXPECT_EQ(music.GetMasterVolume(), 0.0f);
}

TEST_F(MusicManager, MusicSettingHook_AppliesVolumes) {
    AddSong("song", Tone(1.0, 1, 22050));
    QV::Song_OpenAL *song = Load("song");
    ASSERT_NE(song, nullptr);
    music.Play(song->GetId());
    static char standIn; // the settings run hooks only once a game manager is known
    QV::Settings &settings = QV::Settings::Instance();
    settings.SetGameManager(reinterpret_cast<QV::GameManager *>(&standIn));
    // With the hook running, setting "0.4" must give the source a gain of exactly 0.4.
    settings.SetValue("music", "0.4");
    // Cleared again, so later SetValue calls in this fixture run no hooks.
    settings.SetGameManager(nullptr);
    ALfloat gain = -1.0f;
    alGetSourcef(song->GetSource(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.4f);
}

TEST_F(MusicManager, LoadSong_RefusesModAndKeepsBrokenSongsSilent) {
    // A song with the ".MODule" extension is refused outright: it gets id 0 and is not listed.
    AddSong("tracker", Tone(0.5, 1, 22050), {}, ".MODule");
    EXPECT_EQ(music.LoadSong(QV::StringHash("tracker")), 0u);
    EXPECT_EQ(music.GetSongCount(), 0u);

    // Not Ogg at all, missing on disk, and never declared: each is listed once, unloaded and silent.
    const std::string junk = folder + "junk.ogg";
    FILE *f = fopen(junk.c_str(), "wb");
    fputs("this is no ogg stream at all", f);
    fclose(f);
    files.push_back(junk);
    registry.AddFile("junk", junk);
    registry.AddFile("gone", folder + "gone.ogg");
    for (const char *name : {"junk", "gone", "undeclared"}) {
        SCOPED_TRACE(name);
        const uint32_t id = QV::StringHash(name);
        // Broken or unknown songs still get their id back and are listed. Loading one twice keeps
        // a single entry, which the count of 3 checks.
        EXPECT_EQ(music.LoadSong(id), id);
        EXPECT_EQ(music.LoadSong(id), id);
        QV::Song *song = music.FindSong(id);
        ASSERT_NE(song, nullptr);
        EXPECT_FALSE(song->IsValid());
        music.Play(id);
        EXPECT_FALSE(song->IsPlaying());
        music.Stop(id, true);
    }
    EXPECT_EQ(music.GetSongCount(), 3u);
    // Update, and Play and Stop on an id never loaded, must each return without effect.
    music.Update();
    music.Play(QV::StringHash("never loaded"));
    music.Stop(QV::StringHash("never loaded"), false);
}

TEST_F(MusicManager, EmptyLoopingStream_DoesNotHang) {
    // A looping song with no samples at all still loads as valid. Playing it must end instead of
    // refilling from an empty stream forever.
    AddSong("empty", Pcm{2, 44100, {}});
    QV::Song_OpenAL *song = Load("empty");
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(song->IsValid());
    music.Play(song->GetId());
    Run(0.2);
    EXPECT_FALSE(song->IsPlaying());
}

TEST_F(MusicManager, Unload_TwiceFreesOnce) {
    AddSong("song", Tone(0.5, 2, 44100));
    QV::Song_OpenAL *song = Load("song");
    ASSERT_NE(song, nullptr);
    music.Play(song->GetId());
    Run(0.1);
    // Unload frees the source and the buffer names. The second Unload finds nothing left to free.
    song->Unload();
    EXPECT_FALSE(song->IsValid());
    EXPECT_EQ(song->GetSource(), 0u);
    EXPECT_EQ(song->GetBufferNames(), nullptr);
    song->Unload();
    EXPECT_TRUE(song->LoadFromFile()); // and it loads again from its file
    EXPECT_TRUE(song->IsValid());
}

} // namespace
