// Writes the in-game screen's interface pictures into the staged resource folder: the rounded panel behind the score
// and the goals ("hud_panel.png", drawn as a nine-cell frame), the energy bar's frame and fill ("hud_bar_frame.png",
// "hud_bar_fill.png"), the pause button ("hud_pause.png"), the share button of the unlock popup ("hud_share.png"),
// the goal star ("hud_star.png") and the slats of the roller blind that opens and closes the screen
// ("hud_rollo.png"). Pictures are white or lightly shaded so the layouts tint them; every build writes the same
// bytes.
//
// usage: make_hud_images <output folder>

#include "PngImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using QVTools::FromUnit;
using QVTools::Image;
using QVTools::WritePng;

// Signed distance from (x, y) to a rounded rectangle centred in w x h with corner radius r (negative inside).
double RoundedBox(double x, double y, double w, double h, double r) {
    const double qx = std::fabs(x - w * 0.5) - (w * 0.5 - r);
    const double qy = std::fabs(y - h * 0.5) - (h * 0.5 - r);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// Coverage of a one-pixel wide edge at signed distance d.
double Cover(double d) {
    return std::clamp(0.5 - d, 0.0, 1.0);
}

// A rounded panel: white body with a slightly darker rim and a soft top light, so a tint keeps some depth.
Image Panel(int w, int h, double radius, double rim) {
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double d = RoundedBox(x + 0.5, y + 0.5, w, h, radius);
            const double inside = Cover(d);
            const double body = Cover(d + rim);
            const double light = 1.0 - 0.12 * (double(y) / h);
            const double shade = body * light + (1.0 - body) * 0.72;
            image.Set(x, y, FromUnit({shade, shade, shade, inside}));
        }
    }
    return image;
}

// The energy bar's fill: white with a highlight band in its upper third, rounded ends.
Image BarFill(int w, int h) {
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        const double v = (y + 0.5) / h;
        const double shine = v < 0.4 ? 1.0 : 0.82 - 0.2 * (v - 0.4);
        for (int x = 0; x < w; ++x)
            image.Set(x, y, FromUnit({shine, shine, shine, Cover(RoundedBox(x + 0.5, y + 0.5, w, h, h * 0.5))}));
    }
    return image;
}

// Two vertical bars in a disc.
Image Pause(int size) {
    Image image(size, size);
    const double c = size * 0.5;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double disc = Cover(std::hypot(px - c, py - c) - (c - 1.0));
            const double ring = Cover(std::hypot(px - c, py - c) - (c - 4.0));
            // Two 10 x 30 bars centred 8 pixels left and right of the centre.
            const double barL = Cover(RoundedBox(px - (c - 8.0) + 5.0, py - c + 15.0, 10.0, 30.0, 3.0));
            const double barR = Cover(RoundedBox(px - (c + 8.0) + 5.0, py - c + 15.0, 10.0, 30.0, 3.0));
            const double bars = std::max(barL, barR);
            // Dark disc with a white rim and white bars.
            const double white = std::max(bars, disc - ring);
            const double g = 0.18 + 0.82 * white;
            image.Set(x, y, FromUnit({g, g, g, disc * (0.55 + 0.45 * std::max(white, 0.0))}));
        }
    }
    return image;
}

// A five-pointed star.
Image Star(int size) {
    Image image(size, size);
    const double c = size * 0.5, outer = c - 1.0, inner = outer * 0.45;
    const double pi = 3.14159265358979323846;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            double a = std::atan2(dx, -dy);
            if (a < 0)
                a += 2 * pi;
            const double sector = std::fmod(a, 2 * pi / 5) / (2 * pi / 5); // 0..1 within a point
            const double t = std::fabs(sector - 0.5) * 2.0;                // 0 at the tip, 1 at the notch
            const double limit = outer + (inner - outer) * (1.0 - t);
            const double r = std::hypot(dx, dy);
            const double alpha = Cover(r - limit);
            const double g = 1.0 - 0.25 * (r / outer);
            image.Set(x, y, FromUnit({g, g, g, alpha}));
        }
    }
    return image;
}

// Horizontal slats of a roller blind, each lit from above with a dark seam below.
Image Rollo(int w, int h) {
    Image image(w, h);
    const int slat = 16;
    for (int y = 0; y < h; ++y) {
        const double v = double(y % slat) / slat;
        double g = 0.95 - 0.35 * v;
        if (y % slat >= slat - 2)
            g = 0.35;
        for (int x = 0; x < w; ++x)
            image.Set(x, y, FromUnit({g, g, g, 1.0}));
    }
    return image;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hud_images <output folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    struct Output {
        const char *name;
        Image image;
    };
    const Output outputs[] = {
        {"hud_panel.png", Panel(64, 64, 14.0, 2.5)},
        {"hud_bar_frame.png", Panel(64, 24, 12.0, 3.0)},
        {"hud_bar_fill.png", BarFill(64, 16)},
        {"hud_pause.png", Pause(64)},
        {"hud_share.png", Panel(128, 48, 20.0, 3.0)},
        {"hud_star.png", Star(32)},
        {"hud_rollo.png", Rollo(64, 64)},
    };
    for (const Output &o : outputs) {
        if (!WritePng(folder + o.name, o.image)) {
            std::fprintf(stderr, "make_hud_images: cannot write %s%s\n", folder.c_str(), o.name);
            return 1;
        }
    }
    return 0;
}
