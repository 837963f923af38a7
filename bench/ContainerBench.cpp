// Throughput of the LZ compressor and decompressor and of the whole protected text container, over a
// layout-like text (repetitive, as the leaderboard file and layouts are) and over random bytes.
#include "foundation/LZCompress.h"
#include "foundation/ProtectedText.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

// Appends item lines ending in CRLF, with numbers that vary by index: for i = 1 the line has x 37,
// y 11 and picture btn_1.png. The text is then cut to exactly n bytes, possibly in the middle of a
// line.
std::string LayoutLikeText(size_t n) {
    std::string s;
    int i = 0;
    while (s.size() < n) {
        s += "<item name=\"button_" + std::to_string(i) + "\" x=\"" + std::to_string(i * 37 % 480) + "\" y=\"" +
             std::to_string(i * 11 % 320) + "\" picture=\"btn_" + std::to_string(i % 7) + ".png\"/>\r\n";
        ++i;
    }
    s.resize(n);
    return s;
}

// A fixed seed 1 makes every run compress the same bytes; each byte is the low 8 bits of one draw.
std::string RandomBytes(size_t n) {
    std::mt19937 gen(1);
    std::string s(n, '\0');
    for (char &c : s)
        c = char(gen() & 0xFF);
    return s;
}

// Kind 0 gives layout-like text; any other value gives random bytes.
std::string Input(int kind, size_t n) {
    return kind == 0 ? LayoutLikeText(n) : RandomBytes(n);
}

const unsigned char *Bytes(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.data());
}

void BM_LZCompress(benchmark::State &state) {
    std::string input = Input(int(state.range(0)), size_t(state.range(1)));
    unsigned char *out = static_cast<unsigned char *>(malloc(input.size()));
    // Keeps the last iteration's compressed length for the ratio counter after the loop.
    unsigned length = 0;
    for (auto _ : state) {
        length = QV::LZCompressBlock(Bytes(input), out, unsigned(input.size()));
        benchmark::DoNotOptimize(out);
    }
    free(out);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    // Compressed size over input size; repetitive text gives a value below 1.
    state.counters["ratio"] = double(length) / double(input.size());
}

void BM_LZDecompress(benchmark::State &state) {
    std::string input = Input(int(state.range(0)), size_t(state.range(1)));
    unsigned framedLength = 0;
    // The framed output starts with kLZFrameHeader header bytes. The loop decodes only the block
    // after them, so the framing is not part of the timing.
    unsigned char *framed = QV::LZCompress(Bytes(input), unsigned(input.size()), &framedLength);
    unsigned char *out = static_cast<unsigned char *>(malloc(input.size()));
    for (auto _ : state) {
        QV::LZDecompressBlock(framed + QV::kLZFrameHeader, out, framedLength - QV::kLZFrameHeader,
                              unsigned(input.size()));
        benchmark::DoNotOptimize(out);
    }
    free(out);
    free(framed);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_ContainerRoundTrip(benchmark::State &state) {
    // Set once before the loop, so every encode and decode below uses the same key.
    QV::SetProtectedTextKey("hollowmere/skimwing/container/key-0001");
    std::string input = LayoutLikeText(size_t(state.range(1)));
    bool compress = state.range(0) != 0;
    QV::StringDyn s;
    for (auto _ : state) {
        // Encoding and decoding both work on s in place, so each pass reloads the plain text and
        // starts from the same input.
        s.AssignBuffer(input.data(), input.size());
        QV::EncodeProtectedText(s, compress);
        QV::DecodeProtectedText(s);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

} // namespace

// Arguments: input kind (0 layout-like text, 1 random bytes), size in bytes.
BENCHMARK(BM_LZCompress)->Args({0, 64 << 10})->Args({0, 1 << 20})->Args({1, 1 << 20});
// The same argument sets as compression, so both directions can be compared on equal inputs.
BENCHMARK(BM_LZDecompress)->Args({0, 64 << 10})->Args({0, 1 << 20})->Args({1, 1 << 20});
// Arguments: compressed (0/1), size in bytes.
BENCHMARK(BM_ContainerRoundTrip)->Args({0, 64 << 10})->Args({1, 64 << 10});
