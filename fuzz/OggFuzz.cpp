// Plays arbitrary bytes as a music file through the music loader: the Ogg Vorbis song opens the file, prefills its
// stream, plays on an OpenAL Soft loopback device (mixed only when asked), refills, rewinds and plays again.
#include "audio/AudioAssets.h"
#include "audio/Song.h"
#include "foundation/String.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kSongId = 1;

// Serves one file, the current input, under kSongId.
class OneFileSource : public QV::AudioAssetSource {
public:
    QV::StringDyn path;
    QV::Sound *GetSound(uint32_t) override { return nullptr; }
    const QV::StringDyn &GetFilePath(uint32_t id) override { return id == kSongId ? path : m_none; }
    void ApplyParameters(QV::Song *, uint32_t) override {}

private:
    QV::StringDyn m_none;
};

OneFileSource g_source;
ALCdevice *g_device = nullptr;
LPALCRENDERSAMPLESSOFT g_render = nullptr;

// At exit: the input file goes, and the device is closed.
void CleanUp() {
    remove(g_source.path.c_str());
    QV::SetAudioAssetSource(nullptr);
    ALCcontext *context = alcGetCurrentContext();
    alcMakeContextCurrent(nullptr);
    if (context)
        alcDestroyContext(context);
    if (g_device)
        alcCloseDevice(g_device);
}

// Renders stereo 16-bit frames, two samples each, so Mix(16384) fills 32768 samples into a buffer
// reused across calls. Without the render function nothing is mixed and the song's buffers are
// never consumed.
void Mix(int frames) {
    static std::vector<int16_t> out;
    out.resize(size_t(frames) * 2);
    if (g_render)
        g_render(g_device, out.data(), frames);
}

} // namespace

// Runs once before any input. A failed loopback device or context returns 1, so no input runs
// without a current context.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    g_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    g_device = open ? open(nullptr) : nullptr;
    // A zero-ended attribute list: stereo, 16-bit samples, 44100 Hz, matching the buffer Mix hands
    // to the render call.
    const ALCint attributes[] = {
        ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY, 44100, 0};
    ALCcontext *context = g_device ? alcCreateContext(g_device, attributes) : nullptr;
    if (context == nullptr || !alcMakeContextCurrent(context)) {
        fprintf(stderr, "no OpenAL loopback device\n");
        return 1;
    }
    // The process id keeps parallel fuzzing processes off one file, e.g. /tmp/qv_fuzz_ogg_1234.ogg
    // when TMPDIR is unset.
    const char *tmp = getenv("TMPDIR");
    g_source.path.Assign(
        (std::string(tmp ? tmp : "/tmp") + "/qv_fuzz_ogg_" + std::to_string(getpid()) + ".ogg").c_str());
    QV::SetAudioAssetSource(&g_source);
    atexit(CleanUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64 * 1024)
        return 0;
    FILE *f = fopen(g_source.path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    // A short write or a failed close skips the input rather than loading a truncated file.
    const bool written = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !written)
        return 0;

    QV::Song_Ogg song(kSongId);
    // The load result must agree with the song's validity, whichever way it goes.
    if (song.LoadFromFile() != song.IsValid())
        __builtin_trap();
    if (song.IsValid()) {
        song.Play();
        // Each mix consumes queued audio, so the following Update has buffers to refill.
        for (int step = 0; step < 4; ++step) {
            Mix(16384);
            song.Update();
        }
        song.Stop(true);
        song.Play();
        Mix(16384);
        song.Update();
    }
    // Unload must leave the song invalid whether or not it loaded.
    song.Unload();
    if (song.IsValid())
        __builtin_trap();
    return 0;
}
