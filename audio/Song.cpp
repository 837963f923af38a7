// Streamed songs: the OpenAL buffer ring refilled each frame and the Ogg Vorbis decoder that feeds it.
#include "audio/Song.h"

#include "audio/AudioAssets.h"
#include "audio/Sound.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <new>

namespace QV {

namespace {

constexpr uint32_t KeyLoop = StringHash("loop");
constexpr uint32_t ValueTrue = StringHash("true");
// A fill keeps reading while more than this much room is left in the buffer.
constexpr uint32_t FillSlack = 8192;
constexpr uint32_t OggBufferCount = 2;

float MusicSetting() {
    return Settings::Instance().GetMusicVolume();
}

} // namespace

// ---- Song

Song::Song(uint32_t id) : m_id(id) {}

Song::~Song() = default;

void Song::SetParameters(const ResourceParameter *parameters, unsigned count) {
    if (parameters == nullptr)
        return;
    for (unsigned i = 0; i < count; ++i) {
        if (parameters[i].key == KeyLoop)
            m_loop = parameters[i].valueHash == ValueTrue;
    }
}

void Song::Stop(bool rewind) {
    m_playing = false;
    if (rewind)
        Rewind();
}

// ---- Song_OpenAL

Song_OpenAL::Song_OpenAL(uint32_t id) : Song(id) {}

Song_OpenAL::~Song_OpenAL() {
    // A derived class has unloaded already; this frees what a direct user of this class left.
    ReleaseSourceAndBuffers();
    free(m_readBuffer);
    m_readBuffer = nullptr;
}

void Song_OpenAL::ApplyGain(float gain) {
    if (m_source != 0)
        alSourcef(m_source, AL_GAIN, gain);
}

bool Song_OpenAL::InitStream(bool stereo, uint32_t rate, uint32_t count, uint32_t size) {
    if (count == 0 || size == 0)
        return false;
    if (size != m_bufferSize) {
        free(m_readBuffer);
        m_readBuffer = nullptr;
    }
    m_bufferCount = count;
    m_bufferSize = size;
    delete[] m_bufferNames;
    // Zeroed, so that names a failed alGenBuffers left unwritten read as 0.
    m_bufferNames = new (std::nothrow) uint32_t[count]();
    if (m_bufferNames == nullptr)
        return false;
    m_format = stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    m_sampleRate = rate;

    ALuint source = 0;
    alGenSources(1, &source);
    m_source = source;
    if (m_source == 0)
        return false;
    alSourcef(m_source, AL_PITCH, 1.0f);
    alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(m_source, AL_REFERENCE_DISTANCE, 1.0f);
    alSourcef(m_source, AL_GAIN, Clamp01(m_volume * MusicSetting()));

    static_assert(sizeof(ALuint) == sizeof(uint32_t), "buffer names are kept as u32");
    alGenBuffers(ALsizei(count), reinterpret_cast<ALuint *>(m_bufferNames));
    for (uint32_t i = 0; i < count; ++i) {
        if (m_bufferNames[i] == 0)
            return false;
    }

    m_bitstream = 0;
    // Only buffers that received data are queued: OpenAL refuses a whole queue call that holds a buffer without
    // data, which would leave a song shorter than one buffer without any sound.
    for (uint32_t i = 0; i < count; ++i) {
        ALuint buffer = m_bufferNames[i];
        if (FillBuffer(buffer))
            alSourceQueueBuffers(m_source, 1, &buffer);
    }
    return true;
}

bool Song_OpenAL::FillBuffer(uint32_t buffer) {
    if (!IsValid()) {
        Stop(false);
        return false;
    }
    if (m_readBuffer == nullptr) {
        m_readBuffer = static_cast<char *>(malloc(m_bufferSize));
        if (m_readBuffer == nullptr) {
            Stop(false);
            return false;
        }
    }
    uint32_t filled = 0;
    // A looping stream that yields nothing right after a rewind is empty: stop instead of rewinding forever.
    bool readSinceRewind = true;
    for (;;) {
        const int n = ReadPCM(m_readBuffer + filled, int(m_bufferSize - filled), 0, 2, 1, &m_bitstream);
        if (n > 0) {
            filled += uint32_t(n);
            readSinceRewind = true;
            if (m_bufferSize - filled > FillSlack)
                continue;
            break;
        }
        if (n == 0 && m_loop && readSinceRewind && Rewind()) {
            readSinceRewind = false;
            continue;
        }
        break;
    }
    if (filled > 0) {
        alBufferData(buffer, ALenum(m_format), m_readBuffer, ALsizei(filled), ALsizei(m_sampleRate));
        return true;
    }
    Stop(false);
    return false;
}

void Song_OpenAL::ReleaseSourceAndBuffers() {
    if (m_source != 0) {
        // Deleting the source first releases its queue, so the buffers can be deleted.
        ALuint source = m_source;
        alDeleteSources(1, &source);
        m_source = 0;
    }
    if (m_bufferNames) {
        if (m_bufferNames[0] != 0)
            alDeleteBuffers(ALsizei(m_bufferCount), reinterpret_cast<const ALuint *>(m_bufferNames));
        delete[] m_bufferNames;
        m_bufferNames = nullptr;
    }
}

void Song_OpenAL::Unload() {
    Stop(false);
    ReleaseSourceAndBuffers();
    // Every pointer is cleared, so a second Unload (Song_Ogg runs this twice) frees nothing twice.
    free(m_readBuffer);
    m_readBuffer = nullptr;
}

void Song_OpenAL::Play() {
    if (m_source == 0 || m_playing)
        return;
    alSourceStop(m_source);
    ApplyGain(Clamp01(m_volume * MusicSetting()));
    alSourcePlay(m_source);
    m_playing = true;
}

void Song_OpenAL::Stop(bool rewind) {
    if (m_source == 0)
        return;
    alSourceStop(m_source);
    m_playing = false;
    if (rewind)
        Rewind();
}

void Song_OpenAL::SetVolume(float volume) {
    m_volume = volume;
    ApplyGain(Clamp01(m_volume));
}

void Song_OpenAL::Update() {
    StreamStep(true);
}

void Song_OpenAL::StreamStep(bool report) {
    if (m_source == 0 || !m_playing)
        return;
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // A source that stopped on its own ran out of queued data. Its buffers are refilled before it starts again:
    // replaying the stale queue would repeat old music, and forever for a non-looping song that has ended.
    const bool stalled = state != AL_PLAYING;
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    const bool ranDry = stalled || (processed > 0 && uint32_t(processed) == m_bufferCount);
    while (processed > 0) {
        --processed;
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        if (!FillBuffer(buffer))
            break;
        alSourceQueueBuffers(m_source, 1, &buffer);
    }
    if (stalled && m_playing) {
        ALint queued = 0;
        alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
        if (queued == 0) {
            // Nothing was ever queued (a stream without data): there is nothing to start again.
            Stop(false);
            return;
        }
    }
    if (report)
        OnUpdated();
    // A fill that ended the song has stopped it: restarting would play a stale buffer once more.
    if (ranDry && m_playing && m_source != 0) {
        ApplyGain(Clamp01(m_volume * MusicSetting()));
        alSourcePlay(m_source);
    }
}

// ---- Song_Ogg

struct Song_Ogg::Decoder {
    OggVorbis_File file;
};

Song_Ogg::Song_Ogg(uint32_t id) : Song_OpenAL(id) {}

Song_Ogg::~Song_Ogg() {
    Unload();
}

bool Song_Ogg::OpenDecoder() {
    const StringDyn &path = GetAudioFilePath(m_id);
    if (path.GetLength() == 0)
        return false;
    if (m_decoder == nullptr) {
        m_decoder = new (std::nothrow) Decoder();
        if (m_decoder == nullptr)
            return false;
    }
    // On failure vorbisfile closes the file and leaves the state cleared.
    return ov_fopen(path.c_str(), &m_decoder->file) == 0;
}

void Song_Ogg::FreeDecoder() {
    if (m_decoder) {
        ov_clear(&m_decoder->file);
        delete m_decoder;
        m_decoder = nullptr;
    }
}

bool Song_Ogg::GetStreamInfo(bool &stereo, uint32_t &rate) {
    if (m_decoder == nullptr)
        return false;
    vorbis_info *info = ov_info(&m_decoder->file, -1);
    if (info == nullptr || info->channels < 1 || info->rate <= 0)
        return false;
    stereo = info->channels > 1;
    rate = uint32_t(info->rate);
    return true;
}

bool Song_Ogg::LoadFromFile() {
    if (m_decoder)
        Unload();
    bool stereo = false;
    uint32_t rate = 0;
    if (!OpenDecoder()) {
        delete m_decoder; // the failed open left nothing to clear
        m_decoder = nullptr;
        Unload();
        return false;
    }
    if (!GetStreamInfo(stereo, rate) || !InitStream(stereo, rate, OggBufferCount, DefaultBufferSize)) {
        Unload();
        return false;
    }
    return true;
}

void Song_Ogg::Unload() {
    Song_OpenAL::Unload();
    FreeDecoder();
    Song_OpenAL::Unload();
}

bool Song_Ogg::Rewind() {
    m_bitstream = 0;
    if (m_decoder == nullptr)
        return true;
    if (ov_raw_seek(&m_decoder->file, 0) != 0) {
        ov_clear(&m_decoder->file);
        if (!OpenDecoder()) {
            // Nothing left to decode: drop the state so the song counts as unloaded.
            delete m_decoder;
            m_decoder = nullptr;
            return false;
        }
    }
    if (m_source == 0) {
        // Stop with rewind has just dropped the source: build a fresh, prefilled one.
        bool stereo = false;
        uint32_t rate = 0;
        if (GetStreamInfo(stereo, rate))
            InitStream(stereo, rate, OggBufferCount, DefaultBufferSize);
    }
    return true;
}

void Song_Ogg::Stop(bool rewind) {
    if (m_source != 0) {
        alSourceStop(m_source);
        m_playing = false;
        if (rewind) {
            ReleaseSourceAndBuffers();
            Rewind();
        }
    }
    m_playing = false;
}

void Song_Ogg::SetVolume(float volume) {
    m_volume = MusicSetting() * volume;
    ApplyGain(Clamp01(m_volume));
}

void Song_Ogg::Update() {
    StreamStep(false);
}

int Song_Ogg::ReadPCM(char *destination, int length, int bigEndian, int wordSize, int isSigned, int *bitstream) {
    if (m_decoder == nullptr)
        return -1;
    return int(ov_read(&m_decoder->file, destination, length, bigEndian, wordSize, isSigned, bitstream));
}

} // namespace QV
