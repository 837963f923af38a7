// Tests of the sound manager: loading sounds once, choosing a free line of the pool and the sound volume.
#include "audio/SoundManager.h"
#include "platform/LibraryOutput.h"

#include "AudioTestSupport.h"
#include "foundation/Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

using AudioTest::Param;

namespace {

class SoundManager : public ::testing::Test {
protected:
    void SetUp() override {
        QV::Settings::Instance().SetValue("sound", "1");
        ALCdevice *device = AudioTest::OpenLoopback();
        ASSERT_NE(device, nullptr) << "OpenAL Soft without ALC_SOFT_loopback";
        ASSERT_TRUE(manager.InitWithDevice(device, AudioTest::LoopbackAttributes()));
        // A looping tone keeps its line busy; "short" ends after 0.05 s.
        ASSERT_TRUE(registry.AddSound("long", AudioTest::ToneWav(1.0), {Param("loop", "true")}));
        ASSERT_TRUE(registry.AddSound("other", AudioTest::ToneWav(1.0), {Param("loop", "true")}));
        ASSERT_TRUE(registry.AddSound("short", AudioTest::ToneWav(0.05)));
        ASSERT_TRUE(registry.AddSound("keep", AudioTest::ToneWav(0.5), {Param("keepplaying", "true")}));
        ASSERT_TRUE(registry.AddSound("loud", AudioTest::ToneWav(1.0), {Param("volume", "2"), Param("loop", "true")}));
    }
    void TearDown() override {
        manager.Shutdown();
        QV::Settings::Instance().SetValue("sound", "1");
    }

    uint32_t Load(const char *name) { return manager.LoadSoundByName(name); }
    float Gain(unsigned line) {
        ALfloat gain = -1.0f;
        alGetSourcef(manager.GetLine(line)->GetSource(), AL_GAIN, &gain);
        return gain;
    }
    int Offset(unsigned line) {
        ALint offset = -1;
        alGetSourcei(manager.GetLine(line)->GetSource(), AL_SAMPLE_OFFSET, &offset);
        return offset;
    }

    AudioTest::FakeRegistry registry; // outlives the manager's references
    QV::SoundManager manager;
};

TEST_F(SoundManager, LoadSound_ListsRegistrySoundsOnce) {
    const uint32_t id = Load("long");
    EXPECT_EQ(id, QV::StringHash("long"));
    EXPECT_EQ(Load("long"), id);
    EXPECT_EQ(manager.GetSoundCount(), 1u);
    EXPECT_EQ(registry.GetSound(id)->GetRefCount(), 2); // the registry's and the manager's
    EXPECT_EQ(Load("missing"), 0u);
    EXPECT_EQ(manager.FindSound(QV::StringHash("missing")), nullptr);

    // Never loaded through the manager: playing it does nothing.
    manager.Play(QV::StringHash("other"));
    for (unsigned i = 0; i < QV::SoundManager::LineCount; ++i)
        EXPECT_FALSE(manager.GetLine(i)->IsPlaying());
}

TEST_F(SoundManager, Play_TakesTheFirstFreeLineFromTheCursor) {
    const uint32_t id = Load("long");
    for (unsigned i = 0; i < QV::SoundManager::LineCount; ++i)
        manager.Play(id);
    EXPECT_EQ(manager.GetCursor(), 0u);
    for (unsigned i = 0; i < QV::SoundManager::LineCount; ++i)
        ASSERT_TRUE(manager.GetLine(i)->IsPlaying()) << i;

    manager.GetLine(5)->Stop();
    manager.Play(id);
    EXPECT_TRUE(manager.GetLine(5)->IsPlaying());
    EXPECT_EQ(manager.GetCursor(), 6u);
}

TEST_F(SoundManager, Play_AllBusyCutsOffThe32ndLineTried) {
    const uint32_t longId = Load("long");
    const uint32_t otherId = Load("other");
    manager.Play(Load("short")); // line 0, cursor 1
    AudioTest::Render(manager.GetDevice(), 4410);
    ASSERT_FALSE(manager.GetLine(0)->IsPlaying());
    for (unsigned i = 0; i < QV::SoundManager::LineCount; ++i)
        manager.Play(longId);
    // All 32 busy, cursor at 1 again: the 32nd line tried from there is line 0.
    ASSERT_EQ(manager.GetCursor(), 1u);
    AudioTest::Render(manager.GetDevice(), 441);
    manager.Play(otherId);
    EXPECT_EQ(manager.GetCursor(), 1u);
    EXPECT_EQ(manager.GetLine(0)->GetSound(), manager.FindSound(otherId));
    EXPECT_TRUE(manager.GetLine(0)->IsPlaying());
    EXPECT_EQ(Offset(0), 0); // started over
    for (unsigned i = 1; i < QV::SoundManager::LineCount; ++i)
        EXPECT_EQ(manager.GetLine(i)->GetSound(), manager.FindSound(longId)) << i;
}

TEST_F(SoundManager, Play_KeepPlayingSoundIsNotRestarted) {
    const uint32_t id = Load("keep");
    manager.Play(id);
    EXPECT_EQ(manager.GetCursor(), 1u);
    AudioTest::Render(manager.GetDevice(), 4410);
    const int before = Offset(0);
    ASSERT_GT(before, 0);

    manager.Play(id);
    EXPECT_EQ(manager.GetCursor(), 1u);
    EXPECT_GE(Offset(0), before);
    for (unsigned i = 1; i < QV::SoundManager::LineCount; ++i)
        EXPECT_FALSE(manager.GetLine(i)->IsPlaying()) << i;

    // Once it has ended, the next request plays it again.
    AudioTest::Render(manager.GetDevice(), 44100);
    ASSERT_FALSE(manager.GetLine(0)->IsPlaying());
    manager.Play(id);
    EXPECT_TRUE(manager.GetLine(1)->IsPlaying());
    EXPECT_EQ(manager.GetCursor(), 2u);
}

TEST_F(SoundManager, Volume_ChainsSoundSettingMasterAndSoundVolume) {
    const uint32_t loud = Load("loud");
    const uint32_t plain = Load("long");
    manager.Play(loud);  // line 0, sound volume 2
    manager.Play(plain); // line 1, sound volume 1

    struct Case {
        const char *setting;
        float master;
        float storedMaster;
        float loudGain, plainGain;
    } cases[] = {
        {"1", 1.0f, 1.0f, 1.0f, 1.0f},     {"0.5", 1.0f, 1.0f, 1.0f, 0.5f}, {"0.5", 0.5f, 0.5f, 0.5f, 0.25f},
        {"1", -0.5f, 0.0f, 0.0f, 0.0f},    {"1", 3.0f, 1.0f, 1.0f, 1.0f},   {"0", 1.0f, 1.0f, 0.0f, 0.0f},
        {"0.25", 1.0f, 1.0f, 0.5f, 0.25f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " x " << c.master);
        QV::Settings::Instance().SetValue("sound", c.setting);
        manager.SetMasterVolume(c.master);
        EXPECT_EQ(manager.GetMasterVolume(), c.storedMaster);
        EXPECT_FLOAT_EQ(Gain(0), c.loudGain);
        EXPECT_FLOAT_EQ(Gain(1), c.plainGain);
    }
}

TEST_F(SoundManager, SoundSettingHook_UpdatesPlayingLines) {
    manager.Play(Load("long"));
    // The settings run their hooks only once a game manager is known; any non-null one will do here.
    static char standIn;
    QV::Settings &settings = QV::Settings::Instance();
    settings.SetGameManager(reinterpret_cast<QV::GameManager *>(&standIn));
    settings.SetValue("sound", "0.3");
    settings.SetGameManager(nullptr);
    EXPECT_FLOAT_EQ(Gain(0), 0.3f);
}

TEST_F(SoundManager, UnloadAll_FreesBuffersOfPlayingSounds) {
    const uint32_t id = Load("long");
    QV::Sound *sound = manager.FindSound(id);
    const ALuint buffer = sound->GetBuffer();
    manager.Play(id);
    manager.Play(id);
    manager.UnloadAll();
    EXPECT_EQ(manager.GetSoundCount(), 0u);
    EXPECT_FALSE(sound->IsValid());
    EXPECT_FALSE(alIsBuffer(buffer)) << "a source still held the buffer";
    EXPECT_EQ(sound->GetRefCount(), 1); // the registry's object stays, without buffer
    EXPECT_FALSE(manager.GetLine(0)->IsPlaying());
    EXPECT_EQ(manager.GetLine(0)->GetSound(), nullptr);
}

TEST(SoundManagerSilent, WithoutDeviceEverythingIsQuiet) {
    AudioTest::FakeRegistry registry;
    QV::SoundManager manager;
    EXPECT_FALSE(manager.InitWithDevice(nullptr, nullptr));
    ASSERT_TRUE(registry.AddSound("coin", AudioTest::ToneWav(0.1)));
    const uint32_t id = manager.LoadSoundByName("coin");
    EXPECT_NE(id, 0u);
    manager.Play(id);
    manager.StopAll();
    manager.SetMasterVolume(0.5f);
    manager.Resume();
    EXPECT_EQ(manager.GetLine(0), nullptr);
    manager.UnloadAll();
}

// Opening the device quiets the libraries through their own settings and leaves standard error where it is: what
// another thread writes meanwhile arrives. The library's log level is the user's when the user set one; otherwise
// the quiet level is set once and stays for the whole run, since the environment may not change while threads that
// read it run (the test itself changes nothing in the environment for that reason). That a level the user set lets
// the libraries be heard is seen in the real program's run.
TEST(SoundManagerOpening, LeavesStandardErrorAloneAndKeepsTheLogLevelForTheRun) {
    const char *atStart = std::getenv("ALSOFT_LOGLEVEL");
    const bool userLevel = atStart != nullptr && !QV::Platform::QuietAudioLibraryLog();
    const std::string before = atStart ? atStart : "";

    // Standard error goes to a file for the time of the test; a thread writes numbered lines into it while the
    // device is opened and closed again and again.
    char path[] = "/tmp/qv_stderr_XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    std::fflush(stderr);
    const int original = dup(STDERR_FILENO);
    ASSERT_GE(original, 0);
    ASSERT_EQ(dup2(file, STDERR_FILENO), STDERR_FILENO);
    std::atomic<bool> stop(false);
    std::atomic<unsigned> written(0);
    std::thread writer([&] {
        char line[32];
        for (unsigned i = 0; !stop.load(); ++i) {
            const int length = std::snprintf(line, sizeof(line), "line %u\n", i);
            if (write(STDERR_FILENO, line, size_t(length)) == length)
                written.fetch_add(1);
        }
    });
    while (written.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 50; ++i) {
        QV::SoundManager manager;
        manager.Init();
        manager.Shutdown();
        const char *level = std::getenv("ALSOFT_LOGLEVEL");
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(std::string(level), userLevel ? before : "0");
    }
    const unsigned lastBefore = written.load();
    while (written.load() < lastBefore + 10u)
        std::this_thread::yield();
    stop = true;
    writer.join();
    dup2(original, STDERR_FILENO);
    close(original);
    close(file);

    std::ifstream in(path);
    unsigned arrived = 0;
    std::string text;
    while (std::getline(in, text))
        arrived += text.compare(0, 5, "line ") == 0;
    unlink(path);
    EXPECT_EQ(arrived, written.load());
    EXPECT_EQ(QV::Platform::IsAudioLibraryLogRequested(), userLevel);
}

} // namespace
