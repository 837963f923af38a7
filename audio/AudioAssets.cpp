// The installed source through which the sound, music and movie classes reach the asset registry.
#include "audio/AudioAssets.h"

namespace QV {

namespace {
AudioAssetSource *g_assetSource = nullptr;
}

void SetAudioAssetSource(AudioAssetSource *source) {
    g_assetSource = source;
}

AudioAssetSource *GetAudioAssetSource() {
    return g_assetSource;
}

const StringDyn &GetAudioFilePath(uint32_t id) {
    return g_assetSource ? g_assetSource->GetFilePath(id) : EmptyString();
}

} // namespace QV
