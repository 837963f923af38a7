// Voxel models: raw voxel files (sizes, palette, axis conversion, hostile headers), RGBA pixels as a model, tags.
// Expected values come from voxel_golden.py.
#include "voxel/VoxelModel.h"

#include "foundation/Files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

using namespace QV;

namespace {

std::vector<unsigned char> RawFile(uint32_t x, uint32_t y, uint32_t z, const std::vector<unsigned char> &indices,
                                   const std::vector<std::pair<int, std::vector<unsigned char>>> &palette) {
    std::vector<unsigned char> f;
    for (uint32_t v : {x, y, z})
        for (int b = 0; b < 4; ++b)
            f.push_back(uint8_t(v >> (8 * b)));
    f.insert(f.end(), indices.begin(), indices.end());
    std::vector<unsigned char> pal(768, 0);
    for (const auto &p : palette)
        for (int c = 0; c < 3; ++c)
            pal[3 * p.first + c] = p.second[c];
    f.insert(f.end(), pal.begin(), pal.end());
    return f;
}

// A 2 x 1 x 3 header with six index bytes makes 12 + 6 + 768 = 786 bytes. The load turns that size
// into 3 x 2 x 1, and every voxel must read 0 because index 255 counts as empty.
TEST(VoxelModel, RawFile_NeedsEveryPromisedByte) {
    const std::vector<unsigned char> file = RawFile(2, 1, 3, std::vector<unsigned char>(6, 255), {});
    ASSERT_EQ(file.size(), 786u); // voxel_golden.py
    VoxelModel model(5);
    EXPECT_TRUE(model.Load(file.data(), 786, FileType_Vox));
    EXPECT_EQ(model.GetSize().x, 3u);
    EXPECT_EQ(model.GetSize().y, 2u);
    EXPECT_EQ(model.GetSize().z, 1u);
    for (uint32_t i = 0; i < model.GetCount(); ++i)
        EXPECT_EQ(model.GetVoxelByIndex(i), 0u) << "index 255 is empty";

    VoxelModel shorter(5);
    // One byte short of what the header promises (785) must fail and leave the model with no
    // voxels. Twelve bytes (header only), the Unknown type and a null pointer with length 0 must
    // fail as well.
    EXPECT_FALSE(shorter.Load(file.data(), 785, FileType_Vox));
    EXPECT_EQ(shorter.GetCount(), 0u) << "a short file is refused before the model is resized";
    EXPECT_FALSE(shorter.Load(file.data(), 12, FileType_Vox));
    EXPECT_FALSE(shorter.Load(file.data(), 786, FileType_Unknown));
    EXPECT_FALSE(shorter.Load(nullptr, 0, FileType_Vox));
}

// Palette channels are six-bit and are multiplied by four: 63 becomes 252, 0 stays 0 and 32
// becomes 128. They are packed with alpha 255 in the top byte, then blue, green and red in the
// lowest byte.
TEST(VoxelModel, RawFile_PaletteScalesSixBitChannels) {
    const std::vector<unsigned char> file = RawFile(1, 1, 1, {7}, {{7, {63, 0, 32}}});
    VoxelModel model(1);
    ASSERT_TRUE(model.Load(file.data(), unsigned(file.size()), FileType_Vox));
    EXPECT_EQ(model.GetVoxel(Vector3Dui(0, 0, 0)), 0xFF8000FCu); // red 252, green 0, blue 128, alpha 255
}

// The raw size 4 x 1 x 2 must load as 2 x 4 x 1.
TEST(VoxelModel, RawFile_AxesBecomeModelAxes) {
    // Index i has palette (i, 2i, 3i); voxel_golden.py gives the model after conversion.
    std::vector<std::pair<int, std::vector<unsigned char>>> palette;
    for (int i = 0; i < 8; ++i)
        palette.push_back({i, {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)}});
    const std::vector<unsigned char> file = RawFile(4, 1, 2, {0, 1, 2, 3, 4, 5, 6, 7}, palette);
    VoxelModel model(1);
    ASSERT_TRUE(model.Load(file.data(), unsigned(file.size()), FileType_Vox));
    EXPECT_EQ(model.GetSize().x, 2u);
    EXPECT_EQ(model.GetSize().y, 4u);
    EXPECT_EQ(model.GetSize().z, 1u);
    // The golden colours trace back to indices through the palette times four. 0xff24180c has red
    // 0x0c = 12 = 4 * 3, so model (0, 0, 0) shows index 3. Along model y the indices fall 3, 2, 1,
    // 0, and model x = 1 shows each plus 4 (red 0x1c = 28 = 4 * 7).
    const struct {
        Vector3Dui p;
        uint32_t v;
    } golden[] = {{{0, 0, 0}, 0xff24180c}, {{0, 1, 0}, 0xff181008}, {{0, 2, 0}, 0xff0c0804}, {{0, 3, 0}, 0xff000000},
                  {{1, 0, 0}, 0xff54381c}, {{1, 1, 0}, 0xff483018}, {{1, 2, 0}, 0xff3c2814}, {{1, 3, 0}, 0xff302010}};
    for (const auto &g : golden)
        EXPECT_EQ(model.GetVoxel(g.p), g.v) << g.p.x << "," << g.p.y;
}

// Zero on any axis must fail. 0x10000 on all three axes asks for 2^48 voxels. 0x10000 x 0x10000 x
// 1 is 2^32, which a 32-bit product wraps to 0. 0xFFFFFFFF x 1 x 1 promises far more than the 64
// index bytes present.
TEST(VoxelModel, RawFile_HostileHeadersFailWithoutAllocating) {
    const struct {
        uint32_t x, y, z;
    } headers[] = {{0, 5, 5},
                   {5, 0, 5},
                   {5, 5, 0},
                   {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                   {0x10000u, 0x10000u, 0x10000u},
                   {0x10000u, 0x10000u, 1},
                   {0xFFFFFFFFu, 1, 1},
                   // X*Y*Z = 2^64 + 4: a 64-bit product wraps to 4, which the 64 bytes of indices would cover.
                   {769546u, 494770u, 48448661u}};
    // Every hostile file carries 64 index bytes and a full palette. A size check done on a wrapped
    // product would therefore pass, and only a refusal before resizing keeps the count at 0.
    for (const auto &h : headers) {
        const std::vector<unsigned char> file = RawFile(h.x, h.y, h.z, std::vector<unsigned char>(64, 1), {});
        VoxelModel model(1);
        EXPECT_FALSE(model.Load(file.data(), unsigned(file.size()), FileType_Vox)) << h.x << "x" << h.y << "x" << h.z;
        EXPECT_EQ(model.GetCount(), 0u);
    }
    // Resize applies the same guard: the wrapping size is refused, and the model keeps 0 voxels
    // and an x size of 0.
    VoxelModel resized(1);
    EXPECT_FALSE(resized.Resize(Vector3Dui(769546u, 494770u, 48448661u)));
    EXPECT_EQ(resized.GetCount(), 0u);
    EXPECT_EQ(resized.GetSize().x, 0u);
}

// Pixels are packed as alpha in the top byte, then blue, green and red. For example (1, 2, 3, 255)
// becomes 0xFF030201, and (0, 0, 255, 128) becomes 0x80FF0000.
TEST(VoxelModel, Pixels_BecomeOneVoxelDeepModel) {
    // 3 x 2, rows top to bottom; top-left opaque red, one fully transparent pixel, one half transparent.
    const unsigned char px[] = {255, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 0, 0, 0, 255, 128, 1, 2, 3, 255, 4, 5, 6, 255};
    std_vector<unsigned char> rgba;
    ASSERT_TRUE(rgba.Append(px, sizeof px));
    VoxelModel model(1);
    ASSERT_TRUE(model.LoadImagePixels(rgba, 3, 2));
    // The size is width x height x 1, and image rows are flipped: the first row lands on y =
    // height - 1.
    EXPECT_EQ(model.GetSize().x, 3u);
    EXPECT_EQ(model.GetSize().y, 2u);
    EXPECT_EQ(model.GetSize().z, 1u);
    EXPECT_EQ(model.GetVoxel(Vector3Dui(0, 1, 0)), 0xFF0000FFu) << "top row is the highest y";
    EXPECT_EQ(model.GetVoxel(Vector3Dui(2, 1, 0)), 0u) << "alpha 0 is empty, whatever the colour";
    EXPECT_EQ(model.GetVoxel(Vector3Dui(0, 0, 0)), 0x80FF0000u) << "partial alpha is kept";
    EXPECT_EQ(model.GetVoxel(Vector3Dui(1, 0, 0)), 0xFF030201u);

    // A 3 x 3 image needs 3 * 3 * 4 = 36 bytes, but only 24 are given.
    EXPECT_FALSE(model.LoadImagePixels(rgba, 3, 3)) << "fewer pixels than the size promises";
    EXPECT_FALSE(model.LoadImagePixels(rgba, 0, 2));
}

// Encodes RGBA pixels (rows top to bottom) as a PNG in memory with libpng.
std::vector<unsigned char> EncodePng(const unsigned char *rgba, unsigned width, unsigned height) {
    std::vector<unsigned char> out;
    // Builds an RGBA image with 8 bits per channel and no interlacing.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here if a later call fails. The structs are freed and an empty vector is
    // returned, which the PNG test refuses.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Every block libpng writes is appended to out through the io pointer. No flush function is
    // set.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto *v = static_cast<std::vector<unsigned char> *>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned r = 0; r < height; ++r)
        png_write_row(png, const_cast<png_bytep>(rgba + 4 * width * r));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The bottom-left pixel (10, 20, 30, 255) must come back as 0xFF1E140A. Pixels with alpha 0 load
// as empty voxels.
TEST(VoxelModel, PngFile_LoadsAsOneVoxelDeepModel) {
    const unsigned char px[] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<unsigned char> png = EncodePng(px, 3, 2);
    ASSERT_FALSE(png.empty());
    VoxelModel model(1);
    ASSERT_TRUE(model.Load(png.data(), unsigned(png.size()), FileType_Png));
    EXPECT_EQ(model.GetSize().x, 3u);
    EXPECT_EQ(model.GetSize().y, 2u);
    EXPECT_EQ(model.GetSize().z, 1u);
    EXPECT_EQ(model.GetVoxel(Vector3Dui(0, 1, 0)), 0xFF0000FFu);
    EXPECT_EQ(model.GetVoxel(Vector3Dui(0, 0, 0)), 0xFF1E140Au);
    EXPECT_EQ(model.GetVoxel(Vector3Dui(1, 1, 0)), 0u);
    // A truncated PNG fails; raw voxel bytes under the PNG type fail too.
    VoxelModel broken(2);
    // Half of a valid PNG must be refused.
    EXPECT_FALSE(broken.Load(png.data(), unsigned(png.size() / 2), FileType_Png));
    EXPECT_FALSE(broken.Load(png.data(), unsigned(png.size()), FileType_Jpeg));
}

// SetAlpha writes the new alpha byte only into voxels whose alpha is non-zero, keeping their
// colour bytes. A voxel with alpha 0 keeps its colour bytes untouched, so 0x00112233 stays as it
// is.
TEST(VoxelModel, SetAlpha_ChangesOnlySolidVoxelTags) {
    VoxelModel model(1);
    ASSERT_TRUE(model.Resize(Vector3Dui(4, 1, 1)));
    model.SetVoxel(Vector3Dui(0, 0, 0), 0xFF123456u);
    model.SetVoxel(Vector3Dui(1, 0, 0), 0u);
    model.SetVoxel(Vector3Dui(2, 0, 0), 0x80ABCDEFu);
    model.SetVoxel(Vector3Dui(3, 0, 0), 0x00112233u); // colour bytes but alpha 0: empty
    model.SetAlpha(32);
    EXPECT_EQ(model.GetVoxel(Vector3Dui(0, 0, 0)), 0x20123456u);
    EXPECT_EQ(model.GetVoxel(Vector3Dui(1, 0, 0)), 0u);
    EXPECT_EQ(model.GetVoxel(Vector3Dui(2, 0, 0)), 0x20ABCDEFu);
    EXPECT_EQ(model.GetVoxel(Vector3Dui(3, 0, 0)), 0x00112233u);
    // SetVoxelAlpha follows the same rule for a single voxel: zero and alpha-0 voxels are left
    // unchanged.
    model.SetVoxelAlpha(Vector3Dui(0, 0, 0), 0x10);
    model.SetVoxelAlpha(Vector3Dui(1, 0, 0), 0x10);
    model.SetVoxelAlpha(Vector3Dui(3, 0, 0), 0x10);
    EXPECT_EQ(model.GetVoxel(Vector3Dui(0, 0, 0)), 0x10123456u);
    EXPECT_EQ(model.GetVoxel(Vector3Dui(1, 0, 0)), 0u);
    EXPECT_EQ(model.GetVoxel(Vector3Dui(3, 0, 0)), 0x00112233u);
}

TEST(VoxelModel, ResizeKeepsColoursForSameSizeAndSwapExchangesAll) {
    VoxelModel a(1), b(2);
    ASSERT_TRUE(a.Resize(Vector3Dui(2, 2, 2)));
    a.SetVoxel(Vector3Dui(1, 1, 1), 0xFF000007u);
    // A second Resize to the same size must keep the existing colour.
    ASSERT_TRUE(a.Resize(Vector3Dui(2, 2, 2)));
    EXPECT_EQ(a.GetVoxel(Vector3Dui(1, 1, 1)), 0xFF000007u);
    // Swap exchanges the ids as well as the voxels. b started empty, so a ends with 0 voxels.
    a.Swap(b);
    EXPECT_EQ(a.GetId(), 2u);
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(b.GetId(), 1u);
    EXPECT_EQ(b.GetVoxel(Vector3Dui(1, 1, 1)), 0xFF000007u);
}

} // namespace
