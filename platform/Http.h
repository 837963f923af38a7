// A small blocking HTTP GET transport: open a request, read its body in pieces, close it. The web access of the
// online score service and the downloader run on it; tests install a transport of their own.
#pragma once

#include <cstdint>

namespace QV {
namespace Platform {

struct HttpOptions {
    const char *userAgent = nullptr;
    unsigned connectTimeoutMs = 4000;
    // No body byte for this long fails the transfer (a silent server cannot hold the frame for ever).
    unsigned receiveTimeoutMs = 4000;
    // The whole request, from connecting to the last body byte.
    unsigned totalTimeoutMs = 15000;
    // A body longer than this fails the read; 0 means no cap.
    uint64_t maxBodyBytes = 0;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends a GET request for url and waits until the status line and the headers of the final reply (after
    // redirects) have arrived. Only http and https are spoken, for the address and for every redirect. Returns a
    // handle for Read and Close, or null when the request could not be sent or no reply came.
    virtual void *Open(const char *url, const HttpOptions &options) = 0;
    // Copies up to size body bytes into buffer; got = 0 marks the end of the body. False when the transfer
    // failed (time-out, connection lost, body cap); the handle must still be closed.
    virtual bool Read(void *handle, void *buffer, unsigned size, unsigned &got) = 0;
    // The reply's HTTP status code (0 when none is known).
    virtual int GetStatus(void *handle) = 0;
    // Ends the request and frees the handle; null is ignored.
    virtual void Close(void *handle) = 0;
};

// The transport in use: the system's unless a test installed another.
HttpTransport &GetHttpTransport();
// Installs a transport and returns the previous one; null restores the system's transport.
HttpTransport *SetHttpTransport(HttpTransport *transport);

// True for an address the transport may fetch: "http://" or "https://" (any case) with something behind it and no
// control character or blank.
bool IsFetchableUrl(const char *url);

} // namespace Platform
} // namespace QV
