// Streamed music: `QV::Song`, the abstract track with its volume and loop settings; `QV::Song_OpenAL`, a ring of
// OpenAL buffers queued on one source and refilled once per frame from any 16-bit PCM decoder; `QV::Song_Ogg`,
// which decodes Ogg Vorbis files. The music manager creates and drives the songs.
#pragma once

#include "foundation/Files.h"
#include "foundation/Refcounting.h"
#include "foundation/ResourceParameter.h"

#include <cstdint>

namespace QV {

class Song : public RefCounting {
public:
    explicit Song(uint32_t id);
    ~Song() override;

    // Back to the start of the stream.
    virtual bool Rewind() { return true; }
    // Decodes the next part of the stream into the OpenAL buffer.
    virtual bool FillBuffer(uint32_t buffer) { return false; }
    virtual void Unload() { Stop(false); }
    virtual bool IsValid() const = 0;
    // The key "loop": "true" sets the loop flag, anything else clears it.
    virtual void SetParameters(const ResourceParameter *parameters, unsigned count);
    // Songs stream from their file and are never loaded from memory.
    virtual bool Load(const FileData &file) { return false; }
    virtual bool LoadFromFile() = 0;
    virtual void Play() {}
    virtual void Stop(bool rewind);
    virtual void SetVolume(float volume) { m_volume = volume; }
    virtual void Update() {}

    void Invalidate() { Unload(); }

    uint32_t GetId() const { return m_id; }
    float GetBaseVolume() const { return m_baseVolume; }
    // The mix level; the game sets it directly for cross-fades.
    void SetBaseVolume(float volume) { m_baseVolume = volume; }
    bool GetLoop() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }
    float GetVolume() const { return m_volume; }
    bool IsPlaying() const { return m_playing; }
    bool GetResume() const { return m_resume; }
    void SetResume(bool resume) { m_resume = resume; }

protected:
    uint32_t m_id;
    float m_baseVolume = 1.0f;
    bool m_loop = true;
    float m_volume = 1.0f;
    bool m_playing = false;
    bool m_resume = false;
};

class Song_OpenAL : public Song {
public:
    static constexpr uint32_t DefaultBufferSize = 0x10000;

    explicit Song_OpenAL(uint32_t id);
    ~Song_OpenAL() override;

    // Creates the source and `count` buffers of `size` bytes, prefills and queues them; nothing plays yet.
    bool InitStream(bool stereo, uint32_t rate, uint32_t count, uint32_t size);

    bool Rewind() override { return true; }
    bool FillBuffer(uint32_t buffer) override;
    void Unload() override;
    void Play() override;
    void Stop(bool rewind) override;
    void SetVolume(float volume) override;
    // Refills the buffers the source has finished, and restarts a source that ran dry.
    void Update() override;

    // Decodes at most `length` bytes; 0 at the end of the stream, negative on an error.
    virtual int ReadPCM(char *destination, int length, int bigEndian, int wordSize, int isSigned, int *bitstream) {
        return -1;
    }
    virtual void OnUpdated() {}

    uint32_t GetSource() const { return m_source; }
    uint32_t GetFormat() const { return m_format; }
    uint32_t GetSampleRate() const { return m_sampleRate; }
    uint32_t GetBufferCount() const { return m_bufferCount; }
    uint32_t GetBufferSize() const { return m_bufferSize; }
    const uint32_t *GetBufferNames() const { return m_bufferNames; }

protected:
    // Both the stream step of Song_OpenAL and that of Song_Ogg; only the former reports OnUpdated.
    void StreamStep(bool report);
    // Deletes the source and the buffers and frees the name block.
    void ReleaseSourceAndBuffers();
    void ApplyGain(float gain);

    uint32_t m_format = 0;
    uint32_t m_sampleRate = 0;
    int m_bitstream = 0;
    char *m_readBuffer = nullptr;
    uint32_t m_source = 0;
    uint32_t *m_bufferNames = nullptr;
    uint32_t m_bufferCount = 0;
    uint32_t m_bufferSize = DefaultBufferSize;
};

class Song_Ogg : public Song_OpenAL {
public:
    explicit Song_Ogg(uint32_t id);
    ~Song_Ogg() override;

    // Opens the file of the registry entry with this song's id and prepares a prefilled stream of two buffers.
    bool LoadFromFile() override;
    bool IsValid() const override { return m_decoder != nullptr; }
    void Unload() override;
    bool Rewind() override;
    void Stop(bool rewind) override;
    // Stores "music" setting x volume and applies it.
    void SetVolume(float volume) override;
    void Update() override;
    int ReadPCM(char *destination, int length, int bigEndian, int wordSize, int isSigned, int *bitstream) override;

private:
    struct Decoder;
    // Opens the entry's file into m_decoder (created when missing). False when there is no path or the decoder
    // refuses the file; the state is left cleared.
    bool OpenDecoder();
    void FreeDecoder();
    // Reads channels and rate of the current link.
    bool GetStreamInfo(bool &stereo, uint32_t &rate);

    Decoder *m_decoder = nullptr;
};

} // namespace QV
