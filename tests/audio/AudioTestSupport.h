// Shared pieces of the audio tests: an OpenAL Soft loopback device whose playback advances only when the test
// renders samples, a fake asset registry that serves sounds and song files by id, and WAV image builders.
#pragma once

#include "audio/AudioAssets.h"
#include "audio/Song.h"
#include "audio/Sound.h"
#include "foundation/ResourceParameter.h"
#include "foundation/StringHash.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace AudioTest {

constexpr int LoopbackRate = 44100;

// A loopback device (stereo 16-bit at 44100 Hz); null when OpenAL lacks ALC_SOFT_loopback.
inline ALCdevice *OpenLoopback() {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    return open ? open(nullptr) : nullptr;
}

inline const int *LoopbackAttributes() {
    static const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                        ALC_STEREO_SOFT,
                                        ALC_FORMAT_TYPE_SOFT,
                                        ALC_SHORT_SOFT,
                                        ALC_FREQUENCY,
                                        LoopbackRate,
                                        0};
    return attributes;
}

// Mixes `frames` stereo frames; playback advances by exactly that much.
inline std::vector<int16_t> Render(ALCdevice *device, int frames) {
    static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    std::vector<int16_t> out(size_t(frames) * 2);
    render(device, out.data(), frames);
    return out;
}

inline int PeakOf(const std::vector<int16_t> &samples, size_t from = 0) {
    int peak = 0;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

// What a WAV image holds; the defaults make a valid 16-bit mono file with 100 frames.
struct WavShape {
    const char *riff = "RIFF";
    const char *wave = "WAVE";
    const char *fmt = "fmt ";
    uint32_t fmtSize = 16;
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    const char *between = nullptr; // a chunk id placed between "fmt " and "data" (4 bytes of body)
    const char *data = "data";
    uint32_t dataBytes = 200;   // bytes present
    int64_t dataSizeField = -1; // the stored size; -1 = dataBytes
    int64_t riffSizeDelta = 0;  // added to the correct RIFF size
};

inline void PutU32(std::vector<unsigned char> &v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back((unsigned char)(x >> (8 * i)));
}
inline void PutU16(std::vector<unsigned char> &v, uint16_t x) {
    v.push_back((unsigned char)x);
    v.push_back((unsigned char)(x >> 8));
}
inline void PutTag(std::vector<unsigned char> &v, const char *t) {
    v.insert(v.end(), t, t + 4);
}

inline std::vector<unsigned char> BuildWav(const WavShape &s) {
    std::vector<unsigned char> v;
    PutTag(v, s.riff);
    PutU32(v, 0);
    PutTag(v, s.wave);
    PutTag(v, s.fmt);
    PutU32(v, s.fmtSize);
    PutU16(v, s.tag);
    PutU16(v, s.channels);
    PutU32(v, s.rate);
    PutU32(v, s.rate * s.channels * (s.bits / 8));
    PutU16(v, uint16_t(s.channels * (s.bits / 8)));
    PutU16(v, s.bits);
    for (uint32_t i = 16; i < s.fmtSize && i < 64; ++i)
        v.push_back(0);
    if (s.between) {
        PutTag(v, s.between);
        PutU32(v, 4);
        PutU32(v, 0);
    }
    PutTag(v, s.data);
    PutU32(v, uint32_t(s.dataSizeField < 0 ? s.dataBytes : s.dataSizeField));
    for (uint32_t i = 0; i < s.dataBytes; ++i)
        v.push_back((unsigned char)(i * 37u));
    const uint32_t riff = uint32_t(int64_t(v.size()) - 8 + s.riffSizeDelta);
    for (int i = 0; i < 4; ++i)
        v[4 + i] = (unsigned char)(riff >> (8 * i));
    return v;
}

// A WAV of `seconds` of a 441 Hz square tone, 16-bit mono at 22050 Hz.
inline std::vector<unsigned char> ToneWav(double seconds) {
    WavShape shape;
    const uint32_t frames = uint32_t(seconds * 22050);
    shape.dataBytes = 0;
    std::vector<unsigned char> v = BuildWav(shape);
    std::vector<unsigned char> pcm;
    for (uint32_t i = 0; i < frames; ++i)
        PutU16(pcm, uint16_t(int16_t((i / 25) % 2 ? 12000 : -12000)));
    v.insert(v.end(), pcm.begin(), pcm.end());
    const uint32_t riff = uint32_t(v.size() - 8);
    const uint32_t dataSize = uint32_t(pcm.size());
    for (int i = 0; i < 4; ++i) {
        v[4 + i] = (unsigned char)(riff >> (8 * i));
        v[40 + i] = (unsigned char)(dataSize >> (8 * i));
    }
    return v;
}

inline QV::ResourceParameter Param(const char *key, const char *value) {
    QV::ResourceParameter p;
    p.key = QV::StringHash(key);
    p.valueHash = QV::StringHash(value);
    p.value = value;
    return p;
}

// The registry as the audio classes see it: sounds held with one reference each, paths and parameters by id.
class FakeRegistry : public QV::AudioAssetSource {
public:
    FakeRegistry() { QV::SetAudioAssetSource(this); }
    ~FakeRegistry() override {
        QV::SetAudioAssetSource(nullptr);
        for (auto &e : m_sounds)
            e.second->Release();
    }

    // Loads the image as the registry would; false when the sound refuses it.
    bool AddSound(const char *name, const std::vector<unsigned char> &wav,
                  std::vector<QV::ResourceParameter> params = {}) {
        QV::Sound *sound = new QV::Sound(QV::StringHash(name));
        sound->SetParameters(params.data(), unsigned(params.size()));
        if (!sound->LoadFromMemory(wav.data(), wav.size())) {
            sound->Release();
            return false;
        }
        m_sounds[sound->GetId()] = sound;
        return true;
    }
    void AddFile(const char *name, const std::string &path, std::vector<QV::ResourceParameter> params = {}) {
        const uint32_t id = QV::StringHash(name);
        m_paths[id] = path.c_str();
        m_params[id] = params;
    }

    QV::Sound *GetSound(uint32_t id) override {
        auto it = m_sounds.find(id);
        return it == m_sounds.end() ? nullptr : it->second;
    }
    const QV::StringDyn &GetFilePath(uint32_t id) override {
        auto it = m_paths.find(id);
        return it == m_paths.end() ? QV::EmptyString() : it->second;
    }
    void ApplyParameters(QV::Song *song, uint32_t id) override {
        auto it = m_params.find(id);
        if (song && it != m_params.end())
            song->SetParameters(it->second.data(), unsigned(it->second.size()));
    }

private:
    std::map<uint32_t, QV::Sound *> m_sounds;
    std::map<uint32_t, QV::StringDyn> m_paths;
    std::map<uint32_t, std::vector<QV::ResourceParameter>> m_params;
};

} // namespace AudioTest
