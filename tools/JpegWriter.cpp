// Encoding through libjpeg into memory. libjpeg's default error handler ends the process; an error here would be a
// fault in the caller's arguments, which a jump back turns into an empty result instead.
#include "tools/JpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace QV {
namespace JpegWriter {

namespace {

struct ErrorManager {
    jpeg_error_mgr base; // first, so the library's pointer to it is a pointer to the whole manager
    std::jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

// Everything the jump must not lose lives here, outside the frame that calls setjmp.
struct Job {
    jpeg_compress_struct cinfo;
    ErrorManager error;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
};

bool Run(Job &job, unsigned width, unsigned height, const unsigned char *pixels, int components,
         const Options &options) {
    jpeg_compress_struct &cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.error.base);
    job.error.base.error_exit = ErrorExit;
    if (setjmp(job.error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job.buffer, &job.size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.fullChroma)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = options.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(width) * unsigned(components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char *>(pixels) + size_t(cinfo.next_scanline) * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::vector<unsigned char> Encode(unsigned width, unsigned height, const unsigned char *pixels, int components,
                                  const Options &options) {
    if (!pixels || width == 0 || height == 0 || (components != 1 && components != 3))
        return {};
    Job *job = new Job();
    std::vector<unsigned char> out;
    if (Run(*job, width, height, pixels, components, options))
        out.assign(job->buffer, job->buffer + job->size);
    std::free(job->buffer);
    delete job;
    return out;
}

} // namespace JpegWriter
} // namespace QV
