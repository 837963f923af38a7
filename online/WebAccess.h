// Blocking HTTP access for the online score service (`QV::WebAccess`) and a whole-URL fetch into memory
// (`QV::Download`, used by the ad package), both over the platform's HTTP transport.
#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace QV {

class WebAccess {
public:
    static constexpr const char *kUserAgent = "Daemon";
    static constexpr unsigned kTimeoutMs = 4000;
    static constexpr unsigned kTotalTimeoutMs = 15000;
    static constexpr unsigned kReadSize = 8192;
    static constexpr unsigned kFirstCapacity = 16384;
    static constexpr unsigned kMaxBodyBytes = 1024 * 1024;

    // The asynchronous mode is kept for the interface; this program never selects it.
    explicit WebAccess(bool asynchronous = false);
    ~WebAccess();
    WebAccess(const WebAccess &) = delete;
    WebAccess &operator=(const WebAccess &) = delete;

    // Closes a previous request and sends this one. True once the reply's status and headers have arrived; an
    // HTTP error status is a reply like any other.
    bool OpenUrl(const char *url);
    // Reads the whole body (at most kMaxBodyBytes). False without an open request or when a read fails.
    bool ReadAll();
    // The bytes read so far (empty when none).
    void GetBody(StringDyn &out) const;
    void Close();

    unsigned GetCapacity() const { return m_capacity; }
    unsigned GetLength() const { return m_length; }
    bool IsOpen() const { return m_request != nullptr; }

private:
    void *m_request = nullptr;
    uint8_t m_asynchronous;
    unsigned char *m_body = nullptr;
    unsigned m_capacity = 0;
    unsigned m_length = 0;
};

class Download {
public:
    static constexpr unsigned kMaxBytes = 16u * 1024 * 1024;

    // Fetches the URL (http or https only, redirects too) into memory. An HTTP error status is a failure.
    explicit Download(const char *url);
    ~Download();
    Download(const Download &) = delete;
    Download &operator=(const Download &) = delete;

    // 1 on success, -1 otherwise.
    int GetStatus() const { return m_name.GetLength() != 0 ? 1 : -1; }
    // What was fetched (the address); empty on failure.
    const StringDyn &GetName() const { return m_name; }
    const unsigned char *GetData() const { return m_data; }
    unsigned GetSize() const { return m_size; }

private:
    StringDyn m_name;
    unsigned char *m_data = nullptr; // new[], two NUL bytes behind the end
    unsigned m_size = 0;
};

// Takes the result out of a download: frees the caller's previous buffer (delete[]), and on success hands over a
// new[] copy of the bytes and their number. Returns the status; the download is deleted (and nulled) whenever the
// status is not 0.
int TakeDownload(Download *&download, unsigned char *&data, unsigned &size);

} // namespace QV
