// PNG decoding on libpng's progressive reader, behind a setjmp that guards only plain data: the file goes in piece by
// piece and the rows come out one by one, so the reading stops with the picture's last row.
#include "graphics/ImageDecode.h"
#include "graphics/ImageDecodeJob.h"
#include "graphics/ImageScaler.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The first chunk of every PNG is IHDR, right after the 8-byte signature: length, type, width, height, then bit
// depth, colour type, compression, filter and interlace method bytes.
constexpr size_t kIhdrBitDepthOffset = 24;
constexpr size_t kIhdrInterlaceOffset = 28;

void PngSilentWarning(png_structp, png_const_charp) {}

// Everything that must survive a jump back to the setjmp lives here.
struct PngFullJob {
    png_structp png;
    png_infop info;
    unsigned char *block; // the RGBA result, malloc'd (none for a reduced decode of a picture that is not interlaced)
    unsigned width;
    unsigned height;
    bool interlaced;
    // For an interlaced picture: the last of its passes that holds pixels, and that pass's rows.
    int lastPass;
    png_uint_32 lastPassRows;
    bool complete; // the picture's last row has come
    // A reduced decode gives its rows to the reducer.
    const QV::ImageReduction *reduction;
    QV::ImageRowReducer *reducer;
};

void PngErrorExit(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Once the header has been read: the size check, the conversions and the blocks the rows go to.
void PngOnInfo(png_structp png, png_infop info) {
    PngFullJob &job = *static_cast<PngFullJob *>(png_get_progressive_ptr(png));
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    job.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    QV::ImageHeader header;
    header.width = width;
    header.height = height;
    header.interlaced = job.interlaced;
    header.sixteenBit = png_get_bit_depth(png, info) == 16;
    if (job.reducer ? !QV::IsWithinSourceCaps(QV::FileType_Png, header) : !QV::IsDecodableImageSize(width, height))
        png_error(png, "size");

    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    const png_byte colourType = png_get_color_type(png, info);
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Samples end up sRGB-encoded: a file without gAMA counts as sRGB, a file with another gamma is converted.
    // (The file gamma given here replaces the file's own, so the gAMA chunk's value is passed on.)
    png_fixed_point fileGamma = 45455; // 1/2.2, the sRGB curve's gamma
    if (png_get_valid(png, info, PNG_INFO_gAMA))
        png_get_gAMA_fixed(png, info, &fileGamma);
    png_set_gamma_fixed(png, PNG_DEFAULT_sRGB, fileGamma);
    // Interlaced rows come pass by pass with their own pixels alone (no interlace handling: the library would widen
    // each to the whole row, and merge it, for every pass), and go to their places here.
    if (job.interlaced) {
        job.lastPass = -1;
        for (int pass = 0; pass < 7; ++pass)
            if (PNG_PASS_ROWS(height, pass) != 0 && PNG_PASS_COLS(width, pass) != 0) {
                job.lastPass = pass;
                job.lastPassRows = PNG_PASS_ROWS(height, pass);
            }
    }
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4u)
        png_error(png, "layout");

    job.width = width;
    job.height = height;
    if (job.reducer && !job.reducer->Begin(*job.reduction, width, height, 1, width, height))
        png_error(png, "reduction");
    // A reduced picture that is not interlaced goes to the reducer row by row, straight from the library's row.
    if (job.reducer && !job.interlaced)
        return;
    job.block = static_cast<unsigned char *>(QV::AllocatePixelBlock(size_t(uint64_t(width) * height * 4u)));
    if (!job.block)
        png_error(png, "memory");
}

// Each converted row as it comes (for an interlaced picture: each row of each pass, a pass's row merged into the
// picture's). The picture is complete with the last row of the last pass.
void PngOnRow(png_structp png, png_bytep row, png_uint_32 rowNumber, int pass) {
    PngFullJob &job = *static_cast<PngFullJob *>(png_get_progressive_ptr(png));
    if (job.complete || rowNumber >= job.height)
        return;
    if (job.interlaced) {
        if (pass < 0 || pass > 6)
            return;
        const png_uint_32 y = PNG_ROW_FROM_PASS_ROW(rowNumber, pass);
        if (row && y < job.height) {
            unsigned char *line = job.block + size_t(y) * job.width * 4u;
            const png_uint_32 columns = PNG_PASS_COLS(job.width, pass);
            const png_uint_32 first = PNG_PASS_START_COL(pass);
            const png_uint_32 step = png_uint_32(1) << PNG_PASS_COL_SHIFT(pass);
            if (step == 1)
                std::memcpy(line, row, size_t(columns) * 4u);
            else
                for (png_uint_32 i = 0, x = first; i < columns; ++i, x += step)
                    std::memcpy(line + size_t(x) * 4u, row + size_t(i) * 4u, 4u);
        }
        job.complete = pass == job.lastPass && rowNumber + 1u == job.lastPassRows;
        if (job.complete && job.reducer)
            for (png_uint_32 r = 0; r < job.height; ++r)
                job.reducer->AddRow(job.block + size_t(r) * job.width * 4u);
        return;
    }
    if (!row)
        return;
    // The library has kept its own copy of the row for the next row's filter, so the reducer may premultiply it in
    // place.
    if (job.reducer)
        job.reducer->AddRow(row);
    else
        std::memcpy(job.block + size_t(rowNumber) * job.width * 4u, row, size_t(job.width) * 4u);
    job.complete = rowNumber + 1u == job.height;
}

// The file goes to the library in pieces that each lie within one part of one chunk (its length and type, its data or
// its CRC), of at most kPieceBytes. chunkStart is the start of the chunk that holds position (behind the signature:
// the first chunk); a chunk's end is its start, 12 bytes and its length.
constexpr size_t kPieceBytes = size_t(64) << 10;
uint64_t ChunkEnd(const unsigned char *data, size_t size, size_t chunkStart) {
    if (chunkStart + 8u > size)
        return size;
    const uint64_t length = (uint64_t(data[chunkStart]) << 24) | (uint64_t(data[chunkStart + 1]) << 16) |
                            (uint64_t(data[chunkStart + 2]) << 8) | uint64_t(data[chunkStart + 3]);
    return chunkStart + 12u + length;
}
size_t NextPieceEnd(const unsigned char *data, size_t size, size_t position, size_t &chunkStart) {
    const size_t end = size - position > kPieceBytes ? position + kPieceBytes : size;
    while (chunkStart + 8u <= size) {
        const uint64_t chunkEnd = ChunkEnd(data, size, chunkStart);
        if (chunkEnd <= position) {
            chunkStart = size_t(chunkEnd); // the next chunk
            continue;
        }
        for (uint64_t bound : {uint64_t(chunkStart) + 8u, chunkEnd - 4u, chunkEnd})
            if (bound > position)
                return bound < end ? size_t(bound) : end;
    }
    return end; // no further chunk to bound the piece
}

// Decodes through the progressive reader into job.block (or the reducer) as 8-bit sRGB RGBA: palettes and low bit
// depths expanded, tRNS to alpha, grey to RGB, 16-bit samples scaled to the nearest 8-bit value, an opaque alpha
// added, and the Adam7 passes merged. The file is handed over piece by piece, and no more once the chunk that
// completes the last row has been read: compressed data past that row are never inflated, and whatever follows (a
// missing, cut or damaged end chunk) is never read. 0 on success; a PngError otherwise. The caller frees block in
// both cases.
int DecodeFull(PngFullJob &job, const unsigned char *data, size_t size) {
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorExit, PngSilentWarning);
    if (!job.png)
        return PngError_OutOfMemory;
    job.info = png_create_info_struct(job.png);
    if (!job.info) {
        png_destroy_read_struct(&job.png, nullptr, nullptr);
        return PngError_OutOfMemory;
    }
    if (setjmp(png_jmpbuf(job.png))) {
        png_destroy_read_struct(&job.png, &job.info, nullptr);
        return PngError_BadData;
    }
    png_set_progressive_read_fn(job.png, &job, PngOnInfo, PngOnRow, nullptr);
    size_t position = 0;
    size_t chunkStart = 8;
    while (!job.complete && position < size) {
        const size_t end = NextPieceEnd(data, size, position, chunkStart);
        png_process_data(job.png, job.info, const_cast<png_bytep>(data + position), end - position);
        position = end;
    }
    // The chunk the last row came in is read to its CRC, so that damage inside it is still found (the library no
    // longer inflates its data); a file that ends inside it is damaged. Nothing after it is read.
    const uint64_t lastChunkEnd = ChunkEnd(data, size, chunkStart);
    if (job.complete && lastChunkEnd > size)
        png_error(job.png, "cut");
    if (job.complete && position < lastChunkEnd)
        png_process_data(job.png, job.info, const_cast<png_bytep>(data + position), size_t(lastChunkEnd) - position);
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    return job.complete ? 0 : PngError_BadData;
}

// Decodes into the reduction; the reducer lives here, outside the frame the library's errors jump back to.
int DecodeReduced(std_vector<unsigned char> &pixels, const QV::ImageReduction &reduction, const unsigned char *data,
                  size_t size) {
    QV::ImageRowReducer reducer;
    PngFullJob *job = static_cast<PngFullJob *>(std::calloc(1, sizeof(PngFullJob)));
    if (!job)
        return PngError_OutOfMemory;
    job->reduction = &reduction;
    job->reducer = &reducer;
    int result = DecodeFull(*job, data, size);
    std::free(job->block);
    std::free(job);
    if (result == 0 && !reducer.TakeBlock(pixels))
        result = PngError_OutOfMemory;
    return result;
}

} // namespace

int decodePNG(std_vector<unsigned char> &pixels, unsigned &width, unsigned &height, const unsigned char *data,
              size_t size) {
    pixels.Clear();
    if (!data || size == 0)
        return PngError_NoData;
    QV::ImageHeader header;
    if (ReadPngHeader(data, size, header) != 0)
        return PngError_BadHeader;
    if (!QV::IsDecodableImageSize(header.width, header.height))
        return PngError_TooLarge;
    return QV::DecodeInHeapJob(pixels, width, height, PngError_OutOfMemory,
                               static_cast<unsigned char * PngFullJob::*>(nullptr),
                               [&](PngFullJob &job) { return DecodeFull(job, data, size); });
}

int ReadPngHeader(const unsigned char *data, size_t size, QV::ImageHeader &header) {
    if (!data || size == 0)
        return PngError_NoData;
    // The signature, then IHDR: its length (13) and type, width, height, bit depth, colour type, compression,
    // filter and interlace method.
    static const unsigned char kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (size <= kIhdrInterlaceOffset || png_sig_cmp(data, 0, 8) != 0 || std::memcmp(data + 8, kIhdr, 8) != 0)
        return PngError_BadHeader;
    auto read32 = [&](size_t at) {
        return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) |
               uint32_t(data[at + 3]);
    };
    header = QV::ImageHeader();
    header.width = read32(16);
    header.height = read32(20);
    header.interlaced = data[kIhdrInterlaceOffset] != PNG_INTERLACE_NONE;
    header.sixteenBit = data[kIhdrBitDepthOffset] == 16;
    return 0;
}

int decodePNGReduced(std_vector<unsigned char> &pixels, const QV::ImageReduction &reduction, const unsigned char *data,
                     size_t size) {
    pixels.Clear();
    if (!data || size == 0)
        return PngError_NoData;
    QV::ImageHeader header;
    if (ReadPngHeader(data, size, header) != 0)
        return PngError_BadHeader;
    if (!QV::IsWithinSourceCaps(QV::FileType_Png, header))
        return PngError_TooLarge;
    const int result = DecodeReduced(pixels, reduction, data, size);
    if (result != 0)
        pixels.Clear();
    return result;
}
