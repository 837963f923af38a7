// The framework's small LZ compressor, used by the protected text container for the leaderboard file.
// Fast and small rather than strong: one pass, a 256-slot hash of three bytes, a 1 KB window, matches of 3-66 bytes.
#pragma once

namespace QV {

// Framed form written by LZCompress and read by LZDecompress: bytes 0-2 filler, bytes 3-6 the uncompressed size
// (u32 little-endian), then the stream. A stream as long as the uncompressed size holds the input bytes unchanged.
constexpr unsigned kLZFrameHeader = 7;

// Compresses n bytes into a newly malloc'ed framed buffer (release with free) and stores its length in *outLength.
// Returns null and 0 for empty input or when memory runs out. The framed length is at most 7 + n.
unsigned char *LZCompress(const unsigned char *input, unsigned n, unsigned *outLength);

// Decompresses a framed buffer into a newly malloc'ed buffer of the stored uncompressed size (release with free) and
// stores the number of bytes produced in *outLength. Returns null and 0 for a buffer shorter than the frame header,
// for a stored size the stream could never produce, for a size of 0, or when memory runs out.
unsigned char *LZDecompress(const unsigned char *framed, unsigned length, unsigned *outLength);

// Compresses n bytes into `output`, which must hold n bytes, and returns the stream length. When compression does
// not pay the output is the input unchanged and the result is n; otherwise the result is below n.
unsigned LZCompressBlock(const unsigned char *input, unsigned char *output, unsigned n);

// Decodes a stream of `streamLength` bytes into `output`, which must hold `uncompressedSize` bytes, and returns the
// number of bytes produced. A damaged stream yields fewer or wrong bytes but never writes outside the output.
unsigned LZDecompressBlock(const unsigned char *input, unsigned char *output, unsigned streamLength,
                           unsigned uncompressedSize);

// The largest output a stream of `streamLength` bytes can produce (eight 66-byte matches per 17 stream bytes).
unsigned long long LZMaxDecodedSize(unsigned streamLength);

} // namespace QV
