// Full-screen ads: unzipping a package (refusing entries that leave it), its config.xml and the ad's layouts.
#include "ads/Ad.h"

#include "assets/Resource.h"
#include "assets/Resources.h"
#include "foundation/Connectivity.h"
#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/Random.h"
#include "foundation/StringHash.h"
#include "foundation/StringPairs.h"
#include "layout/Layout.h"
#include "layout/LayoutFromXML.h"
#include "online/WebAccess.h"

#include <minizip/unzip.h>

#include <cstring>
#include <ctime>

namespace QV {

namespace {

// The configuration's elements named by their role only.
constexpr const char *kResetOnResume = "reset_on_resume";
constexpr const char *kCheckInterval = "check_interval";
constexpr const char *kDownloadPercent = "download_percent";

constexpr const char *kConfigFile = "config.xml";
constexpr const char *kLayoutFile = "layout_ad_android.xml";

// An archive in memory, read by the zip reader through these file functions.
struct MemoryZip {
    const unsigned char *bytes;
    uint64_t size;
    uint64_t position;
};

// Only read mode is accepted. Opening rewinds to byte 0 and hands back the same MemoryZip as the
// stream, so the opaque pointer and every stream argument below are one object.
voidpf ZipOpen(voidpf opaque, const void *, int mode) {
    MemoryZip *zip = static_cast<MemoryZip *>(opaque);
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    zip->position = 0;
    return zip;
}

// Copies at most the bytes left, so position never passes size. For example, with size 100 and
// position 90, a request for 20 copies 10, and the next call returns 0, which the zip reader takes
// as the end.
uLong ZipRead(voidpf, voidpf stream, void *buffer, uLong size) {
    MemoryZip *zip = static_cast<MemoryZip *>(stream);
    const uint64_t left = zip->size - zip->position;
    const uLong n = uLong(size < left ? size : left);
    std::memcpy(buffer, zip->bytes + zip->position, n);
    zip->position += n;
    return n;
}

// Reports zero bytes written, so any write through this archive fails; only reading is supported.
uLong ZipWrite(voidpf, voidpf, const void *, uLong) {
    return 0;
}

ZPOS64_T ZipTell(voidpf, voidpf stream) {
    return static_cast<MemoryZip *>(stream)->position;
}

// Rejects any target past the end and leaves the position unchanged. size - base cannot underflow
// because position never exceeds size. For example, with size 100 and SEEK_CUR at 90, an offset of
// 20 exceeds 10 and returns -1.
long ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    MemoryZip *zip = static_cast<MemoryZip *>(stream);
    uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = zip->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = zip->size;
        break;
    default:
        return -1;
    }
    if (offset > zip->size - base)
        return -1;
    zip->position = base + offset;
    return 0;
}

// Nothing to release: the bytes belong to the caller of ExtractZip, and the MemoryZip lives on its
// stack.
int ZipClose(voidpf, voidpf) {
    return 0;
}

int ZipError(voidpf, voidpf) {
    return 0;
}

// An entry name that stays inside the folder: relative, '/' as the only separator, no ".." component.
bool IsSafeEntryName(const char *name) {
    if (!name || !*name || name[0] == '/')
        return false;
    for (const char *p = name; *p; ++p)
        if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    const char *component = name;
    for (;;) {
        const char *end = std::strchr(component, '/');
        const size_t length = end ? size_t(end - component) : std::strlen(component);
        if (length == 2 && component[0] == '.' && component[1] == '.')
            return false;
        if (!end)
            return true;
        component = end + 1;
    }
}

// Seconds of the system clock truncated to 32 bits, the same scale as m_nextCheckTime and
// m_configTime.
uint32_t Now() {
    return uint32_t(std::time(nullptr));
}

} // namespace

AdBanner &AdBanner::Instance() {
    static AdBanner banner;
    return banner;
}

Ad::Ad(const char *downloadUrl) : m_downloadUrl(downloadUrl) {}

Ad::~Ad() {
    delete m_layout;
    delete m_download;
}

// Takes the text after the last '/' or '\\'. For "x/v1.2.zip" this gives "v1.2" after the cut and
// then "ads/v1.2/". A url ending in a separator leaves an empty name and returns false.
bool Ad::MakePackageName(const char *url, StringDyn &out) {
    out.Clear();
    if (!url)
        return false;
    const char *name = url;
    for (const char *p = url; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    StringDyn part(name);
    part.TruncateAtLast('.');
    // The name becomes a folder under the temporary folder: it must not be empty or step out of "ads/".
    const char *text = part.c_str();
    if (part.GetLength() == 0 || std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0)
        return false;
    out = "ads/";
    out.AppendString(part);
    out.AppendChar('/');
    return true;
}

bool Ad::ExtractZip(const unsigned char *bytes, unsigned size, const char *folder) {
    if (!bytes || size == 0 || !folder)
        return false;
    MemoryZip memory = {bytes, size, 0};
    zlib_filefunc64_def functions;
    functions.zopen64_file = ZipOpen;
    functions.zread_file = ZipRead;
    functions.zwrite_file = ZipWrite;
    functions.ztell64_file = ZipTell;
    functions.zseek64_file = ZipSeek;
    functions.zclose_file = ZipClose;
    functions.zerror_file = ZipError;
    functions.opaque = &memory;
    // The name is ignored by ZipOpen; all data comes through the functions bound to memory.
    unzFile zip = unzOpen2_64("memory", &functions);
    if (!zip)
        return false;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        unzClose(zip);
        return false;
    }
    bool result = true;
    unsigned char *buffer = nullptr;
    unsigned capacity = 0;
    StringDyn path;
    // An archive with no entries skips the loop and returns true with nothing written.
    int status = global.number_entry > 0 ? unzGoToFirstFile(zip) : UNZ_END_OF_LIST_OF_FILE;
    for (uint64_t entry = 0; entry < global.number_entry && status == UNZ_OK; ++entry) {
        // unzGoToFirstFile already positioned entry 0, so only later entries advance.
        if (entry > 0 && (status = unzGoToNextFile(zip)) != UNZ_OK) {
            result = false;
            break;
        }
        unz_file_info64 info;
        char name[1024];
        // A name that did not fit the buffer is refused, because a truncated name would write to a
        // different path.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof name) {
            result = false;
            break;
        }
        // Zero-size entries are skipped before the name check, so they are never written whatever
        // their name.
        if (info.uncompressed_size == 0)
            continue;
        // The cap also keeps the cast to unsigned below exact.
        if (!IsSafeEntryName(name) || info.uncompressed_size > kMaxEntryBytes) {
            result = false;
            break;
        }
        const unsigned entrySize = unsigned(info.uncompressed_size);
        // The buffer only grows and is reused for smaller entries. It is freed once after the
        // loop.
        if (entrySize > capacity) {
            delete[] buffer;
            buffer = new unsigned char[entrySize];
            capacity = entrySize;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            result = false;
            break;
        }
        // The declared size must be exactly what the entry holds; the CRC is checked when it is closed.
        unsigned got = 0;
        int n = 1;
        while (got < entrySize && (n = unzReadCurrentFile(zip, buffer + got, entrySize - got)) > 0)
            got += unsigned(n);
        unsigned char extra;
        // Exact means no read error, every declared byte read, and a further one-byte read finding
        // the end. Extra data would show the declared size was too small.
        const bool exact = n >= 0 && got == entrySize && unzReadCurrentFile(zip, &extra, 1) == 0;
        // Closed before any break so the entry is released, and so its CRC error is reported
        // through closed.
        const int closed = unzCloseCurrentFile(zip);
        if (!exact || closed != UNZ_OK) {
            result = false;
            break;
        }
        path = folder;
        path.Append(name);
        // A failed write marks the result false but does not stop the loop; the remaining entries
        // are still written.
        if (!CreateFolderForPath(path.c_str()) || !WriteWholeFile(path.c_str(), buffer, entrySize, PathKind_AsIs))
            result = false;
    }
    delete[] buffer;
    unzClose(zip);
    return result;
}

// Always returns true, so every element of the file is read. Unknown names are ignored.
bool AdConfig::OnStartElement(const StringDyn &name, const StringPairs &attributes) {
    const StringDyn &value = attributes.GetValue("value");
    switch (StringHash(name.c_str())) {
    case StringHash("show_in_state"):
        // Screens past the fifteenth are dropped silently.
        if (m_ad->m_listedCount < Ad::kMaxListedScreens)
            m_ad->m_listedScreens[m_ad->m_listedCount++] = uint32_t(value.ToInt());
        break;
    case StringHash(kResetOnResume):
        m_ad->m_resetOnResume = value.ToBool();
        break;
    case StringHash("display_probability"):
        m_ad->m_showPercent = value.ToInt();
        break;
    case StringHash("next_url"):
        m_ad->m_configUrl = value;
        break;
    case StringHash(kCheckInterval): {
        // Days in seconds, in 64 bits; the time stays within the 32-bit field.
        int64_t next = int64_t(m_ad->m_configTime) + int64_t(value.ToInt()) * 86400;
        if (next < 0)
            next = 0;
        if (next > int64_t(UINT32_MAX))
            next = int64_t(UINT32_MAX);
        m_ad->m_nextCheckTime = uint32_t(next);
        break;
    }
    case StringHash(kDownloadPercent): {
        const int percent = value.ToInt();
        // A value of 0 falls back to the default 20 percent.
        m_ad->m_downloadPercent = percent == 0 ? 20 : percent;
        break;
    }
    default:
        break;
    }
    return true;
}

void Ad::Draw(float dt, Input *input) {
    switch (m_state) {
    case State_Prepare:
    case State_Downloading:
        Prepare();
        break;
    case State_Ready:
        if (m_layout) {
            m_layout->Update(dt, input);
            m_layout->Draw();
            // The layout signals its own end through this variable. Dropping it frees the ad's
            // pictures through UnloadUnused and lets the countdown branch run again.
            if (m_layout->GetVariable("finished")->ToBool()) {
                delete m_layout;
                m_layout = nullptr;
                Resources::Instance()->UnloadUnused();
            }
        } else if (m_countdown != 0) {
            // Counts drawn frames. Reaching zero counts an ad as offered even when the roll below
            // fails, and that blocks further countdowns in OnStateEntered.
            if (--m_countdown == 0) {
                ++m_adsOffered;
                // Rolls 0 to 99, so a percent of 0 never shows and 100 always shows.
                if (int(GlobalRandom.Next() % 100) < m_showPercent)
                    ShowAd();
            }
        }
        break;
    default:
        break;
    }
}

void Ad::OnStateEntered(uint32_t screenId, uint32_t delay) {
    // Only one countdown at a time, and none once an ad has been offered until OnResume resets the
    // count with reset_on_resume.
    if (m_adsOffered != 0 || m_countdown != 0)
        return;
    // An empty list means every screen qualifies.
    bool listed = m_listedCount == 0;
    for (unsigned i = 0; i < m_listedCount && !listed; ++i)
        listed = m_listedScreens[i] == screenId;
    if (listed)
        m_countdown = delay;
}

void Ad::OnResume() {
    // A showing ad is asked to leave through its "exit" variable instead of re-preparing under it.
    if (m_layout) {
        m_layout->SetVariableInt("exit", 1);
        return;
    }
    m_state = State_Prepare;
    if (m_resetOnResume)
        m_adsOffered = 0;
}

void Ad::ShowAd() {
    if (m_state != State_Ready)
        return;
    // The layout is read anew for each showing. active_ad rotates through ad_count, so with 3 ads
    // a counter of 4 selects ad 1.
    Layout *layout = new Layout(nullptr, nullptr, nullptr);
    StringDyn path(m_packageFolder);
    path.Append(kLayoutFile);
    LayoutFromXML reader;
    if (!reader.Load(layout, path.c_str(), true)) {
        delete layout;
        return;
    }
    int count = layout->GetVariable("ad_count")->ToInt();
    if (count <= 0)
        count = 1;
    layout->SetVariableInt("active_ad", int(m_adCounter % uint32_t(count)));
    ++m_adCounter;
    m_layout = layout;
}

void Ad::Prepare() {
    // The first phase loads what is on disk, then decides whether to start a download. The second
    // phase, on later frames, collects the download.
    if (m_state == State_Prepare) {
        if (!MakePackageName(m_downloadUrl.c_str(), m_packageName)) {
            m_state = State_None;
            return;
        }
        m_packageFolder = PathBuilder::Instance().GetPath(m_packageName.c_str(), PathKind_Tmp);
        // Without an unpacked package, the bundled "ad.zip" is unpacked. Zeroing the check time
        // makes the time test below pass, so a download is tried at once.
        if (!LoadPackage()) {
            FileData local("ad.zip", PathKind_Res);
            if (local.GetSize() != 0 && ExtractZip(local.GetData(), local.GetSize(), m_packageFolder.c_str())) {
                m_packageSize = local.GetSize();
                LoadPackage();
                m_nextCheckTime = 0;
            }
        }
        if (Now() <= m_nextCheckTime)
            return;
        // A usable package is refreshed only with download_percent chance per prepare; without
        // one, every prepare may download.
        if (m_state == State_Ready && int(GlobalRandom.Next() % 100) >= m_downloadPercent)
            return;
        if (!IsOnline(nullptr))
            return;
        // At most one download object; a later prepare reuses the one already made.
        if (!m_download) {
            if (m_configUrl.GetLength() != 0)
                m_downloadUrl = m_configUrl;
            m_download = new Download(m_downloadUrl.c_str());
            m_state = State_Downloading;
        }
        return;
    }
    if (m_state != State_Downloading)
        return;
    unsigned char *bytes = nullptr;
    unsigned size = 0;
    // Downloads finish inside their constructor here, so the result is always final (1 or -1).
    const int status = TakeDownload(m_download, bytes, size);
    if (status < 0) {
        m_state = State_None;
    } else if (status > 0) {
        if (bytes && ExtractZip(bytes, size, m_packageFolder.c_str())) {
            m_packageSize = size;
            LoadPackage();
        } else {
            m_state = State_None;
        }
    }
    // The downloaded bytes belong to this method once taken and are freed on every path.
    delete[] bytes;
    // After any failure, the package already on disk is loaded so an earlier package stays usable.
    if (m_state == State_None)
        LoadPackage();
}

bool Ad::LoadPackage() {
    // Starts as None, so a missing config or empty folder leaves the ad unusable.
    m_state = State_None;
    StringDyn path(m_packageFolder);
    path.Append(kConfigFile);
    const int64_t modified = GetFileModifiedTime(path.c_str());
    m_configTime = modified > 0 ? uint32_t(modified) : 0;
    StringDyn text;
    if (!ReadTextFile(path.c_str(), text))
        return false;
    // Cleared before parsing so a re-read config replaces the screen list instead of adding to it.
    m_listedCount = 0;
    AdConfig config(this);
    config.Parse(text.c_str());

    Array<StringDyn *, DeletePolicy_Delete> files;
    ListFolder(m_packageFolder.c_str(), files, true);
    StringDyn name;
    for (unsigned i = 0; i < files.GetCount(); ++i) {
        const StringDyn &file = *files.Get(i);
        const uint32_t type = GetFileType(file.c_str());
        if (type != FileType_Png && type != FileType_Jpeg)
            continue;
        name = GetFileNamePart(file.c_str());
        // Cut at the first '.', so "bg.small.png" is registered as texture "bg".
        name.TruncateAtFirst('.');
        Resources::Instance()->Add(name.c_str(), file.c_str(), ResourceKind_Texture);
    }
    // Any file in the folder makes the package ready, pictures or not.
    if (files.GetCount() != 0)
        m_state = State_Ready;
    return m_state == State_Ready;
}

} // namespace QV
