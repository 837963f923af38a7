// Writes the game's PNG images into the staged resource folder: the parallax background "testbg.png", the light
// overlay "light.png", the terrain colour strips "hillcol1.png" and "tunnelcol1.png" (256 x 1, opaque) and the title
// text models "vxl_text1.png" / "vxl_text2.png". Everything is computed from fixed formulas, so every build writes
// the same bytes.
//
// usage: make_images <output folder>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PngImage.h"

namespace {

using QVTools::Image;
using QVTools::Rgba;
using QVTools::WritePng;

constexpr double kPi = 3.14159265358979323846;

Rgba Mix(const Rgba &a, const Rgba &b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Deterministic value noise in [0, 1) from integer coordinates.
double Hash01(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFFu) / double(0x1000000);
}

// A horizontal ridge line that repeats every `width` pixels: a sum of sines with whole periods.
double Ridge(double x, int width, const double *amplitudes, const int *periods, const double *phases, int count) {
    double y = 0.0;
    for (int i = 0; i < count; ++i)
        y += amplitudes[i] * std::sin(2.0 * kPi * periods[i] * x / width + phases[i]);
    return y;
}

// Background: four horizontal bands of one tiling picture, scrolled at different speeds by the game. The band
// edges lie at the same fractions of the height as the game's band table.
Image MakeBackground() {
    const int W = 512;
    const int H = 512;
    Image img(W, H);
    const int edge1 = int(0.3569079 * H + 0.5);
    const int edge2 = int(0.6332237 * H + 0.5);
    const int edge3 = int(0.9210526 * H + 0.5);
    const Rgba skyTop{92, 184, 255, 255};
    const Rgba skyLow{190, 236, 255, 255};
    const Rgba cloud{255, 255, 255, 255};
    const Rgba cloudShade{214, 232, 255, 255};

    auto sky = [&](int y) { return Mix(skyTop, skyLow, double(y) / edge3); };

    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            Rgba c = sky(y);
            if (y < edge1) {
                // Band 0: sky with round puffy clouds that wrap around horizontally.
                for (int k = 0; k < 5; ++k) {
                    const double cx = 50.0 + k * 103.0;
                    const double cy = 40.0 + 38.0 * ((k * 37) % 3);
                    for (int puff = 0; puff < 4; ++puff) {
                        const double px = cx + (puff - 1.5) * 16.0;
                        const double py = cy - (puff == 1 || puff == 2 ? 9.0 : 0.0);
                        double dx = std::fabs(x - px);
                        dx = std::min(dx, W - dx);
                        const double d = std::sqrt(dx * dx + (y - py) * (y - py));
                        const double radius = puff == 1 || puff == 2 ? 17.0 : 13.0;
                        if (d < radius)
                            c = Mix(cloud, cloudShade, (y - py + radius) / (2.5 * radius));
                    }
                }
            } else if (y < edge2) {
                // Band 1: far violet mountains with snowy tops.
                static const double amp[] = {22.0, 10.0, 5.0};
                static const int per[] = {3, 7, 17};
                static const double ph[] = {0.3, 1.1, 2.0};
                const double top = edge1 + 62.0 + Ridge(x, W, amp, per, ph, 3);
                if (y > top) {
                    const double depth = (y - top) / (edge2 - top + 1.0);
                    c = Mix(Rgba{150, 130, 220, 255}, Rgba{112, 98, 196, 255}, depth);
                    if (y < top + 6.0 && top < edge1 + 52.0)
                        c = Rgba{250, 250, 255, 255};
                }
            } else if (y < edge3) {
                // Band 2: near rolling green hills with a few round trees.
                static const double amp[] = {16.0, 7.0};
                static const int per[] = {4, 9};
                static const double ph[] = {1.7, 0.4};
                const double top = edge2 + 44.0 + Ridge(x, W, amp, per, ph, 2);
                // Behind the hills the far mountains' feet go on, so the bands join without a seam of sky.
                c = Mix(Rgba{112, 98, 196, 255}, Rgba{150, 140, 215, 255}, double(y - edge2) / (edge3 - edge2));
                if (y > top) {
                    const double depth = (y - top) / (edge3 - top + 1.0);
                    c = Mix(Rgba{120, 220, 90, 255}, Rgba{60, 170, 70, 255}, depth);
                    if (((x / 8 + y / 8) & 1) == 0)
                        c = Mix(c, Rgba{140, 232, 100, 255}, 0.35);
                }
                for (int k = 0; k < 6; ++k) {
                    const double tx = 40.0 + k * 85.0;
                    const double ground = edge2 + 44.0 + Ridge(tx, W, amp, per, ph, 2);
                    const double ty = ground - 12.0;
                    if (std::fabs(x - tx) < 2.0 && y > ty && y < ground + 3.0)
                        c = Rgba{140, 90, 50, 255};
                    const double d = std::hypot(x - tx, y - ty);
                    if (d < 11.0)
                        c = Mix(Rgba{40, 150, 60, 255}, Rgba{30, 110, 50, 255}, (y - ty + 11.0) / 22.0);
                }
            } else {
                // Band 3: the meadow right in front, with dots of flowers.
                c = Mix(Rgba{96, 200, 70, 255}, Rgba{70, 160, 56, 255}, double(y - edge3) / (H - edge3));
                const double n = Hash01(x / 3, y / 3, 7);
                if (n > 0.94)
                    c = (int(n * 1000) & 1) ? Rgba{255, 240, 80, 255} : Rgba{255, 120, 170, 255};
            }
            img.Set(x, y, c);
        }
    }
    return img;
}

// Light overlay: a soft warm glow from the upper left, faded out towards the edges (added onto the scene).
Image MakeLight() {
    const int S = 256;
    Image img(S, S);
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            const double dx = (x - S * 0.3) / S;
            const double dy = (y - S * 0.25) / S;
            const double d = std::sqrt(dx * dx + dy * dy);
            double glow = std::max(0.0, 1.0 - d * 1.6);
            glow = glow * glow;
            const double ray = 0.5 + 0.5 * std::sin(std::atan2(dy, dx) * 9.0);
            const double a = 255.0 * std::min(1.0, glow * (0.75 + 0.25 * ray));
            img.Set(x, y, Rgba{255, 244, 200, a});
        }
    }
    return img;
}

// Colour strip of 256 opaque pixels: a gradient through the stops with a gentle ripple between neighbouring rows.
Image MakeStrip(const Rgba *stops, int stopCount, double ripple) {
    Image img(256, 1);
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0 * (stopCount - 1);
        const int k = std::min(int(t), stopCount - 2);
        Rgba c = Mix(stops[k], stops[k + 1], t - k);
        const double wave = 1.0 + ripple * std::sin(i * 0.7);
        c.r *= wave;
        c.g *= wave;
        c.b *= wave;
        c.a = 255.0;
        img.Set(i, 0, c);
    }
    return img;
}

// 5 x 7 capital letters, one string per row, '#' = set.
struct Glyph {
    char ch;
    const char *rows[7];
};
const Glyph kGlyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ### "}},
    {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'-', {"     ", "     ", "     ", "#### ", "     ", "     ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
};

const Glyph *FindGlyph(char ch) {
    for (const Glyph &g : kGlyphs) {
        if (g.ch == ch)
            return &g;
    }
    return nullptr;
}

// The title line as voxel text: letters 10 x 14 pixels (the 5 x 7 font doubled) with 2 pixels between them, one
// pixel of margin above and below, 16 pixels high in all. The front layer gives every letter of the first word its
// own bright colour, lighter at the top; the back layer is a dark outline one pixel around the letters, so the text
// reads against sky and hills alike.
const char *const kTitleText = "SKIMWING - TAP TO FLY!";
constexpr int kGlyphAdvance = 12;

bool TextPixel(int x, int y) {
    // Pixel of the doubled font at (x, y), y from the top of the 16-pixel line.
    const int gy = (y - 1) / 2;
    if (y < 1 || gy >= 7 || x < 0)
        return false;
    const int index = x / kGlyphAdvance;
    const int gx = (x % kGlyphAdvance) / 2;
    if (index >= int(std::strlen(kTitleText)) || gx >= 5)
        return false;
    const Glyph *glyph = FindGlyph(kTitleText[index]);
    return glyph && glyph->rows[gy][gx] == '#';
}

Image MakeTitleText(bool front) {
    const int W = int(std::strlen(kTitleText)) * kGlyphAdvance;
    const int H = 16;
    Image img(W, H);
    static const Rgba letterColours[] = {{255, 80, 80, 255},   {255, 160, 40, 255}, {255, 220, 40, 255},
                                         {110, 220, 60, 255},  {40, 200, 230, 255}, {70, 130, 255, 255},
                                         {170, 100, 255, 255}, {255, 100, 200, 255}};
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (front) {
                if (!TextPixel(x, y))
                    continue;
                const int index = x / kGlyphAdvance;
                Rgba c = index < 8 ? letterColours[index] : Rgba{255, 255, 255, 255};
                c = Mix(Mix(c, Rgba{255, 255, 255, 255}, 0.45), c, (y - 1) / 8.0);
                img.Set(x, y, c);
            } else {
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy) {
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = TextPixel(x + dx, y + dy);
                }
                if (near)
                    img.Set(x, y, Rgba{40, 36, 90, 255});
            }
        }
    }
    return img;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";

    static const Rgba hillStops[] = {
        {250, 246, 150, 255}, {196, 236, 90, 255}, {120, 214, 70, 255}, {70, 186, 66, 255}, {44, 150, 60, 255}};
    static const Rgba tunnelStops[] = {
        {236, 180, 120, 255}, {214, 140, 90, 255}, {186, 110, 80, 255}, {150, 86, 70, 255}, {118, 70, 64, 255}};

    struct Output {
        const char *name;
        Image image;
    };
    const Output outputs[] = {
        {"testbg.png", MakeBackground()},
        {"light.png", MakeLight()},
        {"hillcol1.png", MakeStrip(hillStops, 5, 0.04)},
        {"tunnelcol1.png", MakeStrip(tunnelStops, 5, 0.05)},
        {"vxl_text1.png", MakeTitleText(true)},
        {"vxl_text2.png", MakeTitleText(false)},
    };
    for (const Output &out : outputs) {
        if (!WritePng(folder + out.name, out.image)) {
            std::fprintf(stderr, "make_images: cannot write %s%s\n", folder.c_str(), out.name);
            return 1;
        }
    }
    return 0;
}
