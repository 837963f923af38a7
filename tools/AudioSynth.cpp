// The synthesised sound effects and songs, and their WAV and Ogg Vorbis encoders.
#include "tools/AudioSynth.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>

namespace QV {
namespace AudioSynth {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr unsigned EffectRate = 22050;
constexpr unsigned SongRate = 44100;

// A fixed-seed noise source, so every build writes the same files.
struct Noise {
    // The seed only has to be nonzero: with a zero state every shift and xor below would give zero
    // forever. Each new Noise restarts the same sequence, so two instances produce identical
    // samples.
    uint32_t state = 0x9E3779B9u;
    double Next() {
        // The 13, 17, 5 xorshift steps are invertible, so a nonzero state never becomes zero.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Divides by 2^31 and subtracts 1, mapping the 32-bit state into (-1, 1). A state of 2^31
        // gives 0, and the largest state gives just under 1.
        return double(state) / 2147483648.0 - 1.0;
    }
};

// Note 69 gives 440 Hz and every 12 notes double the frequency. For example, 81 gives 880 Hz and
// 83 gives 440·2^(14/12) ≈ 988 Hz.
double MidiToHz(int note) {
    return 440.0 * std::pow(2.0, double(note - 69) / 12.0);
}

// Band-limited enough for chirpy game sounds: a pulse with softened edges.
double Pulse(double phase, double duty) {
    // Wraps the phase into [0, 1), so callers can pass an ever-growing t·hz or an accumulated
    // phase.
    const double p = phase - std::floor(phase);
    const double edge = 0.02;
    // With duty 0.25: p = 0.01 lies on the rising ramp and gives 0, and p = 0.1 gives 1. p = 0.26
    // lies on the falling ramp and gives 0, and p = 0.5 gives -1. Each edge spans 2% of a cycle.
    if (p < edge)
        return p / edge * 2.0 - 1.0;
    if (p < duty)
        return 1.0;
    if (p < duty + edge)
        return 1.0 - (p - duty) / edge * 2.0;
    return -1.0;
}

double Triangle(double phase) {
    const double p = phase - std::floor(phase);
    // Continuous ramp: p = 0 gives -1, 0.25 gives 0, 0.5 gives +1 and 0.75 gives 0 again.
    return p < 0.5 ? p * 4.0 - 1.0 : 3.0 - p * 4.0;
}

// Attack, then exponential decay towards `sustain`, then a linear release over the last `release` seconds.
double Envelope(double t, double length, double attack, double decay, double sustain, double release) {
    double level;
    // Linear rise from 0 to 1 over `attack`. After that the level falls from 1 towards `sustain`
    // with time constant `decay`. With sustain 0.5 and decay 0.1, the level one decay after the
    // attack is 0.5 + 0.5·e^-1 ≈ 0.68.
    if (t < attack)
        level = t / attack;
    else
        level = sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
    const double untilEnd = length - t;
    // The release multiplies whatever level the earlier stage gave, and it reaches 0 at or past
    // `length`. With release 0.01 and length 0.26, t = 0.255 halves the level.
    if (untilEnd < release)
        level = level * (untilEnd > 0.0 ? untilEnd / release : 0.0);
    return level;
}

// A float buffer of frames, mixed into and finally scaled to 16 bits.
struct Mix {
    unsigned channels;
    unsigned rate;
    size_t frames;
    // Only the songs' Mix sets `wrap`; the effects drop samples past the end instead.
    bool wrap; // songs loop: what rings past the end is added at the start
    // Interleaved samples: frame f of channel c sits at f·channels + c, and every sample starts at
    // 0.
    std::vector<double> data;

    // The frame count rounds seconds·rate to the nearest frame. For example, the in-game loop's
    // 14.545… s at 44100 Hz gives 641455 frames.
    Mix(unsigned c, unsigned r, double seconds, bool w)
        : channels(c), rate(r), frames(size_t(seconds * r + 0.5)), wrap(w), data(frames * c, 0.0) {}

    void Add(size_t frame, double value, double pan) {
        // Frames past the end are dropped for effects. For looping songs they fold back modulo the
        // length, so note tails ring into the loop start.
        if (frame >= frames) {
            if (!wrap)
                return;
            frame %= frames;
        }
        // Anything that is not mono is written as two channels. The left gain is 1 − pan and the
        // right gain is 1 + pan, so pan −0.35 gives 1.35 left and 0.65 right. Sums are not limited
        // here; Finish rescales them.
        if (channels == 1) {
            data[frame] += value;
        } else {
            data[frame * 2] += value * (1.0 - pan);
            data[frame * 2 + 1] += value * (1.0 + pan);
        }
    }

    Pcm Finish(double peakTarget) const {
        // Starting the peak at a tiny positive value keeps the division finite for an all-silent
        // buffer, whose samples stay 0.
        double peak = 1e-9;
        for (double v : data)
            peak = std::fmax(peak, std::fabs(v));
        const double scale = peakTarget / peak;
        Pcm pcm;
        pcm.channels = channels;
        pcm.rate = rate;
        pcm.samples.resize(data.size());
        for (size_t i = 0; i < data.size(); ++i) {
            // Peak-normalises to peakTarget, then soft-clips with tanh, divided by tanh(1.2) so an
            // input of 1 still maps to 1. With target 0.7 the loudest sample becomes
            // tanh(0.84)/tanh(1.2) ≈ 0.823, then × 32767 × 0.98 ≈ 26400.
            const double v = std::tanh(data[i] * scale * 1.2) / std::tanh(1.2);
            pcm.samples[i] = int16_t(std::lround(v * 32767.0 * 0.98));
        }
        return pcm;
    }
};

// ---- Sound effects (22050 Hz mono)

// A rising two-note chime.
Pcm MakeCoin() {
    Mix mix(1, EffectRate, 0.34, false);
    const struct {
        double start, length;
        int note;
    } notes[] = {{0.0, 0.075, 83}, {0.075, 0.26, 88}};
    for (const auto &n : notes) {
        const double hz = MidiToHz(n.note);
        // The start time is truncated to a frame: 0.075 s × 22050 = 1653.75 gives frame 1653.
        const size_t first = size_t(n.start * EffectRate);
        const size_t count = size_t(n.length * EffectRate);
        for (size_t i = 0; i < count; ++i) {
            const double t = double(i) / EffectRate;
            const double env = Envelope(t, n.length, 0.003, 0.09, 0.0, 0.01);
            // The sine at twice the note frequency adds a quieter tone an octave above the pulse.
            const double tone = Pulse(t * hz, 0.25) * 0.6 + std::sin(2.0 * Pi * t * hz * 2.0) * 0.25;
            mix.Add(first + i, tone * env, 0.0);
        }
    }
    return mix.Finish(0.7);
}

// A soft airy whoosh with a small upward chirp.
Pcm MakeFlap() {
    const double length = 0.13;
    Mix mix(1, EffectRate, length, false);
    Noise noise;
    double low = 0.0;
    double phase = 0.0;
    for (size_t i = 0; i < mix.frames; ++i) {
        const double t = double(i) / EffectRate;
        // Half a sine cycle over the sound's length, rising from 0 to 1 and back to 0. Squared
        // below, it gives a smooth swell.
        const double shape = std::sin(Pi * t / length);
        const double cutoff = 0.08 + 0.25 * shape;
        // One-pole low-pass of noise: each sample moves `cutoff` of the way towards the new noise
        // value. Cutoff is 0.08 at the ends and 0.33 mid-sound, so the middle is brightest.
        low = low + (noise.Next() - low) * cutoff;
        // Accumulating phase, rather than multiplying t by a changing frequency, keeps the pitch
        // sweep from 500 to 1400 Hz exactly as written. Multiplying t by a moving frequency would
        // exaggerate the sweep.
        phase = phase + (500.0 + 900.0 * t / length) / EffectRate;
        mix.Add(i, (low * 0.9 + std::sin(2.0 * Pi * phase) * 0.15) * shape * shape, 0.0);
    }
    return mix.Finish(0.55);
}

// A short bouncy "boing": a falling tone with a wobble.
Pcm MakeBump() {
    const double length = 0.2;
    Mix mix(1, EffectRate, length, false);
    double phase = 0.0;
    for (size_t i = 0; i < mix.frames; ++i) {
        const double t = double(i) / EffectRate;
        // The pitch falls from 340 Hz to about 102 Hz at 0.2 s (340·e^-1.2), with a ±6% wobble at
        // 28 Hz.
        const double hz = 340.0 * std::exp(-t * 6.0) * (1.0 + 0.06 * std::sin(2.0 * Pi * 28.0 * t));
        phase = phase + hz / EffectRate;
        const double env = Envelope(t, length, 0.002, 0.07, 0.0, 0.02);
        mix.Add(i, (Triangle(phase) * 0.7 + std::sin(2.0 * Pi * phase) * 0.3) * env, 0.0);
    }
    return mix.Finish(0.75);
}

// A quick rising arpeggio with a sparkle on top.
Pcm MakeEnergyUp() {
    Mix mix(1, EffectRate, 0.5, false);
    // The six notes step up by 4, 3, 5, 4 and 3 semitones; the loop bound below must match this
    // count.
    const int notes[] = {72, 76, 79, 84, 88, 91};
    for (unsigned k = 0; k < 6; ++k) {
        // Notes start 55 ms apart while the first five last 90 ms, so each overlaps the next. The
        // 0.2 s last note runs from 0.275 to 0.475 s, inside the 0.5 s buffer.
        const double start = 0.055 * k;
        const double length = k == 5 ? 0.2 : 0.09;
        const double hz = MidiToHz(notes[k]);
        const size_t first = size_t(start * EffectRate);
        for (size_t i = 0; i < size_t(length * EffectRate); ++i) {
            const double t = double(i) / EffectRate;
            const double vibrato = 1.0 + 0.01 * std::sin(2.0 * Pi * 12.0 * t);
            const double env = Envelope(t, length, 0.003, 0.06, 0.3, 0.02);
            mix.Add(first + i, Pulse(t * hz * vibrato, 0.5) * 0.5 * env, 0.0);
        }
    }
    return mix.Finish(0.7);
}

// A happy little fanfare.
Pcm MakeCheckpoint() {
    Mix mix(1, EffectRate, 0.75, false);
    const struct {
        double start, length;
        int note;
    } notes[] = {{0.0, 0.1, 79}, {0.1, 0.1, 84}, {0.2, 0.1, 88}, {0.3, 0.42, 91}};
    for (const auto &n : notes) {
        const double hz = MidiToHz(n.note);
        const size_t first = size_t(n.start * EffectRate);
        for (size_t i = 0; i < size_t(n.length * EffectRate); ++i) {
            const double t = double(i) / EffectRate;
            const double env = Envelope(t, n.length, 0.004, 0.15, 0.45, 0.04);
            const double tone = Pulse(t * hz, 0.35) * 0.35 + Triangle(t * hz) * 0.5;
            mix.Add(first + i, tone * env, 0.0);
        }
    }
    return mix.Finish(0.7);
}

// A cartoonish falling slide.
Pcm MakeDie() {
    const double length = 0.8;
    Mix mix(1, EffectRate, length, false);
    double phase = 0.0;
    for (size_t i = 0; i < mix.frames; ++i) {
        const double t = double(i) / EffectRate;
        // The pitch slides from 760 Hz to about 95 Hz at 0.8 s (760·e^-2.08), with a ±8% warble at
        // 9 Hz.
        const double hz = 760.0 * std::exp(-t * 2.6) * (1.0 + 0.08 * std::sin(2.0 * Pi * 9.0 * t));
        phase = phase + hz / EffectRate;
        const double env = Envelope(t, length, 0.005, 0.5, 0.2, 0.1);
        mix.Add(i, (Pulse(phase, 0.4) * 0.5 + Triangle(phase) * 0.4) * env, 0.0);
    }
    return mix.Finish(0.7);
}

// A round, punchy pop rather than a harsh blast: darkening noise over a low thump.
Pcm MakeExplode() {
    const double length = 0.9;
    Mix mix(1, EffectRate, length, false);
    Noise noise;
    double low = 0.0;
    double low2 = 0.0;
    double phase = 0.0;
    for (size_t i = 0; i < mix.frames; ++i) {
        const double t = double(i) / EffectRate;
        // The cutoff shrinks from 0.37 to about 0.02 by 0.9 s. Two cascaded one-pole stages with
        // that cutoff darken the noise steeply as it fades.
        const double cutoff = 0.02 + 0.35 * std::exp(-t * 7.0);
        low = low + (noise.Next() - low) * cutoff;
        low2 = low2 + (low - low2) * cutoff;
        // A sine sweeping from 130 Hz down to 40 Hz, faded by e^-5t below, gives the low thump.
        phase = phase + (40.0 + 90.0 * std::exp(-t * 14.0)) / EffectRate;
        const double env = Envelope(t, length, 0.002, 0.22, 0.0, 0.05);
        mix.Add(i, (low2 * 1.6 + std::sin(2.0 * Pi * phase) * 0.8 * std::exp(-t * 5.0)) * env, 0.0);
    }
    return mix.Finish(0.85);
}

// ---- Songs (44100 Hz stereo, seamless loops)

enum Voice { Voice_Lead, Voice_Bass, Voice_Pad, Voice_Arp };

// Renders length plus a release tail; Envelope gets the whole span, so the release falls inside
// the tail. Pads get a 0.2 s tail and the other voices 0.05 s. Voice_Arp passes its own 0.02 s
// release, so it holds through the first 0.03 s of its tail before fading.
void AddNote(Mix &mix, double start, double length, int note, Voice voice, double amp, double pan) {
    const double hz = MidiToHz(note);
    // The start is rounded to the nearest frame; later notes may pass the loop end and wrap.
    const size_t first = size_t(start * mix.rate + 0.5);
    double release = 0.05;
    if (voice == Voice_Pad)
        release = 0.2;
    const size_t count = size_t((length + release) * mix.rate);
    const double total = length + release;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / mix.rate;
        double v = 0.0;
        switch (voice) {
        case Voice_Lead: {
            // The vibrato is 0.4% deep at 5.5 Hz. It fades in over the first 0.25 s because fmin
            // caps 4t at 1.
            const double vibrato = 1.0 + 0.004 * std::sin(2.0 * Pi * 5.5 * t) * std::fmin(1.0, t * 4.0);
            v = (Pulse(t * hz * vibrato, 0.3) * 0.55 + Triangle(t * hz * vibrato) * 0.45) *
                Envelope(t, total, 0.006, 0.12, 0.55, release);
            break;
        }
        case Voice_Bass:
            v = (Triangle(t * hz) * 0.75 + Pulse(t * hz, 0.5) * 0.25) * Envelope(t, total, 0.004, 0.1, 0.5, release);
            break;
        case Voice_Pad:
            // The second triangle is detuned by 0.3%, so the pair beats at 0.003·hz. For note 60
            // (≈262 Hz) that is about 0.8 beats per second.
            v = (Triangle(t * hz) + Triangle(t * hz * 1.003) * 0.6) * Envelope(t, total, 0.08, 0.6, 0.7, release);
            break;
        case Voice_Arp:
            v = Pulse(t * hz, 0.25) * Envelope(t, total, 0.002, 0.05, 0.2, 0.02);
            break;
        }
        mix.Add(first + i, v * amp, pan);
    }
}

void AddKick(Mix &mix, double start) {
    const size_t first = size_t(start * mix.rate + 0.5);
    double phase = 0.0;
    // A 0.16 s sine whose pitch drops from 158 Hz towards 48 Hz, with amplitude e^-22t.
    for (size_t i = 0; i < size_t(0.16 * mix.rate); ++i) {
        const double t = double(i) / mix.rate;
        phase = phase + (48.0 + 110.0 * std::exp(-t * 30.0)) / mix.rate;
        mix.Add(first + i, std::sin(2.0 * Pi * phase) * std::exp(-t * 22.0) * 0.55, 0.0);
    }
}

void AddSnare(Mix &mix, double start, Noise &noise) {
    const size_t first = size_t(start * mix.rate + 0.5);
    double low = 0.0;
    for (size_t i = 0; i < size_t(0.14 * mix.rate); ++i) {
        const double t = double(i) / mix.rate;
        // Noise minus its own low-pass keeps the high part, added to a short 185 Hz body. The
        // shared Noise makes successive hits differ.
        const double n = noise.Next();
        low = low + (n - low) * 0.3;
        const double body = std::sin(2.0 * Pi * 185.0 * t) * std::exp(-t * 35.0) * 0.4;
        mix.Add(first + i, ((n - low) * 0.35 + body) * std::exp(-t * 20.0), -0.1);
    }
}

void AddHat(Mix &mix, double start, double amp, Noise &noise) {
    const size_t first = size_t(start * mix.rate + 0.5);
    double low = 0.0;
    // A 35 ms burst with a stronger high-pass (0.5 coefficient) and a very fast e^-90t decay.
    for (size_t i = 0; i < size_t(0.035 * mix.rate); ++i) {
        const double t = double(i) / mix.rate;
        const double n = noise.Next();
        low = low + (n - low) * 0.5;
        mix.Add(first + i, (n - low) * std::exp(-t * 90.0) * amp, -0.35);
    }
}

// Chords as three notes (pad octave); bars hold one chord each.
struct Chord {
    // The bass line is built from this note number by adding semitone offsets.
    int root; // bass note
    int notes[3];
};

// Hold (-2) extends the previous note; rest (-1) is silence.
constexpr int H = -2;
constexpr int R = -1;

// Each non-negative step starts a note that also spans the H steps right after it, shortened to
// 92% so repeated notes separate. In the in-game tune, 76 followed by one H lasts 2 × beat/2 ×
// 0.92.
void AddMelody(Mix &mix, const int *steps, unsigned count, double stepLength, double amp, double pan) {
    for (unsigned i = 0; i < count; ++i) {
        if (steps[i] < 0)
            continue;
        unsigned length = 1;
        while (i + length < count && steps[i + length] == H)
            ++length;
        AddNote(mix, i * stepLength, length * stepLength * 0.92, steps[i], Voice_Lead, amp, pan);
    }
}

void AddDrums(Mix &mix, unsigned bars, double beat, bool busy) {
    Noise noise;
    for (unsigned bar = 0; bar < bars; ++bar) {
        // Bars are four beats long. All hits are placed by time, so they line up with the melody
        // and bass.
        const double barStart = bar * 4 * beat;
        for (unsigned b = 0; b < 4; ++b) {
            const double t = barStart + b * beat;
            if (b == 0 || b == 2 || (busy && b == 3))
                AddKick(mix, b == 3 ? t + beat * 0.5 : t);
            if (b == 1 || b == 3)
                AddSnare(mix, t, noise);
            // Two or four hats per beat; the first of each beat is louder (0.12 against 0.07).
            const unsigned hats = busy ? 4 : 2;
            for (unsigned h = 0; h < hats; ++h)
                AddHat(mix, t + h * beat / hats, h == 0 ? 0.12 : 0.07, noise);
        }
    }
}

// The in-game loop: a bright C major tune over C G Am F C G F G at 132 beats per minute, 8 bars.
Pcm MakeIngame() {
    // 60/132 ≈ 0.4545 s per beat. Eight four-beat bars make a 14.545 s loop, which the 64
    // half-beat melody steps fill exactly.
    const double beat = 60.0 / 132.0;
    const unsigned bars = 8;
    Mix mix(2, SongRate, bars * 4 * beat, true);
    const Chord chords[bars] = {{48, {60, 64, 67}}, {43, {59, 62, 67}}, {45, {60, 64, 69}}, {41, {60, 65, 69}},
                                {48, {60, 64, 67}}, {43, {59, 62, 67}}, {41, {60, 65, 69}}, {43, {59, 62, 67}}};
    const int melody[64] = {76, 79, 84, 79, 76, H,  79, H,  74, 79, 83, 79, 74, H,  71, H, 72, 76, 81, 76, 84, H,
                            83, 81, 81, H,  77, H,  72, 74, 76, 77, 79, H,  76, 79, 84, H, 88, H,  86, H,  83, 79,
                            74, H,  79, H,  81, 79, 77, 81, 84, H,  81, H,  83, H,  86, H, 79, H,  H,  R};
    // Pan 0.25 gives gains of 0.75 left and 1.25 right, so the lead sits right of centre.
    AddMelody(mix, melody, 64, beat / 2, 0.16, 0.25);
    for (unsigned bar = 0; bar < bars; ++bar) {
        const double start = bar * 4 * beat;
        const Chord &c = chords[bar];
        for (int n : c.notes)
            AddNote(mix, start, 4 * beat * 0.95, n, Voice_Pad, 0.035, -0.3);
        // Semitone offsets from the root for each eighth note. Root 48 gives 48, 48, 60, 48, 48,
        // 48, 60, 55.
        const int bassPattern[8] = {0, 0, 12, 0, 0, 0, 12, 7};
        for (unsigned e = 0; e < 8; ++e)
            AddNote(mix, start + e * beat / 2, beat / 2 * 0.7, c.root + bassPattern[e], Voice_Bass, 0.2, 0.0);
    }
    AddDrums(mix, bars, beat, false);
    return mix.Finish(0.8);
}

// The invincibility loop: faster, higher and sparkling, D major arpeggios at 160 beats per minute, 8 bars.
Pcm MakeInvincible() {
    // 0.375 s per beat gives a 12 s loop, exactly 529200 frames at 44100 Hz.
    const double beat = 60.0 / 160.0;
    const unsigned bars = 8;
    Mix mix(2, SongRate, bars * 4 * beat, true);
    const Chord chords[bars] = {{50, {62, 66, 69}}, {45, {61, 64, 69}}, {47, {62, 66, 71}}, {43, {62, 67, 71}},
                                {50, {62, 66, 69}}, {45, {61, 64, 69}}, {43, {62, 67, 71}}, {45, {61, 64, 69}}};
    const int melody[64] = {86, H, 90, H,  93, H, 90, 86, 85, H,  88, H,  93, H, 88, 85, 83,  H,  86, H, 90, H,
                            95, H, 83, 86, 91, H, 95, H,  93, 91, 90, H,  93, H, 98, H,  93,  90, 88, H, 85, 88,
                            93, H, 97, H,  95, H, 91, 95, 98, H,  95, 91, 93, H, 97, H,  100, H,  H,  R};
    AddMelody(mix, melody, 64, beat / 2, 0.13, 0.2);
    for (unsigned bar = 0; bar < bars; ++bar) {
        const double start = bar * 4 * beat;
        const Chord &c = chords[bar];
        // Sixteenth-note arpeggio up and down the chord, an octave above the pad.
        const int order[4] = {0, 1, 2, 1};
        for (unsigned s = 0; s < 16; ++s)
            AddNote(mix, start + s * beat / 4, beat / 4 * 0.6, c.notes[order[s % 4]] + 12, Voice_Arp, 0.06, -0.4);
        for (unsigned e = 0; e < 8; ++e)
            AddNote(mix, start + e * beat / 2, beat / 2 * 0.6, c.root + (e % 2 ? 12 : 0), Voice_Bass, 0.2, 0.0);
    }
    AddDrums(mix, bars, beat, true);
    return mix.Finish(0.8);
}

void PutU32(std::vector<unsigned char> &out, uint32_t v) {
    // Little-endian, low byte first: 16 becomes bytes 0x10, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        out.push_back((unsigned char)((v >> (8 * i)) & 0xFF));
}

void PutU16(std::vector<unsigned char> &out, uint16_t v) {
    out.push_back((unsigned char)(v & 0xFF));
    out.push_back((unsigned char)(v >> 8));
}

void PutTag(std::vector<unsigned char> &out, const char *tag) {
    // Copies exactly four characters with no terminator, as RIFF chunk tags need.
    out.insert(out.end(), tag, tag + 4);
}

void AppendPage(std::vector<unsigned char> &out, const ogg_page &page) {
    // Header followed by body is the byte layout of one Ogg page in a file.
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

const char *const *SoundNames() {
    // Null-terminated so callers can iterate without a count. Each name here has an entry in
    // SynthesizeSound's table.
    static const char *const names[] = {"bump1", "energyup", "coin", "flap", "checkpoint", "die", "explode", nullptr};
    return names;
}

const char *const *SongNames() {
    static const char *const names[] = {"ingame", "invincible", nullptr};
    return names;
}

// Looks the name up by exact string match and renders the sound afresh on every call. A null or
// unknown name returns false and leaves `out` unchanged.
bool SynthesizeSound(const char *name, Pcm &out) {
    if (name == nullptr)
        return false;
    const struct {
        const char *name;
        Pcm (*make)();
    } table[] = {{"bump1", MakeBump},     {"energyup", MakeEnergyUp},     {"coin", MakeCoin},
                 {"flap", MakeFlap},      {"checkpoint", MakeCheckpoint}, {"die", MakeDie},
                 {"explode", MakeExplode}};
    for (const auto &e : table) {
        if (strcmp(e.name, name) == 0) {
            out = e.make();
            return true;
        }
    }
    return false;
}

// Same contract as SynthesizeSound for the two song names; each call renders the whole loop again.
bool SynthesizeSong(const char *name, Pcm &out) {
    if (name == nullptr)
        return false;
    if (strcmp(name, "ingame") == 0) {
        out = MakeIngame();
        return true;
    }
    if (strcmp(name, "invincible") == 0) {
        out = MakeInvincible();
        return true;
    }
    return false;
}

std::vector<unsigned char> EncodeWav(const Pcm &pcm) {
    // Two bytes per 16-bit sample. The RIFF size below is the 44-byte header minus its first 8
    // bytes, plus the data.
    const uint32_t dataSize = uint32_t(pcm.samples.size() * 2);
    const uint16_t blockAlign = uint16_t(pcm.channels * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataSize);
    PutTag(out, "RIFF");
    PutU32(out, 36 + dataSize);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    // Format 1 is plain PCM. Byte rate is rate × blockAlign: 22050 × 2 = 44100 for a mono effect,
    // and 44100 × 4 = 176400 for a stereo song.
    PutU16(out, 1);
    PutU16(out, uint16_t(pcm.channels));
    PutU32(out, pcm.rate);
    PutU32(out, pcm.rate * blockAlign);
    PutU16(out, blockAlign);
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataSize);
    for (int16_t s : pcm.samples)
        PutU16(out, uint16_t(s));
    return out;
}

bool EncodeOggVorbis(const Pcm &pcm, float quality, std::vector<unsigned char> &out) {
    // Cleared first, so every early failure returns with `out` empty.
    out.clear();
    if (pcm.channels < 1 || pcm.channels > 2 || pcm.rate == 0)
        return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, long(pcm.channels), long(pcm.rate), quality) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x51564D55); // fixed serial: identical output on every run

    ogg_packet header, headerComment, headerCode;
    // The three Vorbis header packets are flushed onto their own pages, so the audio starts on a
    // fresh page as the Ogg mapping of Vorbis requires.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);

    // Interleaved samples are fed in blocks of at most 4096 frames.
    const size_t frames = pcm.samples.size() / pcm.channels;
    const size_t chunk = 4096;
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        // When all frames are fed, n is 0. Writing zero frames marks the end of the stream, after
        // which the encoder emits its last packets and an end-of-stream page.
        const size_t n = frames - done < chunk ? frames - done : chunk;
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float **buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t i = 0; i < n; ++i)
                for (unsigned c = 0; c < pcm.channels; ++c)
                    buffer[c][i] = float(pcm.samples[(done + i) * pcm.channels + c]) / 32768.0f;
            vorbis_analysis_wrote(&dsp, int(n));
            done += n;
        }
        // Drains every analysis block the encoder has ready. Each block is analysed and passed
        // through bitrate management before its packets go into the Ogg stream.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    AppendPage(out, page);
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
        // The end-of-stream pass runs exactly once. With no samples at all, the first pass is
        // already that pass.
        if (n == 0)
            break;
    }
    // Writes any packets still held in a partly filled page.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);

    // Frees the encoder state in the reverse order of its setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return !out.empty();
}

} // namespace AudioSynth
} // namespace QV
