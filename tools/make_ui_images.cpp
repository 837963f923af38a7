// Writes the menu screens' images into the staged resource folder: the button face (plain and chosen) and its focus
// glow, the panel frame, the slider track, fill and knob, the check box (off and on), the medal (achievements), a
// black square for fades and the intro's picture. One look for every screen: deep blue panels with a warm gold accent.
// Everything is computed from fixed formulas, so every build writes the same bytes.
//
// usage: make_ui_images <output folder>

#include "PngImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using QVTools::Image;
using QVTools::Rgba;
using QVTools::WritePng;

constexpr double kPi = 3.14159265358979323846;

// Signed distance to a rounded rectangle centred in a w x h image (negative inside).
double RoundedBox(double x, double y, double w, double h, double radius) {
    const double qx = std::fabs(x - w * 0.5) - (w * 0.5 - radius);
    const double qy = std::fabs(y - h * 0.5) - (h * 0.5 - radius);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

// Coverage of an edge at signed distance d (one pixel of smoothing).
double Cover(double d) {
    return std::clamp(0.5 - d, 0.0, 1.0);
}

Rgba Lerp(const Rgba &a, const Rgba &b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

const Rgba kGold{255, 196, 64, 255};
const Rgba kGoldDark{196, 120, 24, 255};
const Rgba kBlueTop{52, 92, 168, 255};
const Rgba kBlueBottom{22, 40, 92, 255};

// A button face: gold rim around a blue gradient with a soft highlight on the upper half. The chosen one of a set
// of choices is filled instead: a gold gradient inside a pale rim, which no focus glow around a blue face resembles.
Image Button(int w, int h, bool chosen) {
    Image image(w, h);
    const double radius = h * 0.45;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = RoundedBox(x + 0.5, y + 0.5, w, h, radius);
            const double outer = Cover(d + 1.0);
            if (outer <= 0.0)
                continue;
            const double t = double(y) / (h - 1);
            Rgba c = chosen ? Lerp(Rgba{255, 226, 128, 255}, kGold, t) : Lerp(kBlueTop, kBlueBottom, t);
            if (y < h / 2)
                c = Lerp(c, Rgba{255, 255, 255, 255}, 0.18 * (1.0 - t * 2.0));
            const double rim = Cover(-(d + 5.0));
            c = Lerp(c, chosen ? Rgba{255, 248, 224, 255} : Lerp(kGold, kGoldDark, t), rim);
            c.a = 255.0 * outer;
            image.Set(x, y, c);
        }
    return image;
}

// The focus glow: a warm halo around the button's outline, transparent in the middle.
Image FocusGlow(int w, int h) {
    Image image(w, h);
    const double radius = (h - 16) * 0.45;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = RoundedBox(x + 0.5, y + 0.5, w, h, radius + 8.0) + 8.0;
            // Faded out towards the picture's edges, so that no straight edge of the halo shows.
            const double edge = std::min(std::min(x + 0.5, w - x - 0.5), std::min(y + 0.5, h - y - 0.5));
            const double glow = std::exp(-std::fabs(d) / 3.5) * std::min(1.0, edge / 6.0);
            image.Set(x, y, Rgba{255, 236, 150, 255.0 * glow});
        }
    return image;
}

// The panel frame for the nine-cell grid: 64 x 64, 24-pixel borders.
Image Panel() {
    const int n = 64;
    Image image(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double d = RoundedBox(x + 0.5, y + 0.5, n, n, 20.0);
            const double outer = Cover(d + 1.0);
            if (outer <= 0.0)
                continue;
            // Opaque: a panel opened over another hides the one below (its texts would show through).
            Rgba c{16, 28, 64, 255};
            const double rim = Cover(-(d + 4.0));
            c = Lerp(c, kGold, rim);
            c.a = 255.0 * outer;
            image.Set(x, y, c);
        }
    return image;
}

Image SliderTrack() {
    Image image(256, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 256; ++x) {
            const double d = RoundedBox(x + 0.5, y + 0.5, 256, 24, 11.0);
            const double outer = Cover(d + 1.0);
            Rgba c = Lerp(Rgba{10, 18, 44, 255}, Rgba{40, 64, 120, 255}, y / 23.0);
            c = Lerp(c, kGoldDark, Cover(-(d + 2.5)));
            c.a = 255.0 * outer;
            image.Set(x, y, c);
        }
    return image;
}

// A white bar with round ends: tinted by the layouts (the filled part of a value bar).
Image Fill() {
    Image image(256, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 256; ++x) {
            const double d = RoundedBox(x + 0.5, y + 0.5, 256, 24, 11.0);
            Rgba c = Lerp(Rgba{255, 255, 255, 255}, Rgba{200, 200, 200, 255}, y / 23.0);
            c.a = 255.0 * Cover(d + 3.0);
            image.Set(x, y, c);
        }
    return image;
}

Image Knob() {
    Image image(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const double dx = x + 0.5 - 24.0, dy = y + 0.5 - 24.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double outer = Cover(r - 22.0);
            Rgba c = Lerp(Rgba{255, 240, 180, 255}, kGoldDark, std::clamp((dy + 22.0) / 44.0, 0.0, 1.0));
            c = Lerp(c, Rgba{120, 64, 8, 255}, Cover(-(r - 19.0)));
            c.a = 255.0 * outer;
            image.Set(x, y, c);
        }
    return image;
}

Image CheckBox(bool on) {
    Image image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double d = RoundedBox(x + 0.5, y + 0.5, 64, 64, 12.0);
            const double outer = Cover(d + 1.0);
            if (outer <= 0.0)
                continue;
            Rgba c = Lerp(kBlueTop, kBlueBottom, y / 63.0);
            c = Lerp(c, kGold, Cover(-(d + 4.0)));
            if (on) {
                // A tick: two thick strokes.
                auto segment = [&](double ax, double ay, double bx, double by) {
                    const double px = x + 0.5 - ax, py = y + 0.5 - ay, vx = bx - ax, vy = by - ay;
                    const double t = std::clamp((px * vx + py * vy) / (vx * vx + vy * vy), 0.0, 1.0);
                    const double ex = px - vx * t, ey = py - vy * t;
                    return std::sqrt(ex * ex + ey * ey);
                };
                const double stroke = std::min(segment(16, 33, 28, 45), segment(28, 45, 49, 19));
                c = Lerp(c, Rgba{255, 244, 200, 255}, Cover(stroke - 5.0));
            }
            c.a = 255.0 * outer;
            image.Set(x, y, c);
        }
    return image;
}

// The medal: a gold disc with a ring and a five-pointed star, on two ribbon tails.
Image Medal() {
    const int n = 128;
    Image image(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double dx = x + 0.5 - 64.0, dy = y + 0.5 - 70.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            Rgba c{0, 0, 0, 0};
            // Ribbon tails above the disc.
            const bool left = std::fabs((x + 0.5) - (44.0 + (y + 0.5) * 0.25)) < 12.0 && y < 40;
            const bool right = std::fabs((x + 0.5) - (84.0 - (y + 0.5) * 0.25)) < 12.0 && y < 40;
            if (left || right)
                c = left ? Rgba{200, 48, 56, 255} : Rgba{48, 96, 200, 255};
            const double disc = Cover(r - 44.0);
            if (disc > 0.0) {
                Rgba g = Lerp(Rgba{255, 232, 140, 255}, kGoldDark, std::clamp((dy + 44.0) / 88.0, 0.0, 1.0));
                g = Lerp(g, Rgba{150, 90, 10, 255}, Cover(-(std::fabs(r - 36.0) - 2.0)));
                const double angle = std::atan2(dy, dx) + kPi / 2.0;
                const double k = std::cos(5.0 * angle);
                const double starRadius = 15.0 + 13.0 * (k * 0.5 + 0.5);
                g = Lerp(g, Rgba{255, 250, 220, 255}, Cover(r - starRadius));
                c = Lerp(c, g, disc);
                c.a = std::max(c.a, 255.0 * disc);
            }
            image.Set(x, y, c);
        }
    return image;
}

Image Black() {
    Image image(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.Set(x, y, Rgba{0, 0, 0, 255});
    return image;
}

// The intro picture: a dusk sky with a low sun, rolling hills and a gliding bird's silhouette.
Image IntroArt() {
    const int w = 512, h = 288;
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double t = double(y) / (h - 1);
            Rgba c = Lerp(Rgba{30, 36, 96, 255}, Rgba{250, 150, 90, 255}, std::pow(t, 1.4));
            const double sx = x - 330.0, sy = y - 190.0;
            const double sun = std::sqrt(sx * sx + sy * sy);
            c = Lerp(c, Rgba{255, 230, 150, 255}, Cover(sun - 38.0));
            c = Lerp(c, Rgba{255, 200, 120, 255}, 0.35 * std::exp(-sun / 60.0));
            const double hill1 = 210.0 + 18.0 * std::sin(x * 2.0 * kPi / 256.0) + 8.0 * std::sin(x * 2.0 * kPi / 97.0);
            const double hill2 = 236.0 + 14.0 * std::sin(x * 2.0 * kPi / 170.0 + 1.3);
            c = Lerp(c, Rgba{48, 92, 72, 255}, Cover(hill1 - y));
            c = Lerp(c, Rgba{24, 56, 44, 255}, Cover(hill2 - y));
            // The bird: two curved wings meeting at a small body.
            const double bx = x - 170.0, by = y - 100.0;
            const double wing = by + 0.004 * bx * bx - 0.25 * std::fabs(bx) * (std::fabs(bx) < 60.0 ? 1.0 : 0.0);
            if (std::fabs(bx) < 60.0 && std::fabs(wing + 8.0 - 0.002 * bx * bx) < 3.0 + (60.0 - std::fabs(bx)) / 30.0)
                c = Rgba{20, 16, 36, 255};
            image.Set(x, y, c);
        }
    return image;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ui_images <output folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    struct Output {
        const char *name;
        Image image;
    } outputs[] = {
        {"ui_button.png", Button(256, 64, false)},
        {"ui_button_on.png", Button(256, 64, true)},
        {"ui_focus.png", FocusGlow(272, 80)},
        {"ui_panel.png", Panel()},
        {"ui_slider.png", SliderTrack()},
        {"ui_knob.png", Knob()},
        {"ui_fill.png", Fill()},
        {"ui_check_off.png", CheckBox(false)},
        {"ui_check_on.png", CheckBox(true)},
        {"ui_medal.png", Medal()},
        {"ui_black.png", Black()},
        {"ui_intro.png", IntroArt()},
    };
    for (const Output &out : outputs)
        if (!WritePng(folder + out.name, out.image)) {
            std::fprintf(stderr, "make_ui_images: cannot write %s%s\n", folder.c_str(), out.name);
            return 1;
        }
    return 0;
}
