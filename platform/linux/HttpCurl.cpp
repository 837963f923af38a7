// Linux implementation of platform/Http.h over libcurl's multi interface, so that a request can be opened (status
// and headers received) and its body then read piece by piece, as the web access reads it. Certificate and host
// checks stay on; only http and https are spoken, for the address and for every redirect.

#include "platform/Http.h"
#include "platform/HttpUrl.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

namespace QV {
namespace Platform {

namespace {

struct CurlRequest {
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    std::vector<unsigned char> pending; // body bytes received and not yet read
    size_t pendingPos = 0;
    uint64_t received = 0;
    uint64_t cap = 0;
    bool capExceeded = false;
    bool headersDone = false;
    bool locationInReply = false; // the reply being received names a Location, so curl follows it
    bool done = false;
    CURLcode result = CURLE_OK;
};

bool StartsWithNoCase(const char *text, size_t n, const char *prefix) {
    size_t p = strlen(prefix);
    if (n < p)
        return false;
    for (size_t i = 0; i < p; ++i)
        if (tolower((unsigned char)text[i]) != prefix[i])
            return false;
    return true;
}

size_t OnHeader(char *data, size_t size, size_t count, void *user) {
    CurlRequest *r = static_cast<CurlRequest *>(user);
    size_t n = size * count;
    if (StartsWithNoCase(data, n, "http/")) {
        // A new reply begins (after a redirect or an interim 1xx reply).
        r->locationInReply = false;
        r->headersDone = false;
    } else if (StartsWithNoCase(data, n, "location:")) {
        r->locationInReply = true;
    } else if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
        long status = 0;
        curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &status);
        bool followed = status >= 300 && status < 400 && r->locationInReply;
        if (status >= 200 && !followed)
            r->headersDone = true;
    }
    return n;
}

size_t OnBody(char *data, size_t size, size_t count, void *user) {
    CurlRequest *r = static_cast<CurlRequest *>(user);
    size_t n = size * count;
    if (r->cap != 0 && r->received + n > r->cap) {
        r->capExceeded = true;
        return 0; // aborts the transfer
    }
    r->pending.insert(r->pending.end(), reinterpret_cast<unsigned char *>(data),
                      reinterpret_cast<unsigned char *>(data) + n);
    r->received += n;
    r->headersDone = true;
    return n;
}

// Lets curl work once and waits briefly for the socket when nothing is left to do.
void Pump(CurlRequest *r) {
    int running = 0;
    if (curl_multi_perform(r->multi, &running) != CURLM_OK) {
        r->done = true;
        r->result = CURLE_FAILED_INIT;
        return;
    }
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(r->multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
            r->done = true;
            r->result = msg->data.result;
        }
    }
    if (!r->done && running)
        curl_multi_poll(r->multi, nullptr, 0, 100, nullptr);
    else if (!r->done)
        r->done = true; // nothing running and no message: treat as finished
}

void Free(CurlRequest *r) {
    if (r->multi && r->easy)
        curl_multi_remove_handle(r->multi, r->easy);
    if (r->easy)
        curl_easy_cleanup(r->easy);
    if (r->multi)
        curl_multi_cleanup(r->multi);
    delete r;
}

class CurlTransport : public HttpTransport {
public:
    void *Open(const char *url, const HttpOptions &options) override {
        if (!IsFetchableUrl(url))
            return nullptr;
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

        CurlRequest *r = new CurlRequest;
        r->cap = options.maxBodyBytes;
        r->easy = curl_easy_init();
        r->multi = curl_multi_init();
        if (!r->easy || !r->multi) {
            Free(r);
            return nullptr;
        }
        long lowSpeedSeconds = long((options.receiveTimeoutMs + 999) / 1000);
        CURL *e = r->easy;
        bool ok = curl_easy_setopt(e, CURLOPT_URL, url) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
        if (!ok) {
            Free(r);
            return nullptr;
        }
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (options.userAgent)
            curl_easy_setopt(e, CURLOPT_USERAGENT, options.userAgent);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(options.totalTimeoutMs));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds > 0 ? lowSpeedSeconds : 1L);
        // The body cap is kept by the write callback rather than by the announced length, so a reply that is too
        // large still counts as opened and fails only when its body is read.
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, r);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, r);
        if (curl_multi_add_handle(r->multi, e) != CURLM_OK) {
            curl_multi_cleanup(r->multi);
            r->multi = nullptr;
            Free(r);
            return nullptr;
        }
        while (!r->headersDone && !r->done)
            Pump(r);
        if (!r->headersDone) {
            // Finished without a final reply: refused, unreachable, timed out or a refused redirect.
            Free(r);
            return nullptr;
        }
        return r;
    }

    bool Read(void *handle, void *buffer, unsigned size, unsigned &got) override {
        got = 0;
        CurlRequest *r = static_cast<CurlRequest *>(handle);
        if (!r || !buffer)
            return false;
        for (;;) {
            if (r->pendingPos < r->pending.size()) {
                size_t n = r->pending.size() - r->pendingPos;
                if (n > size)
                    n = size;
                memcpy(buffer, r->pending.data() + r->pendingPos, n);
                r->pendingPos += n;
                if (r->pendingPos == r->pending.size()) {
                    r->pending.clear();
                    r->pendingPos = 0;
                }
                got = unsigned(n);
                return true;
            }
            if (r->done)
                return r->result == CURLE_OK && !r->capExceeded;
            Pump(r);
        }
    }

    int GetStatus(void *handle) override {
        CurlRequest *r = static_cast<CurlRequest *>(handle);
        long status = 0;
        if (r)
            curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &status);
        return int(status);
    }

    void Close(void *handle) override {
        if (handle)
            Free(static_cast<CurlRequest *>(handle));
    }
};

CurlTransport g_curlTransport;
HttpTransport *g_transport = &g_curlTransport;

} // namespace

HttpTransport &GetHttpTransport() {
    return *g_transport;
}

HttpTransport *SetHttpTransport(HttpTransport *transport) {
    HttpTransport *previous = g_transport;
    g_transport = transport ? transport : &g_curlTransport;
    return previous;
}

bool IsFetchableUrl(const char *url) {
    return IsHttpUrl(url, false);
}

} // namespace Platform
} // namespace QV
