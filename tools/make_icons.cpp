// Draws the game's icon from its own bird: the bird model that make_voxels writes (wing up), seen from the front as
// its voxel squares, on a rounded sky-blue tile with the menus' gold rim. Writes the menu entry's icons at every size
// the desktop asks for and the window's picture into the staged resource folder. Each pixel is the average of 8 x 8
// samples of the same drawing, so every size is drawn, not scaled from another; fixed formulas, so every build
// writes the same bytes.
//
// usage: make_icons <bird .vox file> <resource folder> <icons folder>
//   writes <resource folder>/icon.png (128 x 128) and <icons folder>/<N>.png for N = 32, 48, 64, 128, 256

#include "PngImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using QVTools::Image;
using QVTools::Rgba;
using QVTools::WritePng;

// The model's front view: one colour per cell, rows top to bottom; alpha 0 where no voxel is.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgba> cells;
    const Rgba &At(int x, int y) const { return cells[size_t(y) * width + x]; }
    bool Solid(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && At(x, y).a > 0; }
};

uint32_t ReadU32(const std::vector<uint8_t> &bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Reads a raw voxel file: sizes X, Y, Z (little-endian), X*Y*Z palette indices (x fastest, 255 empty) and 256
// palette triples of 6 bits. Its axes are the model's turned: file (x, y, z) is model (z, X-1-x, y), so the model's
// front view has Z columns and X rows (file x counts rows from the top); the nearest voxel along file y shows.
bool ReadFrontView(const char *path, Picture &picture) {
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    if (bytes.size() < 12)
        return false;
    const uint32_t X = ReadU32(bytes, 0), Y = ReadU32(bytes, 4), Z = ReadU32(bytes, 8);
    if (X == 0 || Y == 0 || Z == 0 || X > 256 || Y > 256 || Z > 256 || bytes.size() != 12 + X * Y * Z + 768)
        return false;
    const size_t palette = 12 + size_t(X) * Y * Z;
    picture.width = int(Z);
    picture.height = int(X);
    picture.cells.assign(size_t(X) * Z, Rgba{0, 0, 0, 0});
    for (uint32_t z = 0; z < Z; ++z)
        for (uint32_t x = 0; x < X; ++x)
            for (uint32_t y = 0; y < Y; ++y) {
                const uint8_t index = bytes[12 + (size_t(z) * Y + y) * X + x];
                if (index == 255)
                    continue;
                // 6-bit channels widened to 8 bits with their top bits repeated below.
                const uint8_t *c = &bytes[palette + size_t(index) * 3];
                auto widen = [](uint8_t v) { return double((v << 2) | (v >> 4)); };
                picture.cells[size_t(x) * Z + z] = Rgba{widen(c[0]), widen(c[1]), widen(c[2]), 255};
                break;
            }
    return true;
}

// The bounding box of the solid cells (left, top, right, bottom; right and bottom exclusive).
bool SolidBox(const Picture &p, int box[4]) {
    box[0] = p.width;
    box[1] = p.height;
    box[2] = box[3] = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.Solid(x, y)) {
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x + 1);
                box[3] = std::max(box[3], y + 1);
            }
    return box[2] > box[0];
}

Rgba Lerp(const Rgba &a, const Rgba &b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Signed distance to a rounded square of side 1 centred at (0.5, 0.5) (negative inside).
double RoundedSquare(double x, double y, double half, double radius) {
    const double qx = std::fabs(x - 0.5) - (half - radius);
    const double qy = std::fabs(y - 0.5) - (half - radius);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

const Rgba kSkyTop{120, 196, 255, 255};
const Rgba kSkyBottom{48, 120, 220, 255};
const Rgba kGold{255, 196, 64, 255};
const Rgba kGoldDark{196, 120, 24, 255};
const Rgba kOutline{24, 24, 40, 255};
const Rgba kClear{0, 0, 0, 0};

// One sample of the icon at (u, v) in 0..1 across the tile, top to bottom.
Rgba Sample(const Picture &bird, const int box[4], double u, double v) {
    const double half = 0.47, radius = 0.2, rim = 0.035;
    const double d = RoundedSquare(u, v, half, radius);
    if (d > 0.0)
        return kClear;
    Rgba c = Lerp(kSkyTop, kSkyBottom, v);
    if (d > -rim)
        return Lerp(kGold, kGoldDark, v);
    // The bird fills 74 % of the tile's width, centred on its solid cells, with a dark outline of a third of a cell.
    const double span = std::max(box[2] - box[0], box[3] - box[1]);
    const double scale = span / 0.74;
    const double cx = (u - 0.5) * scale + (box[0] + box[2]) * 0.5;
    const double cy = (v - 0.5) * scale + (box[1] + box[3]) * 0.5;
    const int x = int(std::floor(cx)), y = int(std::floor(cy));
    if (bird.Solid(x, y))
        return bird.At(x, y);
    const double edge = 0.34;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (!bird.Solid(x + dx, y + dy))
                continue;
            // Distance from the sample to that cell's square.
            const double ex = std::max({double(x + dx) - cx, cx - double(x + dx + 1), 0.0});
            const double ey = std::max({double(y + dy) - cy, cy - double(y + dy + 1), 0.0});
            if (ex * ex + ey * ey < edge * edge)
                return kOutline;
        }
    return c;
}

Image DrawIcon(const Picture &bird, int size) {
    int box[4];
    SolidBox(bird, box);
    Image image(size, size);
    const int samples = 8;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Colours are summed weighted by alpha, so the transparent corners do not darken the rim.
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const Rgba c =
                        Sample(bird, box, (x + (sx + 0.5) / samples) / size, (y + (sy + 0.5) / samples) / size);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            const double n = samples * samples;
            image.Set(x, y, a > 0 ? Rgba{r / a, g / a, b / a, a / n} : kClear);
        }
    return image;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icons <bird .vox file> <resource folder> <icons folder>\n");
        return 2;
    }
    Picture bird;
    int box[4];
    if (!ReadFrontView(argv[1], bird) || !SolidBox(bird, box)) {
        std::fprintf(stderr, "make_icons: %s is no voxel model with a solid voxel\n", argv[1]);
        return 1;
    }
    const std::string windowIcon = std::string(argv[2]) + "/icon.png";
    if (!WritePng(windowIcon, DrawIcon(bird, 128))) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", windowIcon.c_str());
        return 1;
    }
    for (int size : {32, 48, 64, 128, 256}) {
        const std::string path = std::string(argv[3]) + "/" + std::to_string(size) + ".png";
        if (!WritePng(path, DrawIcon(bird, size))) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
