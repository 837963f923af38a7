// Ads: `QV::AdBanner`, the game's interface to a platform banner (empty on this platform), and `QV::Ad`, which
// shows full-screen ads made of layouts from an ad package (a folder with "config.xml", pictures and
// "layout_ad_android.xml") unpacked from "ad.zip" in the resource folder or downloaded. The game manager keeps a
// pointer to one `QV::Ad` and the screen machine reports entered screens to it; this program never creates one.
#pragma once

#include "foundation/String.h"
#include "foundation/Treexml.h"

#include <cstdint>

namespace QV {

class Download;
class Input;
class Layout;

class AdBanner {
public:
    static AdBanner &Instance();

    // The game passes position 1. Nothing to show on this platform.
    void Show(const char *adUnit, int position) {}
    void Hide() {}
    void Remove() {}
};

class Ad {
public:
    enum State : int { State_None = 0, State_Prepare = 1, State_Downloading = 2, State_Ready = 3 };
    static constexpr unsigned kMaxListedScreens = 15;
    // Zip entries larger than this are refused (the whole package is at most a download's size).
    static constexpr unsigned kMaxEntryBytes = 16u * 1024 * 1024;

    // The package is looked for (and downloaded from `downloadUrl`) once the owner calls Start or OnResume.
    explicit Ad(const char *downloadUrl);
    ~Ad();
    Ad(const Ad &) = delete;
    Ad &operator=(const Ad &) = delete;

    // Looks for a package from the next Draw on.
    void Start() { m_state = State_Prepare; }
    // Once per drawn frame, after the screens: prepares or downloads the package, counts down, shows the ad.
    void Draw(float dt, Input *input);
    bool IsShowing() const { return m_layout != nullptr; }
    void OnStateEntered(uint32_t screenId, uint32_t delay);
    void OnResume();

    // Unpacks a zip held in memory into `folder` (ending in '/'). False for a damaged archive, an entry whose name
    // would leave the folder, a size over the cap or different from what was read, or a CRC error; entries of
    // size 0 (folders among them) are skipped.
    static bool ExtractZip(const unsigned char *bytes, unsigned size, const char *folder);
    // "ads/" + the address's file name cut at its last '.', + "/"; false for a name that is empty, "." or "..".
    static bool MakePackageName(const char *url, StringDyn &out);

    int GetState() const { return m_state; }
    uint32_t GetCountdown() const { return m_countdown; }
    uint32_t GetAdsOffered() const { return m_adsOffered; }
    uint32_t GetAdCounter() const { return m_adCounter; }
    uint32_t GetPackageSize() const { return m_packageSize; }
    uint32_t GetNextCheckTime() const { return m_nextCheckTime; }
    int GetDownloadPercent() const { return m_downloadPercent; }
    int GetShowPercent() const { return m_showPercent; }
    bool GetResetOnResume() const { return m_resetOnResume; }
    unsigned GetListedScreenCount() const { return m_listedCount; }
    const StringDyn &GetPackageFolder() const { return m_packageFolder; }
    const StringDyn &GetDownloadUrl() const { return m_downloadUrl; }
    const StringDyn &GetConfigUrl() const { return m_configUrl; }
    Layout *GetLayout() const { return m_layout; }

private:
    friend class AdConfig;

    void Prepare();
    bool LoadPackage();
    void ShowAd();

    int m_state = State_None;
    uint32_t m_countdown = 0;
    uint32_t m_packageSize = 0;
    StringDyn m_downloadUrl;
    Download *m_download = nullptr;
    StringDyn m_packageFolder;
    StringDyn m_packageName;
    Layout *m_layout = nullptr;
    uint32_t m_configTime = 0;
    uint32_t m_nextCheckTime = 0;
    StringDyn m_configUrl;
    uint32_t m_adsOffered = 0;
    int m_downloadPercent = 20;
    bool m_resetOnResume = false;
    int m_showPercent = 0;
    uint32_t m_adCounter = 0;
    uint32_t m_listedCount = 0;
    uint32_t m_listedScreens[kMaxListedScreens] = {};
};

// Reads an ad package's "config.xml": one element per setting, its data in the attribute "value".
class AdConfig : public SimpleXML {
public:
    explicit AdConfig(Ad *ad) : m_ad(ad) {}
    bool OnStartElement(const StringDyn &name, const StringPairs &attributes) override;

private:
    Ad *m_ad;
};

} // namespace QV
