// Runs the protected text container's decoder and the LZ decompressor over arbitrary bytes, and checks that
// encoding any bytes decodes back to them. The first byte chooses the operation; the rest is the data.
#include "foundation/LZCompress.h"
#include "foundation/ProtectedText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > 1u << 20)
        return 0;
    QV::SetProtectedTextKey("fuzz/key");
    const uint8_t *bytes = data + 1;
    unsigned n = unsigned(size - 1);
    switch (data[0] & 3) {
    case 0: {
        QV::StringDyn s;
        s.AssignBuffer(reinterpret_cast<const char *>(bytes), n);
        QV::DecodeProtectedText(s);
        break;
    }
    case 1: {
        unsigned produced = 0;
        unsigned char *out = QV::LZDecompress(bytes, n, &produced);
        free(out);
        break;
    }
    default: {
        bool compress = (data[0] & 3) == 2;
        QV::StringDyn s;
        s.AssignBuffer(reinterpret_cast<const char *>(bytes), n);
        if (!QV::EncodeProtectedText(s, compress))
            abort();
        if (memchr(s.c_str(), 0, s.GetLength()) != nullptr)
            abort();
        if (!QV::DecodeProtectedText(s) || s.GetLength() != n || memcmp(s.c_str(), bytes, n) != 0)
            abort();
        break;
    }
    }
    return 0;
}
