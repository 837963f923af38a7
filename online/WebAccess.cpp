// Web access and downloads over the platform's HTTP transport.

#include "online/WebAccess.h"

#include "platform/Http.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace QV {

namespace {

// Both fetchers share the timeouts and user agent; only the body cap differs: 1 MiB for WebAccess
// and 16 MiB for Download.
Platform::HttpOptions MakeOptions(uint64_t maxBody) {
    Platform::HttpOptions o;
    o.userAgent = WebAccess::kUserAgent;
    o.connectTimeoutMs = WebAccess::kTimeoutMs;
    o.receiveTimeoutMs = WebAccess::kTimeoutMs;
    o.totalTimeoutMs = WebAccess::kTotalTimeoutMs;
    o.maxBodyBytes = maxBody;
    return o;
}

} // namespace

// ---- WebAccess

WebAccess::WebAccess(bool asynchronous) : m_asynchronous(asynchronous ? 1 : 0) {}

WebAccess::~WebAccess() {
    Close();
}

bool WebAccess::OpenUrl(const char *url) {
    // Dropping the previous request and body first means each ReadAll starts from length 0.
    Close();
    if (!url || !*url)
        return false;
    m_request = Platform::GetHttpTransport().Open(url, MakeOptions(kMaxBodyBytes));
    return m_request != nullptr;
}

bool WebAccess::ReadAll() {
    if (!m_request || m_asynchronous)
        return false;
    Platform::HttpTransport &transport = Platform::GetHttpTransport();
    for (;;) {
        // The buffer grows by kReadSize once less than a full read is free. With capacity 16384
        // and length 8192, 8192 + 8192 >= 16384, so it grows to 24576.
        if (m_length + kReadSize >= m_capacity) {
            unsigned grown = m_capacity == 0 ? kFirstCapacity : m_capacity + kReadSize;
            // The body cap keeps a hostile reply from growing the buffer without end.
            if (grown > kMaxBodyBytes + kFirstCapacity)
                return false;
            unsigned char *block = static_cast<unsigned char *>(realloc(m_body, grown));
            if (!block)
                return false;
            m_body = block;
            m_capacity = grown;
        }
        unsigned got = 0;
        if (!transport.Read(m_request, m_body + m_length, kReadSize, got))
            return false;
        if (got == 0)
            return true;
        // A count above what was asked would move m_length past the buffer, so it fails the read.
        if (got > kReadSize)
            return false;
        m_length += got;
    }
}

void WebAccess::GetBody(StringDyn &out) const {
    if (m_length == 0) {
        out.Clear();
        return;
    }
    // It copies exactly m_length bytes and needs no NUL terminator.
    out.AssignBuffer(reinterpret_cast<const char *>(m_body), m_length);
}

void WebAccess::Close() {
    if (m_request) {
        Platform::GetHttpTransport().Close(m_request);
        m_request = nullptr;
    }
    // The body is freed even without a request, so the reader's result is gone after Close.
    free(m_body);
    m_body = nullptr;
    m_capacity = 0;
    m_length = 0;
}

// ---- Download

Download::Download(const char *url) {
    Platform::HttpTransport &transport = Platform::GetHttpTransport();
    // A null or empty url leaves m_name empty, which GetStatus reports as -1.
    void *request = url && *url ? transport.Open(url, MakeOptions(kMaxBytes)) : nullptr;
    if (!request)
        return;
    int status = transport.GetStatus(request);
    // Status 0 (unknown) passes as a success.
    bool ok = status < 400; // an error page is not the file
    unsigned capacity = 0;
    unsigned char *data = nullptr;
    while (ok) {
        // The extra 2 keeps room for the two NUL bytes written behind the data. Capacities double
        // from 16384, so 16 MiB is the largest allowed and 32 MiB fails.
        if (m_size + WebAccess::kReadSize + 2 > capacity) {
            unsigned grown = capacity == 0 ? WebAccess::kFirstCapacity : capacity * 2;
            if (grown > kMaxBytes + WebAccess::kFirstCapacity) {
                ok = false;
                break;
            }
            unsigned char *block = new (std::nothrow) unsigned char[grown];
            if (!block) {
                ok = false;
                break;
            }
            if (m_size)
                memcpy(block, data, m_size);
            delete[] data;
            data = block;
            capacity = grown;
        }
        unsigned got = 0;
        if (!transport.Read(request, data + m_size, WebAccess::kReadSize, got) || got > WebAccess::kReadSize) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        m_size += got;
    }
    // The request is closed on every path once it was opened, whether the read succeeded or not.
    transport.Close(request);
    if (!ok || !data) {
        delete[] data;
        m_size = 0;
        return;
    }
    // An empty body still has a buffer from the first pass, so it succeeds with size 0.
    data[m_size] = 0;
    data[m_size + 1] = 0;
    m_data = data;
    // Setting m_name last makes it the success flag that GetStatus tests.
    m_name.Assign(url);
}

Download::~Download() {
    delete[] m_data;
}

int TakeDownload(Download *&download, unsigned char *&data, unsigned &size) {
    // The caller's old buffer is freed even when nothing new is handed over.
    delete[] data;
    data = nullptr;
    size = 0;
    if (!download)
        return -1;
    int status = download->GetStatus();
    if (status == 1 && download->GetSize() != 0) {
        unsigned char *copy = new (std::nothrow) unsigned char[download->GetSize() + 2];
        if (copy) {
            // It copies size + 2 bytes so the copy keeps the two NULs.
            memcpy(copy, download->GetData(), download->GetSize() + 2);
            data = copy;
            size = download->GetSize();
        } else {
            status = -1;
        }
    }
    if (status != 0) {
        delete download;
        download = nullptr;
    }
    return status;
}

} // namespace QV
