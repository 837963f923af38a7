// Writes the game's voxel models as raw voxel files into the staged resource folder: the bird's two frames, the
// coin, the flowers and decorations, the checkpoint flag and pole, the mushroom, the bomb and the two tunnel blocks.
// Each model is drawn here in model axes (x right, y up, z depth) and stored in the file's axes, which the loader
// turns back: file (X, Y, Z) = model (Y, Z, X), file voxel (x, y, z) = model voxel (z, X-1-x, y). Colours are
// stored as 6-bit palette triples.
//
// usage: make_voxels <output folder>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

class Model {
public:
    Model(int x, int y, int z) : m_x(x), m_y(y), m_z(z), m_cells(size_t(x) * y * z, -1) {}

    void Set(int x, int y, int z, const Rgb &c) {
        if (x < 0 || y < 0 || z < 0 || x >= m_x || y >= m_y || z >= m_z)
            return;
        m_cells[Index(x, y, z)] = ColourIndex(c);
    }
    void Clear(int x, int y, int z) {
        if (x >= 0 && y >= 0 && z >= 0 && x < m_x && y < m_y && z < m_z)
            m_cells[Index(x, y, z)] = -1;
    }
    bool IsSolid(int x, int y, int z) const { return m_cells[Index(x, y, z)] >= 0; }
    int SolidCount() const {
        int n = 0;
        for (int c : m_cells)
            n += c >= 0;
        return n;
    }

    bool Write(const std::string &path) const {
        if (m_palette.size() > 255)
            return false;
        const uint32_t X = uint32_t(m_y), Y = uint32_t(m_z), Z = uint32_t(m_x);
        std::vector<uint8_t> bytes;
        for (uint32_t v : {X, Y, Z}) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(v >> (8 * i)));
        }
        for (uint32_t z = 0; z < Z; ++z) {
            for (uint32_t y = 0; y < Y; ++y) {
                for (uint32_t x = 0; x < X; ++x) {
                    const int cell = m_cells[Index(int(z), int(X - 1 - x), int(y))];
                    bytes.push_back(cell < 0 ? 255 : uint8_t(cell));
                }
            }
        }
        for (int i = 0; i < 256; ++i) {
            const Rgb c = i < int(m_palette.size()) ? m_palette[size_t(i)] : Rgb{0, 0, 0};
            bytes.push_back(c.r);
            bytes.push_back(c.g);
            bytes.push_back(c.b);
        }
        FILE *file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && written;
    }

private:
    size_t Index(int x, int y, int z) const { return (size_t(z) * m_y + y) * m_x + x; }
    // Colours become 6-bit triples; equal triples share one palette entry.
    int ColourIndex(const Rgb &c) {
        const Rgb q{uint8_t(c.r >> 2), uint8_t(c.g >> 2), uint8_t(c.b >> 2)};
        for (size_t i = 0; i < m_palette.size(); ++i) {
            if (m_palette[i].r == q.r && m_palette[i].g == q.g && m_palette[i].b == q.b)
                return int(i);
        }
        m_palette.push_back(q);
        return int(m_palette.size() - 1);
    }

    int m_x, m_y, m_z;
    std::vector<int> m_cells;
    std::vector<Rgb> m_palette;
};

// Draws rows of characters into the plane z: the first row is the top (highest y). ' ' leaves the voxel alone.
struct Key {
    char ch;
    Rgb colour;
};
void DrawRows(Model &m, int z, const std::vector<const char *> &rows, const std::vector<Key> &keys) {
    const int top = int(rows.size()) - 1;
    for (int r = 0; r <= top; ++r) {
        for (int x = 0; rows[size_t(r)][x]; ++x) {
            for (const Key &k : keys) {
                if (k.ch == rows[size_t(r)][x])
                    m.Set(x, top - r, z, k.colour);
            }
        }
    }
}

const Rgb kYellow{255, 212, 40};
const Rgb kLightYellow{255, 240, 150};
const Rgb kOrange{255, 140, 30};
const Rgb kDeepOrange{236, 96, 24};
const Rgb kWhite{252, 252, 252};
const Rgb kBlack{24, 24, 40};
const Rgb kGold{255, 196, 20};
const Rgb kLightGold{255, 244, 160};
const Rgb kDarkGold{204, 136, 12};
const Rgb kStemGreen{60, 176, 60};
const Rgb kLeafGreen{100, 212, 72};
const Rgb kPink{255, 110, 180};
const Rgb kLightPink{255, 180, 220};
const Rgb kRed{236, 40, 48};
const Rgb kSky{80, 170, 255};

// The bird: 16 x 16 x 1 with its body centred near (7, 5). Frame A has the wing up, frame B down.
Model MakeBird(bool wingUp) {
    Model m(16, 16, 1);
    const std::vector<const char *> body = {
        "                ", //
        "                ", //
        "                ", //
        "                ", //
        "                ", //
        "         yyy    ", //
        "        yyyyy   ", //
        "        yywky   ", //
        "  t   yyyyyyyoo ", //
        " tt yyyyyyyyoooo", //
        " ttyyyyyyyyyyoo ", //
        "  tyyyybbbbyyy  ", //
        "   yyybbbbbbyy  ", //
        "    yybbbbbby   ", //
        "     yyyyyyy    ", //
        "                ", //
    };
    DrawRows(m, 0, body,
             {{'y', kYellow}, {'b', kLightYellow}, {'o', kOrange}, {'t', kDeepOrange}, {'w', kWhite}, {'k', kBlack}});
    const std::vector<const char *> wing = wingUp ? std::vector<const char *>{
                                                        "                ", //
                                                        "   ww           ", //
                                                        "   www          ", //
                                                        "    www         ", //
                                                        "    wwww        ", //
                                                        "     wwww       ", //
                                                        "     wwww       ", //
                                                        "      ww        ", //
                                                    }
                                                  : std::vector<const char *>{
                                                        "                ", //
                                                        "                ", //
                                                        "                ", //
                                                        "                ", //
                                                        "                ", //
                                                        "                ", //
                                                        "                ", //
                                                        "                ", //
                                                        "                ", //
                                                        "                ", //
                                                        "     wwww       ", //
                                                        "     wwww       ", //
                                                        "    wwww        ", //
                                                        "    www         ", //
                                                        "   www          ", //
                                                        "   ww           ", //
                                                    };
    // Rows of the wing picture count from the top of the 16-voxel frame.
    const int top = 15;
    for (size_t r = 0; r < wing.size(); ++r) {
        for (int x = 0; wing[r][x]; ++x) {
            if (wing[r][x] == 'w')
                m.Set(x, top - int(r), 0, kDeepOrange);
        }
    }
    return m;
}

// The coin: a gold disc one voxel deep, 7 x 7, with a light shine and a darker rim; its centre voxel is solid.
Model MakeCoin() {
    Model m(7, 7, 1);
    DrawRows(m, 0,
             {"  ddd  ", //
              " dlggd ", //
              "dlggggd", //
              "dgglggd", //
              "dggggdd", //
              " dggdd ", //
              "  ddd  "},
             {{'d', kDarkGold}, {'g', kGold}, {'l', kLightGold}});
    return m;
}

// Flowers are 5 wide and 3 deep: a stem in the middle row of depth and a blossom around the stem's top.
Model MakeFlower(const Rgb &petal, const Rgb &inner, int height) {
    Model m(5, height, 3);
    const int head = height - 3; // the blossom's centre
    for (int y = 0; y < head; ++y)
        m.Set(2, y, 1, kStemGreen);
    m.Set(1, 1, 1, kLeafGreen);
    m.Set(3, 2, 1, kLeafGreen);
    for (int dz = -1; dz <= 1; ++dz) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int d = std::abs(dx) + std::abs(dy) + std::abs(dz);
                if (d <= 2 && !(std::abs(dx) == 2 && (dy != 0 || dz != 0)))
                    m.Set(2 + dx, head + dy, 1 + dz, petal);
            }
        }
    }
    m.Set(2, head + 2, 1, petal);
    m.Set(2, head, 1, inner);
    m.Set(2, head, 0, inner);
    return m;
}

// A tuft of grass with two little blue buds.
Model MakeGrass() {
    Model m(5, 5, 3);
    DrawRows(m, 1,
             {" b  b", //
              " g  g", //
              "gg gg", //
              " ggg ", //
              "  g  "},
             {{'g', kLeafGreen}, {'b', kSky}});
    DrawRows(m, 0, {"     ", "  g  ", " g g ", "  g  ", "     "}, {{'g', kStemGreen}});
    DrawRows(m, 2, {"     ", "g    ", " g  g", "  g  ", "     "}, {{'g', kStemGreen}});
    return m;
}

// The mushroom: a red cap with white dots over a short white stem, 5 x 5 x 3.
Model MakeMushroom() {
    Model m(5, 5, 3);
    for (int z = 0; z < 3; ++z) {
        const bool middle = z == 1;
        DrawRows(m, z,
                 {middle ? " rwr " : "  r  ", //
                  middle ? "rrrwr" : " rwr ", //
                  middle ? "wrrrr" : "rrrrr", //
                  "  s  ",                    //
                  "  s  "},
                 {{'r', kRed}, {'w', kWhite}, {'s', Rgb{250, 236, 210}}});
    }
    return m;
}

// The bomb: a dark ball, 7 wide and 3 deep, with a shine, a fuse and a spark on top (8 high).
Model MakeBomb() {
    Model m(7, 8, 3);
    for (int z = 0; z < 3; ++z) {
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 7; ++x) {
                const double dx = x - 3.0, dy = y - 3.0, dz = (z - 1.0) * 2.2;
                if (dx * dx + dy * dy + dz * dz <= 11.5)
                    m.Set(x, y, z, kBlack);
            }
        }
    }
    m.Set(2, 5, 0, Rgb{120, 130, 170});
    m.Set(1, 4, 0, Rgb{90, 96, 140});
    m.Set(4, 7, 1, Rgb{160, 120, 80});
    m.Set(5, 7, 1, Rgb{255, 220, 60});
    return m;
}

// The checkpoint flag: a waving red and white checkered cloth, 9 x 6 x 1.
Model MakeFlag() {
    Model m(9, 6, 1);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool checker = ((x / 2) + (y / 2)) % 2 == 0;
            // The free end hangs down a little.
            if (x >= 7 && y == 0)
                continue;
            m.Set(x, y, 0, checker ? kRed : kWhite);
        }
    }
    return m;
}

// One piece of the flag pole: 8 high, 2 x 2 thick, white with a red ring.
Model MakeFlagpole() {
    Model m(2, 8, 2);
    for (int y = 0; y < 8; ++y) {
        for (int z = 0; z < 2; ++z) {
            for (int x = 0; x < 2; ++x)
                m.Set(x, y, z, y == 3 || y == 4 ? kRed : kWhite);
        }
    }
    return m;
}

// A tunnel block: 16 x 8 x 8 bricks with mortar lines; the second kind is golden.
Model MakeBlock(bool golden) {
    Model m(16, 8, 8);
    const Rgb brickA = golden ? Rgb{250, 200, 60} : Rgb{150, 160, 220};
    const Rgb brickB = golden ? Rgb{236, 176, 40} : Rgb{130, 140, 206};
    const Rgb mortar = golden ? Rgb{200, 130, 30} : Rgb{96, 100, 160};
    for (int z = 0; z < 8; ++z) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int row = y / 4;
                const int shifted = x + (row % 2) * 4;
                const bool joint = y % 4 == 3 || shifted % 8 == 7;
                m.Set(x, y, z, joint ? mortar : (((shifted / 8) + row) % 2 ? brickA : brickB));
            }
        }
    }
    return m;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    struct Output {
        const char *name;
        Model model;
    };
    const Output outputs[] = {
        {"vxl_bird1.vox", MakeBird(true)},
        {"vxl_bird2.vox", MakeBird(false)},
        {"vxl_coin.vox", MakeCoin()},
        {"blume1.vox", MakeFlower(kPink, kYellow, 8)},
        {"blume2.vox", MakeFlower(kSky, kWhite, 6)},
        {"blume3.vox", MakeGrass()},
        {"pilz2.vox", MakeMushroom()},
        {"bomb.vox", MakeBomb()},
        {"flag.vox", MakeFlag()},
        {"flagpole.vox", MakeFlagpole()},
        {"block1.vox", MakeBlock(false)},
        {"block2.vox", MakeBlock(true)},
    };
    for (const Output &out : outputs) {
        if (!out.model.Write(folder + out.name)) {
            std::fprintf(stderr, "make_voxels: cannot write %s%s\n", folder.c_str(), out.name);
            return 1;
        }
    }
    return 0;
}
