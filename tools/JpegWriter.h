// The one JPEG encoder of the project's own programs: the test fixtures, the image benchmark and the fuzz seeds all
// write their JPEG files here, with libjpeg, the library the game decodes them with.
#pragma once

#include <vector>

namespace QV {
namespace JpegWriter {

struct Options {
    int quality = 100;        // 1 to 100; 100 keeps colours close
    bool progressive = false; // libjpeg's simple progression (about ten scans)
    bool fullChroma = false;  // no chroma subsampling (4:4:4) instead of libjpeg's 4:2:0
    int restartRows = 0;      // a restart marker every so many MCU rows (0: none)
};

// pixels holds width x height pixels of `components` bytes: 3 for RGB, 1 for grey. Empty when libjpeg refuses.
std::vector<unsigned char> Encode(unsigned width, unsigned height, const unsigned char *pixels, int components,
                                  const Options &options = Options());

} // namespace JpegWriter
} // namespace QV
