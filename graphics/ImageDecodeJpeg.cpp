// JPEG decoding on libjpeg(-turbo) from a memory stream. The library's default error handler ends the process;
// ours jumps back to the decoding function, which holds only plain data between its setjmp and the library calls,
// and turns the error into a failure result.
#include "graphics/ImageDecode.h"
#include "graphics/ImageDecodeJob.h"
#include "graphics/ImageScaler.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include <jerror.h>

int jpeg_decoder_memory_stream::read(unsigned char *buffer, int maximum, bool &end) {
    if (!data)
        return -1;
    const uint32_t remaining = position < size ? size - position : 0u;
    const uint32_t wanted = maximum > 0 ? uint32_t(maximum) : 0u;
    if (remaining == 0) {
        end = true;
        return 0;
    }
    const uint32_t count = wanted < remaining ? wanted : remaining;
    if (wanted > remaining)
        end = true;
    std::memcpy(buffer, data + position, count);
    position += count;
    return int(count);
}

namespace QV {

namespace {

struct JpegErrorManager {
    jpeg_error_mgr base; // first, so the library's pointer to it is a pointer to the whole manager
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
    JpegErrorManager *manager = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

// Warnings (level -1) report corrupt or missing data that the library recovers from (stray bytes before a
// marker, data that ends early and is filled with grey): the image still loads. Only errors fail. Trace messages
// (levels 0 and up) are dropped as well.
void JpegEmitMessage(j_common_ptr, int) {}

void JpegOutputMessage(j_common_ptr) {}

// The decoder calls this before each step of reading the data, so a scan beyond the limit ends the image as soon as
// its header has been read.
void JpegLimitScans(j_common_ptr cinfo) {
    const j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > MaxJpegScansFor(uint64_t(decompress->image_width) * decompress->image_height))
        JpegErrorExit(cinfo);
}

// The decoder's data source: the memory stream's bytes, handed over whole on the first fill (the library's entropy
// decoder takes its fast path only while its buffer holds a few kilobytes ahead), then the end marker below.
struct JpegStreamSource {
    jpeg_source_mgr base; // first, so the library's pointer to it is a pointer to the whole source
    jpeg_decoder_memory_stream *stream;
    JOCTET buffer[2];
};

void JpegInitSource(j_decompress_ptr) {}

boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
    JpegStreamSource *source = reinterpret_cast<JpegStreamSource *>(cinfo->src);
    jpeg_decoder_memory_stream &stream = *source->stream;
    if (stream.data && stream.position < stream.size) {
        source->base.next_input_byte = stream.data + stream.position;
        source->base.bytes_in_buffer = size_t(stream.size - stream.position);
        stream.position = stream.size;
        return TRUE;
    }
    // The data ended before the image did: warn and end the image with an end-of-image marker, as the library
    // itself does, so the rest of it decodes as grey.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = sizeof(source->buffer);
    return TRUE;
}

void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr *source = cinfo->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        JpegFillInputBuffer(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void JpegTermSource(j_decompress_ptr) {}

// Everything that must survive a jump back to the setjmp lives here, in memory the jump does not touch.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    jpeg_progress_mgr progress;
    jpeg_decoder_memory_stream stream;
    JpegStreamSource source;
    unsigned char *block; // the RGBA result, malloc'd (a whole decode) or one RGBA row (a reduced one)
    unsigned width;
    unsigned height;
    // A header read stops after the header; a reduced decode gives its rows to the reducer.
    bool headerOnly;
    const ImageReduction *reduction;
    ImageRowReducer *reducer;
};

// 0 on success with job.block filled; -1 on failure. The caller frees block in both cases.
int DecodeJpegInto(JpegJob &job, const unsigned char *data, size_t size) {
    jpeg_decompress_struct &cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.error.base);
    job.error.base.error_exit = JpegErrorExit;
    job.error.base.emit_message = JpegEmitMessage;
    job.error.base.output_message = JpegOutputMessage;
    if (setjmp(job.error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    job.progress.progress_monitor = JpegLimitScans;
    cinfo.progress = &job.progress;
    job.stream.data = data;
    job.stream.size = uint32_t(size);
    job.stream.position = 0;
    job.source.stream = &job.stream;
    job.source.base.init_source = JpegInitSource;
    job.source.base.fill_input_buffer = JpegFillInputBuffer;
    job.source.base.skip_input_data = JpegSkipInputData;
    job.source.base.resync_to_restart = jpeg_resync_to_restart;
    job.source.base.term_source = JpegTermSource;
    job.source.base.next_input_byte = nullptr;
    job.source.base.bytes_in_buffer = 0;
    cinfo.src = &job.source.base;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    // Grey-scale (1) and CMYK (4) images are refused; three components decode as RGB.
    if (cinfo.num_components != 3)
        JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    const unsigned pictureWidth = cinfo.image_width;
    const unsigned pictureHeight = cinfo.image_height;
    if (job.headerOnly) {
        jpeg_destroy_decompress(&cinfo);
        job.width = pictureWidth;
        job.height = pictureHeight;
        return 0;
    }
    // The size is refused here, before a progressive image's scans are read into a buffer of its whole size.
    ImageHeader header;
    header.width = pictureWidth;
    header.height = pictureHeight;
    const bool sizeOk =
        job.reduction ? IsWithinSourceCaps(FileType_Jpeg, header) : IsDecodableImageSize(pictureWidth, pictureHeight);
    if (!sizeOk)
        JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    const unsigned scale = job.reduction ? JpegReducedScale(pictureWidth, pictureHeight, *job.reduction) : 1u;
    cinfo.scale_num = 1;
    cinfo.scale_denom = scale;
    // The library writes RGBA with an opaque alpha itself: no copy of each pixel after it.
    cinfo.out_color_space = JCS_EXT_RGBA;
    if (!jpeg_start_decompress(&cinfo))
        JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    if (cinfo.output_components != 4 || cinfo.output_width != (pictureWidth + scale - 1u) / scale ||
        cinfo.output_height != (pictureHeight + scale - 1u) / scale)
        JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));

    const unsigned width = cinfo.output_width;
    const unsigned height = cinfo.output_height;
    if (job.reducer && !job.reducer->Begin(*job.reduction, pictureWidth, pictureHeight, scale, width, height))
        JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    const uint64_t blockRows = job.reducer ? 1u : height;
    // The library writes a row that starts on a 16- or 32-byte boundary with stores that pass the cache by, which
    // suits a whole picture, but the reducer reads each row straight after: so its row starts one pixel past one,
    // where the library's stores keep it in the cache (reading it back from memory doubled the reducer's time).
    const size_t rowOffset = job.reducer ? 4u : 0u;
    job.block = static_cast<unsigned char *>(AllocatePixelBlock(size_t(uint64_t(width) * blockRows * 4u) + rowOffset));
    if (!job.block)
        JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));

    for (unsigned y = 0; y < height; ++y) {
        JSAMPROW rows[1] = {job.block + (job.reducer ? rowOffset : size_t(y) * width * 4u)};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            JpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
        if (job.reducer)
            job.reducer->AddRow(rows[0]);
    }
    // Every row is decoded: what follows the image in the file is not read, so it cannot fail the image.
    jpeg_destroy_decompress(&cinfo);
    job.width = width;
    job.height = height;
    return 0;
}

} // namespace

unsigned JpegReducedScale(unsigned width, unsigned height, const ImageReduction &r) {
    const uint32_t coveredWidth = CoveredSide(width, r.factor, r.paddedWidth, r.width);
    const uint32_t coveredHeight = CoveredSide(height, r.factor, r.paddedHeight, r.height);
    for (unsigned scale = 8; scale > 1; scale /= 2)
        if ((width + scale - 1u) / scale >= coveredWidth && (height + scale - 1u) / scale >= coveredHeight)
            return scale;
    return 1;
}

int DecodeJPEG(std_vector<unsigned char> &pixels, unsigned &width, unsigned &height, const unsigned char *data,
               size_t size) {
    pixels.Clear();
    // The stream counts its bytes in 32 bits.
    if (!data || size == 0 || size > 0xFFFFFFFFu)
        return -1;
    return DecodeInHeapJob(pixels, width, height, -1, static_cast<unsigned char * JpegJob::*>(nullptr),
                           [&](JpegJob &job) { return DecodeJpegInto(job, data, size); });
}

int ReadJpegHeader(const unsigned char *data, size_t size, ImageHeader &header) {
    if (!data || size == 0 || size > 0xFFFFFFFFu)
        return -1;
    JpegJob *job = static_cast<JpegJob *>(std::calloc(1, sizeof(JpegJob)));
    if (!job)
        return -1;
    job->headerOnly = true;
    const int result = DecodeJpegInto(*job, data, size);
    if (result == 0) {
        header = ImageHeader();
        header.width = job->width;
        header.height = job->height;
    }
    std::free(job);
    return result;
}

int DecodeJPEGReduced(std_vector<unsigned char> &pixels, const ImageReduction &reduction, const unsigned char *data,
                      size_t size) {
    pixels.Clear();
    if (!data || size == 0 || size > 0xFFFFFFFFu)
        return -1;
    // The reducer lives here, outside the frame the library's errors jump back to.
    ImageRowReducer reducer;
    JpegJob *job = static_cast<JpegJob *>(std::calloc(1, sizeof(JpegJob)));
    if (!job)
        return -1;
    job->reduction = &reduction;
    job->reducer = &reducer;
    int result = DecodeJpegInto(*job, data, size);
    std::free(job->block);
    std::free(job);
    if (result == 0 && !reducer.TakeBlock(pixels))
        result = -1;
    if (result != 0)
        pixels.Clear();
    return result;
}

} // namespace QV
