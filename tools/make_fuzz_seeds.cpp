// Writes the small seed files of the fuzz targets (fuzz/corpus/<Name>/): PNG images of every colour type, bit
// depth and interlacing, JPEG images (baseline, progressive, restart markers, grey, damaged), raw voxel files and
// PNG voxel models, settings, locale tables, resource lists and a scores file, plain and in the protected container,
// and short Ogg Vorbis songs. Run by hand
// when the seeds change; every run writes the same bytes.
//
// usage: make_fuzz_seeds <fuzz corpus folder>

#include "foundation/AppIdentity.h"
#include "foundation/ProtectedText.h"
#include "tools/AudioSynth.h"
#include "tools/JpegWriter.h"

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the whole buffer in one call. It is false when the file cannot be opened, when fewer
// bytes go out than asked, or when closing fails; fclose runs even after a short write, so the
// handle is always released.
bool Save(const std::string &path, const void *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}
// The overloads only pick the bytes: a byte vector as stored, or a string's characters without its
// terminating zero.
bool Save(const std::string &path, const Bytes &bytes) {
    return Save(path, bytes.data(), bytes.size());
}
bool Save(const std::string &path, const std::string &text) {
    return Save(path, text.data(), text.size());
}

// The same protected-container key as the fuzz targets set.
bool SaveProtected(const std::string &path, const std::string &text, const char *key, bool compress) {
    // The key is process-wide and stays set after this call, so each caller passes its own key,
    // and main clears it once the last protected seed is written.
    QV::SetProtectedTextKey(key);
    QV::StringDyn s(text.c_str());
    // EncodeProtectedText rewrites s in place. The file then takes GetLength() bytes rather than
    // stopping at a C string's end.
    if (!QV::EncodeProtectedText(s, compress))
        return false;
    return Save(path, s.c_str(), s.GetLength());
}

// A deterministic sample value for channel c of pixel i.
unsigned Sample(unsigned i, unsigned c, unsigned maxValue) {
    // The result always lies in 0..maxValue. For example, i = 5, c = 1, maxValue = 255 gives 485 +
    // 61 + 13 = 559, and 559 % 256 = 47.
    return (i * 97u + c * 61u + (i >> 2) * 13u) % (maxValue + 1u);
}

// This is the libpng write callback. It appends each chunk to the Bytes that png_set_write_fn
// registers, so the PNG is built in memory.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    Bytes *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Output goes to memory, so there is nothing to flush.
void NoFlush(png_structp) {}

struct PngShape {
    const char *name;
    unsigned width, height;
    int bitDepth, colourType;
    bool interlaced, gamma, transparency;
};

Bytes MakePng(const PngShape &shape) {
    // The default of one channel covers both grey and palette images; for a palette image each
    // sample is a palette index.
    int channels = 1;
    switch (shape.colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        channels = 2;
        break;
    case PNG_COLOR_TYPE_RGB:
        channels = 3;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        channels = 4;
        break;
    default:
        break;
    }
    // For a 4-bit palette this gives 15, so the indices stay within the 16 entries set below.
    const unsigned maxValue = (1u << shape.bitDepth) - 1u;
    // Bits per row are rounded up to whole bytes. A 1-bit 8-wide row takes 1 byte; a 4-bit 5-wide
    // row needs 20 bits, so (20 + 7) / 8 = 3 bytes.
    const size_t rowBytes = (size_t(shape.width) * channels * shape.bitDepth + 7) / 8;
    std::vector<png_byte> image(rowBytes * shape.height, 0);
    for (unsigned y = 0; y < shape.height; ++y) {
        for (unsigned x = 0; x < shape.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // The sample index y * width + x gives each pixel of the image its own values.
                const unsigned v = Sample(y * shape.width + x, unsigned(c), maxValue);
                const size_t bit = (size_t(x) * channels + c) * shape.bitDepth;
                png_byte *row = image.data() + y * rowBytes;
                // 16-bit samples are stored high byte first, the order PNG uses.
                if (shape.bitDepth == 16) {
                    row[bit / 8] = png_byte(v >> 8);
                    row[bit / 8 + 1] = png_byte(v & 0xFF);
                } else if (shape.bitDepth == 8) {
                    row[bit / 8] = png_byte(v);
                } else {
                    // Sub-byte samples are packed from the most significant bit down. At depth 4,
                    // bit % 8 = 0 shifts by 4 and bit % 8 = 4 shifts by 0. The |= relies on the
                    // rows starting zeroed.
                    row[bit / 8] |= png_byte(v << (8 - shape.bitDepth - bit % 8));
                }
            }
        }
    }
    std::vector<png_bytep> rows(shape.height);
    for (unsigned y = 0; y < shape.height; ++y)
        rows[y] = image.data() + y * rowBytes;

    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error jumps back here, and the empty result counts as a failed seed in main.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, shape.width, shape.height, shape.bitDepth, shape.colourType,
                 shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Both arrays hold 16 entries. The palette shapes in main use depths 4 and 2, which need 16
    // and 4 entries.
    png_color palette[16];
    png_byte alphas[16];
    if (shape.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 16; ++i) {
            palette[i] = {png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 5)};
            alphas[i] = png_byte(i * 17);
        }
        png_set_PLTE(png, info, palette, 1 << shape.bitDepth);
    }
    if (shape.transparency) {
        if (shape.colourType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, alphas, 1 << shape.bitDepth, nullptr);
        } else {
            // The colour key is pixel 0's own sample values, so at least that pixel matches the
            // key. Grey images use the gray field and RGB images use red, green and blue.
            png_color_16 key = {};
            key.gray = png_uint_16(Sample(0, 0, maxValue));
            key.red = key.gray;
            key.green = png_uint_16(Sample(0, 1, maxValue));
            key.blue = png_uint_16(Sample(0, 2, maxValue));
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    // gAMA stores the gamma times 100000, so this writes 0.45455.
    if (shape.gamma)
        png_set_gAMA_fixed(png, info, 45455);
    png_set_rows(png, info, rows.data());
    // PNG_TRANSFORM_IDENTITY writes the rows set above exactly as packed.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct JpegSpec {
    const char *name;
    unsigned width, height;
    int components;
    bool progressive;
    int restartRows;
    bool fullChroma;
};

Bytes MakeJpeg(const JpegSpec &shape) {
    // The buffer is tightly packed: components bytes per pixel and no row padding.
    std::vector<unsigned char> pixels(size_t(shape.width) * shape.height * shape.components);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (unsigned char)Sample(unsigned(i / shape.components), unsigned(i % shape.components), 255);
    QV::JpegWriter::Options options;
    options.quality = 75;
    options.progressive = shape.progressive;
    // Full chroma is only passed on for three-component images.
    options.fullChroma = shape.fullChroma && shape.components == 3;
    options.restartRows = shape.restartRows;
    return QV::JpegWriter::Encode(shape.width, shape.height, pixels.data(), shape.components, options);
}

// A raw voxel file: the size, one palette index per voxel (255 empty), then 256 palette triples of 6-bit values.
Bytes MakeRawVoxels(uint32_t x, uint32_t y, uint32_t z) {
    Bytes out;
    // Each size is four bytes, least significant byte first.
    for (uint32_t v : {x, y, z})
        for (int k = 0; k < 4; ++k)
            out.push_back((unsigned char)(v >> (8 * k)));
    // Every third voxel is empty and the others use indices 0..6. For 2 x 1 x 3 this gives 0, 1,
    // 255, 3, 4, 255.
    for (uint32_t i = 0; i < x * y * z; ++i)
        out.push_back(i % 3 == 2 ? 255 : (unsigned char)(i % 7));
    // The % 64 keeps every channel within 6 bits. The file is always 12 + x*y*z + 768 bytes long;
    // for 2 x 1 x 3 that is 786.
    for (int i = 0; i < 256; ++i) {
        out.push_back((unsigned char)(i % 64));
        out.push_back((unsigned char)((i * 3) % 64));
        out.push_back((unsigned char)((i * 7) % 64));
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_fuzz_seeds <fuzz corpus folder>\n");
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/";
    bool ok = true;
    // The result of mkdir is ignored. A folder that cannot be made shows up later as a failed
    // Save.
    for (const char *folder :
         {"Png", "Jpeg", "VoxelModel", "Settings", "Locale", "ResourceList", "Ogg", "LeaderboardsFile"})
        mkdir((root + folder).c_str(), 0777); // an existing folder is fine

    // The fields are name, width, height, bit depth, colour type, interlaced, gamma and
    // transparency. The voxel seeds below pick entries 0 and 5 by position, so reordering this
    // table changes them.
    const PngShape pngs[] = {
        {"rgba8_4x4.png", 4, 4, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, false, false},
        {"rgb8_interlaced_9x9.png", 9, 9, 8, PNG_COLOR_TYPE_RGB, true, true, false},
        {"grey1_8x2.png", 8, 2, 1, PNG_COLOR_TYPE_GRAY, false, false, false},
        {"grey4_trns_5x3.png", 5, 3, 4, PNG_COLOR_TYPE_GRAY, false, false, true},
        {"greyalpha8_3x3.png", 3, 3, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, true, false},
        {"palette4_trns_5x3.png", 5, 3, 4, PNG_COLOR_TYPE_PALETTE, false, false, true},
        {"palette2_interlaced_6x5.png", 6, 5, 2, PNG_COLOR_TYPE_PALETTE, true, false, false},
        {"rgb16_3x3.png", 3, 3, 16, PNG_COLOR_TYPE_RGB, false, false, false},
        {"rgba16_interlaced_9x9.png", 9, 9, 16, PNG_COLOR_TYPE_RGB_ALPHA, true, false, false},
        {"grey16_gama_interlaced_5x5.png", 5, 5, 16, PNG_COLOR_TYPE_GRAY, true, true, false},
        {"rgb16_trns_interlaced_4x4.png", 4, 4, 16, PNG_COLOR_TYPE_RGB, true, false, true},
    };
    for (const PngShape &shape : pngs) {
        Bytes png = MakePng(shape);
        // ok is tested last, so every seed is still attempted after an earlier failure.
        ok = !png.empty() && Save(root + "Png/" + shape.name, png) && ok;
    }

    const JpegSpec jpegs[] = {
        {"baseline_8x8.jpg", 8, 8, 3, false, 0, false},
        {"baseline_444_restart_16x16.jpg", 16, 16, 3, false, 1, true},
        {"progressive_16x8.jpg", 16, 8, 3, true, 0, false},
        {"grey_8x8.jpg", 8, 8, 1, false, 0, false},
    };
    // This holds the first non-empty JPEG, normally baseline_8x8.jpg, which the damaged seeds are
    // derived from.
    Bytes baseline;
    for (const JpegSpec &shape : jpegs) {
        Bytes jpeg = MakeJpeg(shape);
        if (baseline.empty())
            baseline = jpeg;
        ok = !jpeg.empty() && Save(root + "Jpeg/" + shape.name, jpeg) && ok;
    }
    // Damage the decoder recovers from: the data end early, stray bytes before a marker.
    ok = Save(root + "Jpeg/truncated_8x8.jpg", Bytes(baseline.begin(), baseline.end() - baseline.size() / 4)) && ok;
    Bytes stray = baseline;
    // The search starts after the two-byte start marker and looks for the first FF C0 frame
    // header; the two bytes go in before it. If no such header is found, the copy is saved
    // unchanged.
    for (size_t i = 2; i + 1 < stray.size(); ++i) {
        if (stray[i] == 0xFF && stray[i + 1] == 0xC0) {
            stray.insert(stray.begin() + long(i), {0x12, 0x34});
            break;
        }
    }
    ok = Save(root + "Jpeg/stray_bytes_8x8.jpg", stray) && ok;

    ok = Save(root + "VoxelModel/raw_2x1x3.vox", MakeRawVoxels(2, 1, 3)) && ok;
    ok = Save(root + "VoxelModel/raw_3x2x2.vox", MakeRawVoxels(3, 2, 2)) && ok;
    ok = Save(root + "VoxelModel/image_4x4.png", MakePng(pngs[0])) && ok;
    ok = Save(root + "VoxelModel/image_palette_5x3.png", MakePng(pngs[5])) && ok;

    // The value covers entity escapes, an empty value and a key binding, so the parser meets each
    // of these.
    const std::string settings = "<settings><sound value=\"0.500000\"/><music value=\"1\"/><fullscreen value=\"0\"/>"
                                 "<language value=\"en\"/><username value=\"A &amp; B &lt;&quot;x&quot;&gt;\"/>"
                                 "<played_counter value=\"12\"/><window_left value=\"\"/>"
                                 "<bind0 value=\"1-2-3-4-jump\"/></settings>";
    ok = Save(root + "Settings/settings.dat", settings) && ok;
    // Cutting the text at half its length leaves an unclosed element.
    ok = Save(root + "Settings/damaged.dat", settings.substr(0, settings.size() / 2)) && ok;

    const std::string locale = "<locale><hello value=\"Hello\"/><title value=\"Sky &amp; Wing\"/>"
                               "<os value=\"linux\"><a value=\"on linux\"/></os>"
                               "<other_os><a value=\"elsewhere\"/></other_os>"
                               "<multi value=\"line one&#10;\tline two\"/></locale>";
    ok = Save(root + "Locale/locale_en.xml", locale) && ok;
    // Both protected locale seeds use the same key; one is stored plain and one compressed.
    ok = SaveProtected(root + "Locale/locale_de_protected.xml", locale, "fuzz locale key", false) && ok;
    ok = SaveProtected(root + "Locale/locale_fr_compressed.xml", locale, "fuzz locale key", true) && ok;

    const std::string resources =
        "<res><textures><param id=\"filter\" value=\"bilinear\"/><item value=\"spark.png\"/>"
        "<item value=\"testbg.png\" id=\"bird\"><param id=\"repeat\" value=\"repeat\"/>"
        "<designed_for value=\"1024,768\"/></item><alias id=\"a\" value=\"spark\"/></textures>"
        "<sounds><item value=\"b.wav\"><param id=\"volume\" value=\"0.7\"/></item></sounds>"
        "<voxels><item value=\"bird.vox\"/></voxels><os value=\"linux\"><models><item value=\"gem.obj\"/>"
        "</models></os><other_os><music><item value=\"x.ogg\"/></music></other_os></res>";
    ok = Save(root + "ResourceList/res.xml", resources) && ok;
    ok = SaveProtected(root + "ResourceList/res_compressed.xml", resources, "fuzz resource key", true) && ok;

    // A scores file as the game saves it now: the salt, then the CRC-32 of every byte before it; plain and in the
    // game's compressed container.
    std::string scores = "<leaderboard><entry value=\"1\"><score value=\"1000\"/><date value=\"4294967294\"/>"
                         "<name value=\"You\"/><hash value=\"2828517503\"/></entry><achievement value=\"2\"/>"
                         "<online_id value=\"a@b.c\"/><player value=\"P&lt;\"/></leaderboard><salt value=\"7\"/>";
    // The tag is 17 fixed characters plus 8 hex digits and the terminator, which fits in 32 bytes.
    char crc[32];
    // zlib's crc32 starts from 0 and covers every byte up to the salt. It is printed as eight
    // upper-case hex digits.
    snprintf(crc, sizeof crc, "<crc32 value=\"%08lX\"/>",
             crc32(0L, reinterpret_cast<const Bytef *>(scores.data()), uInt(scores.size())));
    scores += crc;
    ok = Save(root + "LeaderboardsFile/checked.xml", scores) && ok;
    // This seed uses the game's real container key, unlike the fuzz keys above.
    ok = SaveProtected(root + "LeaderboardsFile/checked_compressed.dat", scores, QV::AppIdentity.containerKey, true) &&
         ok;
    // This resets the process-wide key that the last SaveProtected left set.
    QV::SetProtectedTextKey(nullptr);

    // A tenth of a second of a falling tone, mono and stereo, at low rates: small files with every packet type.
    for (unsigned channels : {1u, 2u}) {
        QV::AudioSynth::Pcm pcm;
        pcm.channels = channels;
        pcm.rate = channels == 1 ? 8000 : 11025;
        // A tenth of a second is 800 frames in mono and 1102 in stereo.
        for (unsigned i = 0; i < pcm.rate / 10; ++i)
            for (unsigned c = 0; c < channels; ++c)
                pcm.samples.push_back(int16_t(std::lround(std::sin(double(i) * (0.3 - i * 0.0002) + c) * 9000.0)));
        std::vector<unsigned char> ogg;
        ok = QV::AudioSynth::EncodeOggVorbis(pcm, 0.0f, ogg) &&
             Save(root + (channels == 1 ? "Ogg/mono_8000.ogg" : "Ogg/stereo_11025.ogg"), ogg) && ok;
    }

    // Exit code 1 means at least one seed is missing or incomplete.
    if (!ok) {
        fprintf(stderr, "make_fuzz_seeds: could not write every seed under %s\n", root.c_str());
        return 1;
    }
    return 0;
}
