// make_audio: writes the game's sound effects (WAV) and music (Ogg Vorbis) into the folder given as its argument.
// Run by the build into the staged resource folder; the output is the same on every run.
#include "tools/AudioSynth.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes beside the target and renames, so an interrupted build never leaves a half-written asset.
bool WriteFile(const std::string &path, const std::vector<unsigned char> &bytes) {
    const std::string temp = path + ".tmp";
    FILE *f = fopen(temp.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (fclose(f) != 0 || !written) {
        remove(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_audio <output folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/')
        folder += '/';

    using namespace QV::AudioSynth;
    for (const char *const *name = SoundNames(); *name; ++name) {
        Pcm pcm;
        const std::string path = folder + *name + ".wav";
        if (!SynthesizeSound(*name, pcm) || !WriteFile(path, EncodeWav(pcm))) {
            fprintf(stderr, "make_audio: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    for (const char *const *name = SongNames(); *name; ++name) {
        Pcm pcm;
        std::vector<unsigned char> ogg;
        const std::string path = folder + *name + ".ogg";
        if (!SynthesizeSong(*name, pcm) || !EncodeOggVorbis(pcm, 0.4f, ogg) || !WriteFile(path, ogg)) {
            fprintf(stderr, "make_audio: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
