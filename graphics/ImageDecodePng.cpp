// PNG decoding on libpng. Most files go through the simplified reader, which handles its own error recovery
// inside the library: failures come back as return values, so nothing jumps through our frames. Interlaced
// 16-bit files, which that reader gets wrong, go through the full reader behind a setjmp that guards only plain
// data.
#include "graphics/ImageDecode.h"
#include "graphics/ImageDecodeJob.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace {

// The first chunk of every PNG is IHDR, right after the 8-byte signature: length, type, width, height, then bit
// depth, colour type, compression, filter and interlace method bytes.
constexpr size_t kIhdrInterlaceOffset = 28;

struct PngMemoryReader {
    const unsigned char *data;
    size_t size;
    size_t position;
};

void PngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    PngMemoryReader *reader = static_cast<PngMemoryReader *>(png_get_io_ptr(png));
    if (length > reader->size - reader->position)
        png_error(png, "read past the end of the data");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

void PngSilentWarning(png_structp, png_const_charp) {}

// Everything that must survive a jump back to the setjmp lives here.
struct PngFullJob {
    png_structp png;
    png_infop info;
    PngMemoryReader reader;
    unsigned char *block; // the RGBA result, malloc'd; for a reduced decode one row (or the whole interlaced image)
    png_bytep *rows;      // one pointer per row into block, malloc'd
    unsigned width;
    unsigned height;
    // A reduced decode gives its rows to the reducer.
    const QV::ImageReduction *reduction;
    QV::ImageRowReducer *reducer;
};

void PngErrorExit(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Decodes through the full reader into job.block as 8-bit sRGB RGBA: palettes and low bit depths expanded, tRNS
// to alpha, grey to RGB, 16-bit samples scaled to the nearest 8-bit value, an opaque alpha added, and the Adam7
// passes merged. 0 on success; a PngError otherwise. The caller frees block and rows in both cases.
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
    job.reader.data = data;
    job.reader.size = size;
    job.reader.position = 0;
    png_set_read_fn(job.png, &job.reader, PngReadFromMemory);
    png_read_info(job.png, job.info);
    const png_uint_32 width = png_get_image_width(job.png, job.info);
    const png_uint_32 height = png_get_image_height(job.png, job.info);
    const bool interlaced = png_get_interlace_type(job.png, job.info) != PNG_INTERLACE_NONE;
    const bool sizeOk = job.reducer ? width <= QV::MaxDecodedImageSide && height <= QV::MaxDecodedImageSide &&
                                          uint64_t(width) * height <= QV::MaxSourcePixels &&
                                          (!interlaced || uint64_t(width) * height * 4u <= QV::MaxInterlacedPngBytes)
                                    : QV::IsDecodableImageSize(width, height);
    if (!sizeOk)
        png_error(job.png, "size");

    png_set_expand(job.png);
    png_set_scale_16(job.png);
    png_set_gray_to_rgb(job.png);
    const png_byte colourType = png_get_color_type(job.png, job.info);
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(job.png, job.info, PNG_INFO_tRNS))
        png_set_add_alpha(job.png, 0xFF, PNG_FILLER_AFTER);
    // Samples end up sRGB-encoded, as the simplified reader delivers them: a file without gAMA counts as sRGB, a
    // file with another gamma is converted.
    // (The file gamma given here replaces the file's own, so the gAMA chunk's value is passed on.)
    png_fixed_point fileGamma = 45455; // 1/2.2, the sRGB curve's gamma
    if (png_get_valid(job.png, job.info, PNG_INFO_gAMA))
        png_get_gAMA_fixed(job.png, job.info, &fileGamma);
    png_set_gamma_fixed(job.png, PNG_DEFAULT_sRGB, fileGamma);
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    if (png_get_rowbytes(job.png, job.info) != size_t(width) * 4u)
        png_error(job.png, "layout");

    if (job.reducer && !job.reducer->Begin(*job.reduction, width, height, 1, width, height))
        png_error(job.png, "reduction");
    if (job.reducer && !interlaced) {
        // Row by row: only one row of the picture is ever held.
        job.block = static_cast<unsigned char *>(std::malloc(size_t(width) * 4u));
        if (!job.block)
            png_error(job.png, "memory");
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(job.png, job.block, nullptr);
            job.reducer->AddRow(job.block);
        }
        png_read_end(job.png, nullptr);
        png_destroy_read_struct(&job.png, &job.info, nullptr);
        return 0;
    }
    job.block = static_cast<unsigned char *>(std::malloc(size_t(uint64_t(width) * height * 4u)));
    job.rows = static_cast<png_bytep *>(std::malloc(sizeof(png_bytep) * height));
    if (!job.block || !job.rows)
        png_error(job.png, "memory");
    for (png_uint_32 y = 0; y < height; ++y)
        job.rows[y] = job.block + size_t(y) * width * 4u;
    png_read_image(job.png, job.rows);
    png_read_end(job.png, nullptr);
    if (job.reducer)
        for (png_uint_32 y = 0; y < height; ++y)
            job.reducer->AddRow(job.rows[y]);
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    job.width = width;
    job.height = height;
    return 0;
}

// Decodes through the full reader into the reduction; the reducer lives here, outside the frame the library's
// errors jump back to.
int DecodeReduced(std_vector<unsigned char> &pixels, const QV::ImageReduction &reduction, const unsigned char *data,
                  size_t size) {
    QV::ImageRowReducer reducer;
    PngFullJob *job = static_cast<PngFullJob *>(std::calloc(1, sizeof(PngFullJob)));
    if (!job)
        return PngError_OutOfMemory;
    job->reduction = &reduction;
    job->reducer = &reducer;
    int result = DecodeFull(*job, data, size);
    std::free(job->rows);
    std::free(job->block);
    std::free(job);
    if (result == 0 && !reducer.TakeBlock(pixels))
        result = PngError_OutOfMemory;
    return result;
}

int DecodeWithFullReader(std_vector<unsigned char> &pixels, unsigned &width, unsigned &height,
                         const unsigned char *data, size_t size) {
    return QV::DecodeInHeapJob(pixels, width, height, PngError_OutOfMemory, &PngFullJob::rows,
                               [&](PngFullJob &job) { return DecodeFull(job, data, size); });
}

} // namespace

int decodePNG(std_vector<unsigned char> &pixels, unsigned &width, unsigned &height, const unsigned char *data,
              size_t size) {
    pixels.Clear();
    if (!data || size == 0)
        return PngError_NoData;

    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return PngError_BadHeader; // the library has already released its state

    if (!QV::IsDecodableImageSize(image.width, image.height)) {
        png_image_free(&image);
        return PngError_TooLarge;
    }

    // A 16-bit file (the linear flag) that is interlaced: the simplified reader mixes up its passes.
    const bool sixteenBit = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    if (sixteenBit && size > kIhdrInterlaceOffset && data[kIhdrInterlaceOffset] != PNG_INTERLACE_NONE) {
        png_image_free(&image);
        return DecodeWithFullReader(pixels, width, height, data, size);
    }

    // 8-bit sRGB RGBA: libpng converts palettes, grey, 16-bit channels and tRNS, and does not premultiply.
    // Without a gAMA or sRGB chunk libpng would take 16-bit samples as linear light and brighten them; they are
    // sRGB like every other file's.
    image.format = PNG_FORMAT_RGBA;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    const uint64_t bytes = uint64_t(image.width) * image.height * 4u;
    if (!pixels.Resize(unsigned(bytes))) {
        pixels.Clear();
        png_image_free(&image);
        return PngError_OutOfMemory;
    }
    if (!png_image_finish_read(&image, nullptr, pixels.Data(), 0, nullptr)) {
        // finish_read releases the library's state on failure as well.
        pixels.FreeData();
        pixels.Clear();
        return PngError_BadData;
    }
    width = image.width;
    height = image.height;
    return 0;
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
    if (header.width > QV::MaxDecodedImageSide || header.height > QV::MaxDecodedImageSide ||
        uint64_t(header.width) * header.height > QV::MaxSourcePixels ||
        (header.interlaced && uint64_t(header.width) * header.height * 4u > QV::MaxInterlacedPngBytes))
        return PngError_TooLarge;
    const int result = DecodeReduced(pixels, reduction, data, size);
    if (result != 0)
        pixels.Clear();
    return result;
}
