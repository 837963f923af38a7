// The ad package: zip extraction with its guards, package names, the configuration, the countdown and the ads
// shown, and downloads from a loopback file server. Zips are written here with minizip's writer.
#include "ads/Ad.h"

#include "../graphics/ImageFixtures.h"
#include "../graphics/RalRecordingGl.h"
#include "../online/OnlineTestSupport.h"
#include "assets/Resources.h"
#include "foundation/Connectivity.h"
#include "foundation/Random.h"
#include "layout/Layout.h"
#include "platform/Connectivity.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace QV;
using Bytes = std::vector<unsigned char>;
using Entries = std::vector<std::pair<std::string, std::string>>;

std::string MakeTempFolder() {
    return OnlineTest::MakeTempFolder("ad");
}

Bytes ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A zip of the entries, names as given; stored (no compression) when `store` is set.
Bytes MakeZip(const Entries &entries, bool store = false) {
    // Each call writes into a fresh temporary folder, so successive zips never overwrite one
    // another; the bytes are read back and the file is left behind.
    const std::string path = MakeTempFolder() + "made.zip";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const auto &e : entries) {
        zip_fileinfo info = {};
        // Method and level 0 store the entry as is; otherwise it is deflated at the default level.
        // A name ending in '/' gives a folder entry.
        EXPECT_EQ(zipOpenNewFileInZip64(zip, e.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        store ? 0 : Z_DEFLATED, store ? 0 : Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        // An empty string writes no data, which leaves a zero-length entry; this is used both for
        // folder entries and for the empty file case.
        if (!e.second.empty())
            zipWriteInFileInZip(zip, e.second.data(), unsigned(e.second.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return ReadAll(path);
}

// The offset of the first central directory record.
size_t CentralRecord(const Bytes &zip) {
    // Scans for the central directory signature "PK\1\2" byte by byte and returns 0 when none is
    // found.
    for (size_t i = 0; i + 4 <= zip.size(); ++i)
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2)
            return i;
    return 0;
}

// Writes v little-endian, the byte order of ZIP header fields, over the four bytes at `at`; the
// caller keeps at + 4 within the buffer.
void Put32(Bytes &zip, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        zip[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(AdZip, ExtractsFilesAndRefusesWhatWouldLeaveTheFolderOrDoesNotAddUp) {
    const std::string payload = "twelve bytes";
    struct Case {
        const char *name;
        Bytes zip;
        bool ok;
        std::vector<std::string> inside; // files expected in the folder afterwards
    };
    // Stored without compression, so the payload appears verbatim in the archive and can be found
    // by memcmp below.
    Bytes crc = MakeZip({{"a.txt", payload}}, true);
    // Flip a byte of the stored data: the bytes read no longer match the CRC.
    for (size_t i = 0; i + payload.size() <= crc.size(); ++i)
        if (std::memcmp(&crc[i], payload.data(), payload.size()) == 0) {
            // XOR with 0x20 changes one bit of the first payload byte and keeps the length. Only
            // the CRC check can catch it. The break spares the copy in the central directory name
            // area from a second match.
            crc[i] ^= 0x20;
            break;
        }
    Bytes larger = MakeZip({{"a.txt", payload}}, true);
    // Offset 24 of a central directory record is the uncompressed size: it now claims 12 + 5 = 17
    // bytes where 12 are stored.
    Put32(larger, CentralRecord(larger) + 24, uint32_t(payload.size() + 5));
    Bytes huge = MakeZip({{"a.txt", payload}}, true);
    // Declares the largest signed 32-bit size, which must be refused before anything is read or
    // allocated for it.
    Put32(huge, CentralRecord(huge) + 24, 0x7FFFFFFFu);
    const Case cases[] = {
        {"files and nested folders",
         MakeZip({{"config.xml", "<c/>"}, {"pics/x.png", payload}}),
         true,
         {"config.xml", "pics/x.png"}},
        {"folders only", MakeZip({{"a/", ""}, {"a/b/", ""}}), true, {}},
        {"an empty file is skipped", MakeZip({{"empty.txt", ""}, {"b.txt", payload}}), true, {"b.txt"}},
        {"parent folder", MakeZip({{"../evil.txt", payload}}), false, {}},
        {"parent folder further in", MakeZip({{"a/../../evil.txt", payload}}), false, {}},
        {"absolute name", MakeZip({{"/tmp/qv_ad_evil.txt", payload}}), false, {}},
        {"backslashes", MakeZip({{"..\\evil.txt", payload}}), false, {}},
        {"CRC error", crc, false, {}},
        {"declared size larger than the data", larger, false, {}},
        {"declared size over the cap", huge, false, {}},
        {"not a zip", Bytes(100, 'x'), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new parent per case keeps leftovers of one case from satisfying the checks of the
        // next; the package folder "pkg/" does not exist beforehand.
        const std::string parent = MakeTempFolder();
        const std::string folder = parent + "pkg/";
        EXPECT_EQ(Ad::ExtractZip(c.zip.data(), unsigned(c.zip.size()), folder.c_str()), c.ok);
        for (const std::string &file : c.inside)
            EXPECT_TRUE(Exists(folder + file)) << file;
        // "../evil.txt" and "a/../../evil.txt", resolved from parent/pkg/, would both land at
        // parent/evil.txt, so this one check covers both escapes.
        EXPECT_FALSE(Exists(parent + "evil.txt"));
        EXPECT_FALSE(Exists("/tmp/qv_ad_evil.txt"));
        // Only the folders-only case reaches this: its entries "a/" and "a/b/" must not create
        // folders when nothing is written.
        if (c.inside.empty() && c.ok)
            EXPECT_FALSE(Exists(folder + "a"));
    }
}

TEST(AdZip, PackageNamesComeFromTheAddressAndStayUnderAds) {
    const struct {
        const char *url;
        const char *name; // null: refused
    } cases[] = {
        {"http://example.org/x/pack.zip", "ads/pack/"},
        {"http://example.org/x/pack.v2.zip", "ads/pack.v2/"},
        {"http://example.org/x\\back.zip", "ads/back/"},
        {"http://example.org/noext", "ads/noext/"},
        {"http://example.org/..zip", nullptr},
        {"http://example.org/...zip", nullptr},
        {"http://example.org/.zip", nullptr},
        {"http://example.org/", nullptr},
    };
    // The name is the last component after '/' or '\\', minus a trailing ".zip", inside "ads/".
    // "..zip" gives ".", "...zip" gives ".." and ".zip" gives "". None of them is a usable folder
    // name, so all are refused.
    for (const auto &c : cases) {
        StringDyn out;
        EXPECT_EQ(Ad::MakePackageName(c.url, out), c.name != nullptr) << c.url;
        if (c.name)
            EXPECT_STREQ(out.c_str(), c.name) << c.url;
    }
}

// Runs tests/ads/ad_server.py over a folder of files; it logs every requested path and stops when this object ends.
class FileServer {
public:
    bool Start(const std::string &folder) {
        m_log = folder + "requests.log";
        // The script receives the served folder and the log path as its two arguments.
        return m_process.Start("tests/ads/ad_server.py", {folder, m_log});
    }
    std::string Url(const std::string &name) const { return m_process.Origin() + "/" + name; }
    // Reads the log, one requested path per line, so a test can count requests before and after an
    // action.
    std::vector<std::string> Requests() const { return OnlineTest::ReadLines(m_log); }

private:
    OnlineTest::LoopbackProcess m_process;
    std::string m_log;
};

// The probe installed in SetUp answers with this flag whatever host it is asked about, so each
// test decides whether the ad sees a network.
bool g_online = false;
bool Probe(const char *) {
    return g_online;
}

// Each test runs in a folder of its own (the resource folder "res/" is relative to it), with the network answer
// chosen by the test and ad layouts drawn on the recording GL table.
class AdInFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        // The working directory is saved so TearDown can return to it; the next test's SetUp then
        // starts from the same place.
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_cwd = cwd;
        m_folder = MakeTempFolder();
        ASSERT_FALSE(m_folder.empty());
        // After this, the relative paths "res/ad.zip" and "res/" resolve inside the test's own
        // folder.
        ASSERT_EQ(chdir(m_folder.c_str()), 0);
        mkdir("res", 0755);
        // The previous probe is kept so TearDown can restore it. The online state is reset both
        // here and in TearDown, so nothing carries over between tests.
        m_probe = Platform::SetHostProbe(Probe);
        g_online = false;
        ResetOnlineState();
        // A fixed seed makes every random draw the ad takes, such as against display_probability,
        // repeat from run to run.
        GlobalRandom.Seed(12345);
    }
    void TearDown() override {
        Platform::SetHostProbe(m_probe);
        ResetOnlineState();
        EXPECT_EQ(chdir(m_cwd.c_str()), 0);
    }

    // A package: the configuration, the ad layout and one picture named after the test.
    Bytes Package(const std::string &config, const std::string &picture, const std::string &layoutVars = "") {
        // A 4 x 4 opaque red picture; the ad only needs it to exist as a resource under the
        // picture's name.
        const Bytes png = ImageFixtures::MakePng(4, 4, ImageFixtures::SolidRgba(4, 4, 255, 0, 0, 255));
        return MakeZip({{"config.xml", "<config>" + config + "</config>"},
                        {"layout_ad_android.xml", "<l>" + layoutVars + "<item id='p'><picture value='" + picture +
                                                      "'/></item>"
                                                      "<animation><item value='p'><key value='0'><alpha value='1'/>"
                                                      "</key></item></animation></l>"},
                        {picture + ".png", std::string(png.begin(), png.end())}});
    }

    // Package folders live in the user's temporary folder, which outlives the test: every package name is new.
    std::string Unique(const std::string &base) const {
        // m_folder ends in '/': the slash is dropped and the last component is kept, so ".../abc/"
        // turns "local" into "local_abc".
        std::string tag = m_folder.substr(0, m_folder.size() - 1);
        tag = tag.substr(tag.rfind('/') + 1);
        return base + "_" + tag;
    }

    RalTesting::GlRecorder m_gl;
    std::string m_cwd;
    std::string m_folder;
    Platform::HostProbe m_probe = nullptr;
};

TEST_F(AdInFolder, LocalPackageConfigurationCountdownAndAdsInTurn) {
    // Screens 5 and 7 are listed, followed by 16 more (100 to 115). Eighteen in all, yet
    // GetListedScreenCount below equals kMaxListedScreens, so the list stops at that cap.
    std::string config = "<show_in_state value='5'/><show_in_state value='7'/><display_probability value='100'/>"
                         "<download_percent value='0'/><reset_on_resume value='1'/>";
    for (int i = 0; i < 16; ++i)
        config += "<show_in_state value='" + std::to_string(100 + i) + "'/>";
    // The ad_count variable of 3 set in the layout is what makes active_ad cycle 0, 1, 2 and then
    // back to 0 below.
    WriteAll("res/ad.zip", Package(config, "ad_pic_local", "<setvar id='ad_count' value='3'/>"));
    // Port 1 on loopback with g_online false means no download: the package can come only from
    // res/ad.zip.
    Ad ad(("http://127.0.0.1:1/" + Unique("local") + ".zip").c_str());
    EXPECT_EQ(ad.GetState(), Ad::State_None);
    ad.Start();
    ad.Draw(0.016f, nullptr);
    ASSERT_EQ(ad.GetState(), Ad::State_Ready);
    EXPECT_EQ(ad.GetPackageSize(), unsigned(ReadAll("res/ad.zip").size()));
    // download_percent 0 in the configuration is read back as 20.
    EXPECT_EQ(ad.GetDownloadPercent(), 20) << "0 means 20";
    EXPECT_EQ(ad.GetListedScreenCount(), Ad::kMaxListedScreens);
    EXPECT_TRUE(ad.GetResetOnResume());
    EXPECT_NE(Resources::Instance()->Find(StringHash("ad_pic_local")), nullptr);
    EXPECT_TRUE(Exists(std::string(ad.GetPackageFolder().c_str()) + "layout_ad_android.xml"));

    ad.OnStateEntered(6, 1); // not listed
    EXPECT_EQ(ad.GetCountdown(), 0u);
    const char *expected[] = {"0", "1", "2", "0"};
    for (const char *active : expected) {
        SCOPED_TRACE(active);
        // Entering listed screen 7 with 2 starts a countdown of two draws.
        ad.OnStateEntered(7, 2);
        EXPECT_EQ(ad.GetCountdown(), 2u);
        ad.OnStateEntered(5, 9); // a countdown runs already
        EXPECT_EQ(ad.GetCountdown(), 2u);
        // The first draw takes the countdown from 2 to 1 and shows nothing; the second reaches 0
        // and shows the ad, with probability 100.
        ad.Draw(0.016f, nullptr);
        EXPECT_FALSE(ad.IsShowing());
        ad.Draw(0.016f, nullptr);
        ASSERT_TRUE(ad.IsShowing());
        EXPECT_STREQ(ad.GetLayout()->GetVariable("active_ad")->c_str(), active);
        ad.Draw(0.016f, nullptr);
        EXPECT_GT(m_gl.Count("DrawArrays"), 0u);
        // Resuming while the ad shows asks the layout to leave.
        ad.OnResume();
        EXPECT_STREQ(ad.GetLayout()->GetVariable("exit")->c_str(), "1");
        // The test plays the layout's part by setting "finished", after which the next draw hides
        // the ad.
        ad.GetLayout()->SetVariable("finished", "1");
        ad.Draw(0.016f, nullptr);
        EXPECT_FALSE(ad.IsShowing());
        // Offered once: no more countdowns until a resume resets the count.
        ad.OnStateEntered(5, 1);
        EXPECT_EQ(ad.GetCountdown(), 0u);
        // With reset_on_resume set, a resume clears the offered count, so the next round can start
        // a countdown again.
        ad.OnResume();
        EXPECT_EQ(ad.GetAdsOffered(), 0u);
        ad.Draw(0.016f, nullptr);
        EXPECT_EQ(ad.GetState(), Ad::State_Ready);
    }
}

TEST_F(AdInFolder, EmptyListListsEveryScreenAndAZeroChanceShowsNothing) {
    // The configuration has no show_in_state, so any screen counts as listed; probability 0 means
    // an offer never shows.
    WriteAll("res/ad.zip", Package("<display_probability value='0'/>", "ad_pic_never"));
    Ad ad(("http://127.0.0.1:1/" + Unique("never") + ".zip").c_str());
    ad.Start();
    ad.Draw(0.016f, nullptr);
    ASSERT_EQ(ad.GetState(), Ad::State_Ready);
    ad.OnStateEntered(12345, 1);
    EXPECT_EQ(ad.GetCountdown(), 1u);
    ad.Draw(0.016f, nullptr);
    // The draw counts the offer even though the zero probability shows nothing.
    EXPECT_EQ(ad.GetAdsOffered(), 1u);
    EXPECT_FALSE(ad.IsShowing());
    ad.OnStateEntered(12345, 1);
    // The single offer has been used, so entering a screen again starts no countdown.
    EXPECT_EQ(ad.GetCountdown(), 0u);
}

TEST_F(AdInFolder, NoPackageAnywhereLeavesStateNone) {
    const struct {
        const char *name;
        Bytes zip;
    } cases[] = {
        {"no ad.zip", {}},
        {"a zip without a configuration", MakeZip({{"x.png", "not really"}})},
        {"a zip that leaves its folder", MakeZip({{"../" + Unique("escaped") + ".xml", "<config/>"}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's zip is removed so a failure here cannot come from a stale package.
        std::remove("res/ad.zip");
        if (!c.zip.empty())
            WriteAll("res/ad.zip", c.zip);
        Ad ad(("http://127.0.0.1:1/" + Unique("none") + ".zip").c_str());
        ad.Start();
        ad.Draw(0.016f, nullptr);
        EXPECT_EQ(ad.GetState(), Ad::State_None);
        // Checks the spot that "../" in the third case's entry would reach from the package
        // folder.
        EXPECT_FALSE(Exists(std::string(ad.GetPackageFolder().c_str()) + "../" + Unique("escaped") + ".xml"));
    }
    // An address whose file name would make the package folder "ads/.." is refused outright.
    Ad dots("http://127.0.0.1:1/...zip");
    dots.Start();
    dots.Draw(0.016f, nullptr);
    EXPECT_EQ(dots.GetState(), Ad::State_None);
}

TEST_F(AdInFolder, DownloadsThePackageAndChecksAgainAsConfigured) {
    const std::string served = MakeTempFolder();
    FileServer server;
    ASSERT_TRUE(server.Start(served));
    // With the probe now answering online, Start goes to the server instead of only reading
    // res/ad.zip.
    g_online = true;
    const struct {
        const char *name;
        const char *config;
        size_t requestsAfterResume;
        const char *lastPath;
    } cases[] = {
        {"checked again only after the interval", "<check_interval value='1'/><download_percent value='100'/>", 1,
         "dl_a"},
        {"interval over: every check downloads at 100 percent",
         "<check_interval value='-1'/><download_percent value='100'/>", 2, "dl_b"},
        {"the configuration names the next package",
         "<check_interval value='-1'/><download_percent value='100'/><next_url value='URL'/>", 2, "next"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Files are named dl_a, dl_b and dl_c (plus the test's tag) in the order of the cases.
        const std::string file = Unique(std::string("dl_") + char('a' + n++)) + ".zip";
        std::string config = c.config;
        const size_t at = config.find("URL");
        // The "URL" placeholder becomes the server address of the next package, so the
        // configuration can name a package the test also serves.
        if (at != std::string::npos)
            config.replace(at, 3, server.Url(Unique("next") + ".zip"));
        // The first four characters of the file name ("dl_a" and so on) give each case its own
        // picture name.
        const Bytes zip = Package(config, "ad_pic_" + file.substr(0, 4));
        WriteAll(served + file, zip);
        WriteAll(served + Unique("next") + ".zip", zip);
        // Requests are counted from here, so the initial download is included in
        // requestsAfterResume. Case 1 expects 1 because the interval has not passed. The other
        // cases expect 2 because interval -1 makes the resume check download again.
        const size_t before = server.Requests().size();
        Ad ad(server.Url(file).c_str());
        ad.Start();
        // The first draw starts the download and the second finishes it and loads the package.
        ad.Draw(0.016f, nullptr);
        EXPECT_EQ(ad.GetState(), Ad::State_Downloading);
        ad.Draw(0.016f, nullptr);
        ASSERT_EQ(ad.GetState(), Ad::State_Ready);
        EXPECT_EQ(ad.GetPackageSize(), unsigned(zip.size()));
        ad.OnResume();
        ad.Draw(0.016f, nullptr);
        ad.Draw(0.016f, nullptr);
        EXPECT_EQ(ad.GetState(), Ad::State_Ready);
        const std::vector<std::string> requests = server.Requests();
        EXPECT_EQ(requests.size() - before, c.requestsAfterResume);
        EXPECT_EQ(requests.back(), "/" + Unique(c.lastPath) + ".zip");
    }
}

TEST_F(AdInFolder, FailedOrHostileDownloadsFallBackToThePackageOnDisk) {
    const std::string served = MakeTempFolder();
    FileServer server;
    ASSERT_TRUE(server.Start(served));
    g_online = true;
    // This served zip tries to write two folders above the package folder; extraction must refuse
    // it.
    WriteAll(served + Unique("evil") + ".zip", MakeZip({{"../../escaped.txt", "x"}}));
    const struct {
        const char *name;
        bool packageOnDisk;
        int state;
    } cases[] = {
        {"missing", false, Ad::State_None},
        {"evil", false, Ad::State_None},
        {"missing_too", true, Ad::State_Ready},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.packageOnDisk ? " with a package on disk" : ""));
        std::remove("res/ad.zip");
        const std::string url = server.Url(Unique(c.name) + ".zip");
        Ad ad(url.c_str());
        if (c.packageOnDisk) {
            // The package lies unpacked already; the download is tried once the check interval has passed.
            const Bytes zip = Package("<check_interval value='-1'/>", "ad_pic_disk");
            ad.Start();
            ad.Draw(0.016f, nullptr);
            ad.Draw(0.016f, nullptr);
            // The package is unpacked straight into the ad's folder, so the only copy on disk is
            // this one, with check interval -1.
            ASSERT_TRUE(Ad::ExtractZip(zip.data(), unsigned(zip.size()), ad.GetPackageFolder().c_str()));
            // This resume triggers a check that requests the missing file; on failure the unpacked
            // package keeps the ad Ready.
            ad.OnResume();
        } else {
            ad.Start();
        }
        ad.Draw(0.016f, nullptr);
        ad.Draw(0.016f, nullptr);
        EXPECT_EQ(ad.GetState(), c.state);
        // Neither the failed nor the refused download may leave the escaping entry two folders up
        // from the package folder.
        EXPECT_FALSE(Exists(std::string(ad.GetPackageFolder().c_str()) + "../../escaped.txt"));
    }
}

} // namespace
