// Tests of the HTTP access: the growing body buffer, failures as false, downloads, and curl's protocols.
#include "OnlineTestSupport.h"

#include "online/WebAccess.h"
#include "platform/Http.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Serves a scripted body in fixed pieces and records every call; the web access under test is asked for its
// buffer capacity at every read.
class FakeTransport : public QV::Platform::HttpTransport {
public:
    std::vector<unsigned> pieces; // sizes of the reads that return data; then one empty read
    bool failOpen = false;
    bool failRead = false;
    int status = 200;
    std::vector<std::string> opened;
    QV::Platform::HttpOptions options;
    std::vector<unsigned> capacities;
    const QV::WebAccess *watched = nullptr;
    int closes = 0;
    size_t next = 0;

    void *Open(const char *url, const QV::Platform::HttpOptions &o) override {
        opened.push_back(url);
        options = o;
        next = 0;
        return failOpen ? nullptr : this;
    }
    bool Read(void *, void *buffer, unsigned size, unsigned &got) override {
        if (watched)
            capacities.push_back(watched->GetCapacity());
        got = 0;
        if (failRead)
            return false;
        if (next < pieces.size()) {
            got = pieces[next] < size ? pieces[next] : size;
            memset(buffer, 'a' + int(next % 26), got);
            ++next;
        }
        return true;
    }
    int GetStatus(void *) override { return status; }
    void Close(void *) override { ++closes; }
};

class WebAccess : public ::testing::Test {
protected:
    void SetUp() override { m_previous = QV::Platform::SetHttpTransport(&fake); }
    void TearDown() override { QV::Platform::SetHttpTransport(m_previous); }

    FakeTransport fake;
    QV::Platform::HttpTransport *m_previous = nullptr;
};

} // namespace

TEST_F(WebAccess, BodyBufferGrowsBeforeEachRead) {
    QV::WebAccess web;
    fake.watched = &web;
    fake.pieces = {8192, 8192};
    ASSERT_TRUE(web.OpenUrl("http://example.org/x"));
    EXPECT_TRUE(fake.capacities.empty());
    ASSERT_TRUE(web.ReadAll());
    EXPECT_EQ(fake.capacities, (std::vector<unsigned>{16384, 24576, 32768}));
    QV::StringDyn body;
    web.GetBody(body);
    EXPECT_EQ(body.GetLength(), 16384u);
    EXPECT_EQ(body.c_str()[8192], 'b');

    // The request as the transport saw it.
    EXPECT_STREQ(fake.options.userAgent, "Daemon");
    EXPECT_EQ(fake.options.connectTimeoutMs, 4000u);
    EXPECT_EQ(fake.options.receiveTimeoutMs, 4000u);
    EXPECT_EQ(fake.options.maxBodyBytes, uint64_t(QV::WebAccess::kMaxBodyBytes));

    web.Close();
    EXPECT_EQ(web.GetCapacity(), 0u);
    EXPECT_EQ(web.GetLength(), 0u);
    EXPECT_EQ(fake.closes, 1);
    web.GetBody(body);
    EXPECT_EQ(body.GetLength(), 0u);
}

TEST_F(WebAccess, FailuresAreFalseResults) {
    QV::WebAccess web;
    EXPECT_FALSE(web.OpenUrl(""));
    EXPECT_FALSE(web.OpenUrl(nullptr));
    EXPECT_TRUE(fake.opened.empty()); // never reaches the transport
    EXPECT_FALSE(web.ReadAll());      // nothing open

    fake.failOpen = true;
    EXPECT_FALSE(web.OpenUrl("http://example.org/"));
    fake.failOpen = false;
    fake.failRead = true;
    ASSERT_TRUE(web.OpenUrl("http://example.org/"));
    EXPECT_FALSE(web.ReadAll());

    // A transport that keeps sending is stopped by the body cap.
    fake.failRead = false;
    fake.pieces.assign(2 * QV::WebAccess::kMaxBodyBytes / 8192, 8192);
    ASSERT_TRUE(web.OpenUrl("http://example.org/"));
    EXPECT_FALSE(web.ReadAll());
    EXPECT_LE(web.GetCapacity(), QV::WebAccess::kMaxBodyBytes + QV::WebAccess::kFirstCapacity);

    QV::WebAccess async(true);
    ASSERT_TRUE(async.OpenUrl("http://example.org/"));
    EXPECT_FALSE(async.ReadAll()); // never read in asynchronous mode
}

TEST_F(WebAccess, DownloadHandsOverItsBytes) {
    fake.pieces = {8192, 8192, 100};
    QV::Download *download = new QV::Download("https://example.org/ad.zip");
    EXPECT_EQ(download->GetStatus(), 1);
    EXPECT_EQ(download->GetSize(), 16484u);
    EXPECT_EQ(fake.options.maxBodyBytes, uint64_t(QV::Download::kMaxBytes));
    unsigned char *data = new unsigned char[3];
    unsigned size = 3;
    EXPECT_EQ(QV::TakeDownload(download, data, size), 1);
    EXPECT_EQ(download, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 16484u);
    EXPECT_EQ(data[16483], 'c');
    EXPECT_EQ(data[16484], 0);

    struct Case {
        const char *what;
        bool failOpen, failRead;
        int status;
    } failures[] = {{"not reached", true, false, 200}, {"broken", false, true, 200}, {"error page", false, false, 404}};
    for (const Case &c : failures) {
        fake.failOpen = c.failOpen;
        fake.failRead = c.failRead;
        fake.status = c.status;
        download = new QV::Download("https://example.org/ad.zip");
        EXPECT_EQ(download->GetStatus(), -1) << c.what;
        EXPECT_EQ(QV::TakeDownload(download, data, size), -1) << c.what;
        EXPECT_EQ(data, nullptr) << c.what; // the previous buffer is freed
        EXPECT_EQ(size, 0u) << c.what;
        EXPECT_EQ(download, nullptr) << c.what;
    }
}

// The system transport against the loopback server: only http and https, for the address and every redirect.
TEST(WebAccessHttpCurl, SpeaksOnlyHttpAndFollowsOnlyWebRedirects) {
    OnlineTest::LoopbackScoreServer server;
    ASSERT_TRUE(server.Start());
    const char *refused[] = {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "http://",
                             "http://127.0.0.1/a b"};
    for (const char *url : refused) {
        QV::WebAccess web;
        EXPECT_FALSE(web.OpenUrl(url)) << url;
        QV::Download download(url);
        EXPECT_EQ(download.GetStatus(), -1) << url;
    }

    QV::WebAccess web;
    EXPECT_FALSE(web.OpenUrl((server.BaseAddress("redirect") + "/crestboard.php?package=").c_str()));
    QV::Download toFile((server.BaseAddress("redirect") + "/crestboard.php?package=").c_str());
    EXPECT_EQ(toFile.GetStatus(), -1);

    // A redirect to the web is followed; an error page is a reply for the web access, a failure for a download.
    ASSERT_TRUE(web.OpenUrl((server.BaseAddress("hop") + "/crestboard.php?package=").c_str()));
    ASSERT_TRUE(web.ReadAll());
    QV::StringDyn body;
    web.GetBody(body);
    EXPECT_NE(strstr(body.c_str(), "<r>"), nullptr);
    ASSERT_TRUE(web.OpenUrl((server.BaseAddress("500") + "/crestboard.php?package=").c_str()));
    ASSERT_TRUE(web.ReadAll());
    web.GetBody(body);
    EXPECT_NE(strstr(body.c_str(), "Internal Server Error"), nullptr);
    QV::Download errorPage((server.BaseAddress("500") + "/crestboard.php?package=").c_str());
    EXPECT_EQ(errorPage.GetStatus(), -1);
    QV::Download page((server.BaseAddress("ok") + "/crestboard.php?package=").c_str());
    EXPECT_EQ(page.GetStatus(), 1);
    EXPECT_GT(page.GetSize(), 0u);
    // A body past the cap fails the read.
    ASSERT_TRUE(web.OpenUrl((server.BaseAddress("big") + "/crestboard.php?package=").c_str()));
    EXPECT_FALSE(web.ReadAll());
}
