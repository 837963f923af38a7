// PNG decoding on libpng's simplified reader, which handles its own error recovery inside the library: failures
// come back as return values, so nothing jumps through our frames.
#include "graphics/ImageDecode.h"

#include <png.h>

#include <cstring>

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

    if (image.width == 0 || image.height == 0 || image.width > QV::MaxDecodedImageSide ||
        image.height > QV::MaxDecodedImageSide) {
        png_image_free(&image);
        return PngError_TooLarge;
    }

    // 8-bit sRGB RGBA: libpng converts palettes, grey, 16-bit channels and tRNS, and does not premultiply.
    image.format = PNG_FORMAT_RGBA;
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
