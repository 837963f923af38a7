// `QV::Font`: loading a font through FreeType, baking glyphs into atlas textures, measuring and drawing UTF-8 text.
#include "graphics/Font.h"

#include "foundation/Files.h"
#include "foundation/StringHash.h"
#include "foundation/TextEncoding.h"
#include "graphics/Context.h"
#include "graphics/Image.h"
#include "graphics/Ral.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace QV {

namespace {

// One FreeType library for all fonts, created by the first Load and released with the last font that holds it.
FT_Library g_library = nullptr;
int g_libraryUsers = 0;

// Glyph cells in the atlas are kept this many pixels apart, so filtering never bleeds between neighbours.
constexpr int kCellGap = 4;
// A lazily rendered glyph's block is this much larger than its bitmap in each direction.
constexpr uint32_t kLazyMargin = 4;
// The shadow must stay inside the cell and inside a lazily rendered glyph's block.
constexpr int kMaxShadowOffset = 3;

constexpr float kNoLimit = 10000000.0f;
constexpr int kDefaultMaxCharacters = 10000;

FT_Face AsFace(void *face) {
    return static_cast<FT_Face>(face);
}

// Reads the character above 0x7F at p (see DecodeUtf8Char: a malformed one is one character, drawn as the face's
// missing-glyph box). Gives its length, its code and the bucket its glyph is cached in: the last byte of a
// well-formed sequence, or 0, which no such byte is, for every malformed character, so they all share one box.
unsigned ReadCharacter(const unsigned char *p, uint32_t &code, uint32_t &bucket) {
    const unsigned length = DecodeUtf8Char(reinterpret_cast<const char *>(p), kMaxUtf8CharBytes, code);
    bucket = code == kUtf8Malformed ? 0u : p[length - 1];
    return length;
}

// FreeType's glyph of a character; the missing-glyph box (0) for a malformed one.
FT_UInt GlyphIndexOf(FT_Face face, uint32_t character) {
    return character == kUtf8Malformed ? 0 : FT_Get_Char_Index(face, character);
}

// out := m x v for a column-major 4 x 4 matrix.
void Transform4(const float m[16], const float v[4], float out[4]) {
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// Window pixels per drawing unit along a direction at a point: projection x model view, the division by w and the
// viewport's half sizes. 0 when the point lies behind the eye or the viewport is not known.
float PixelsPerUnit(const float clip[4], const float direction[4], int viewportWidth, int viewportHeight) {
    if (!(clip[3] > 0.0f) || viewportWidth <= 0 || viewportHeight <= 0)
        return 0.0f;
    const float *projection = RAL::GetMatrix(RAL::MatrixMode::Projection);
    const float *modelView = RAL::GetMatrix(RAL::MatrixMode::ModelView);
    float eye[4];
    float d[4];
    Transform4(modelView, direction, eye);
    Transform4(projection, eye, d);
    // The derivative of clip.xy / clip.w along the direction.
    const float w = clip[3];
    const float dx = (d[0] * w - clip[0] * d[3]) / (w * w) * 0.5f * float(viewportWidth);
    const float dy = (d[1] * w - clip[1] * d[3]) / (w * w) * 0.5f * float(viewportHeight);
    const float pixels = std::sqrt(dx * dx + dy * dy);
    return std::isfinite(pixels) ? pixels : 0.0f;
}

// A side shorter than the least one grows about its middle to it; empty sides stay empty (they draw nothing).
void Widen(float &from, float &to, float least) {
    const float length = to - from;
    if (length > 0.0f && length < least) {
        const float middle = (from + to) * 0.5f;
        from = middle - least * 0.5f;
        to = middle + least * 0.5f;
    }
}

void DrainGlErrors() {
    for (int i = 0; i < 32 && RAL::GetError() != 0; ++i) {
    }
}

} // namespace

struct Font::RenderedGlyph {
    FT_BitmapGlyph bitmap = nullptr;
    long advance = 0; // 26.6
    int top = 0;
    int left = 0;
    int rsbDelta = 0;
};

Font::Font(uint32_t /*id*/) {}

Font::~Font() {
    Font::Unload();
}

void Font::SetParameters(const ResourceParameter *parameters, unsigned count) {
    if (!parameters)
        return;
    constexpr uint32_t kTrue = StringHash("true");
    for (unsigned i = 0; i < count; ++i) {
        const ResourceParameter &p = parameters[i];
        if (p.key == 0)
            continue;
        const char *value = p.value.c_str();
        switch (p.key) {
        case StringHash("size"):
            m_size = p.value.ToInt();
            break;
        case StringHash("bold"):
            m_bold = p.valueHash == kTrue;
            break;
        case StringHash("char_width"):
            m_charWidth = std::strtof(value, nullptr);
            break;
        case StringHash("tab"):
            m_tabWidth = std::strtof(value, nullptr);
            break;
        case StringHash("premultiply"):
            m_premultiply = p.valueHash == kTrue;
            break;
        case StringHash("color"):
            ParseColor4b(value, m_color);
            m_endColor = m_color;
            break;
        case StringHash("end_color"):
            ParseColor4b(value, m_endColor);
            break;
        case StringHash("shadow"):
            ParseColor4b(value, m_shadowColor);
            break;
        case StringHash("shadow_offset"): {
            // "x,y"; a value the text does not supply keeps its old value.
            char *end = nullptr;
            const long x = std::strtol(value, &end, 10);
            if (end != value) {
                m_shadowOffsetX = static_cast<int>(std::clamp(x, 0L, long(kMaxShadowOffset)));
                if (*end == ',') {
                    const char *second = end + 1;
                    const long y = std::strtol(second, &end, 10);
                    if (end != second)
                        m_shadowOffsetY = static_cast<int>(std::clamp(y, 0L, long(kMaxShadowOffset)));
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

bool Font::Load(const FileData &file) {
    return LoadBytes(file.GetData(), file.GetSize());
}

bool Font::LoadBytes(const unsigned char *bytes, size_t size) {
    Unload();
    // A size of 0 or less has no pixel size and no atlas.
    if (m_size <= 0 || !bytes || size == 0)
        return false;
    if (!m_vertices.Allocate(BatchGlyphs * 6)) {
        Unload();
        return false;
    }

    if (!g_library && FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        Unload();
        return false;
    }
    ++g_libraryUsers;
    m_loaded = true;

    // FreeType reads the face from this copy for as long as the face exists.
    m_fileCopy = static_cast<unsigned char *>(std::malloc(size));
    if (!m_fileCopy) {
        Unload();
        return false;
    }
    std::memcpy(m_fileCopy, bytes, size);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(g_library, m_fileCopy, static_cast<FT_Long>(size), 0, &face) != 0) {
        Unload();
        return false;
    }
    m_face = face;

    const int pixelSize = PixelSizeFor(m_size);
    m_metricScale = 2.0f / 3.0f;
    if (m_bold)
        face->style_flags |= 1; // marks the face only; the rendering stays the same
    if (pixelSize <= 0 ||
        FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(pixelSize), static_cast<FT_UInt>(pixelSize)) != 0) {
        Unload();
        return false;
    }

    m_glyphs = new (std::nothrow) Glyph_TextGL[AtlasGlyphCount]();
    // Room for a square of 96 cells of about the nominal size: truncate(sqrt(96) + 1) = 10 cells a side.
    const uint64_t side = uint64_t(static_cast<uint32_t>(std::sqrt(float(AtlasGlyphCount)) + 1.0f)) * uint64_t(m_size);
    if (!m_glyphs || side > MaxAtlasSide) {
        Unload();
        return false;
    }
    m_atlasWidth = m_atlasHeight = NextPowerOfTwo(static_cast<uint32_t>(side));

    if (!BakeAtlas()) {
        Unload();
        return false;
    }
    return true;
}

bool Font::BakeAtlas() {
    unsigned char *block = nullptr;
    for (;;) {
        block = static_cast<unsigned char *>(std::calloc(size_t(m_atlasWidth) * m_atlasHeight, 4));
        if (!block)
            return false;
        m_lineHeight = static_cast<float>(m_size);
        PackingPen pen;
        bool fits = true;
        for (uint32_t c = 0x20; c <= 0x7F; ++c) {
            Glyph_TextGL &record = m_glyphs[c - 0x20];
            // A record of an earlier, too small atlas starts over empty.
            record = Glyph_TextGL();
            record.character = c;
            RenderedGlyph glyph;
            if (!RenderGlyph(c, glyph))
                continue;
            const bool placed = PlaceGlyph(block, m_atlasWidth, m_atlasHeight, pen, record, glyph);
            FT_Done_Glyph(reinterpret_cast<FT_Glyph>(glyph.bitmap));
            if (!placed) {
                fits = false;
                break;
            }
        }
        if (fits)
            break;
        // Only the height grows, and never beyond the largest side.
        std::free(block);
        block = nullptr;
        if (m_atlasHeight >= MaxAtlasSide)
            return false;
        m_atlasHeight *= 2;
    }

    RAL::GenTextures(1, &m_atlasTexture);
    if (m_atlasTexture == 0) {
        std::free(block);
        return false;
    }
    RAL::BindTexture(m_atlasTexture);
    ApplyTextureSettings(true);
    if (m_premultiply)
        PremultiplyAlpha(block, uint64_t(m_atlasWidth) * m_atlasHeight);
    // Errors left over from earlier calls must not count against this upload.
    DrainGlErrors();
    UploadBlock(block, m_atlasWidth, m_atlasHeight, true);
    if (RAL::GetError() != 0) {
        // Retry without mipmaps; the block is already premultiplied.
        DrainGlErrors();
        ApplyTextureSettings(false);
        UploadBlock(block, m_atlasWidth, m_atlasHeight, false);
        if (RAL::GetError() != 0) {
            DrainGlErrors();
            std::free(block);
            return false;
        }
    }
    for (uint32_t i = 0; i < AtlasGlyphCount; ++i)
        m_glyphs[i].texture = m_atlasTexture;
    std::free(block);
    return true;
}

void Font::ApplyTextureSettings(bool mipmaps) {
    RAL::SetTextureWrap(RAL::TextureWrap::ClampToEdge, RAL::TextureWrap::ClampToEdge);
    RAL::SetTextureFilter(mipmaps ? RAL::TextureFilter::BilinearMipmapNearest : RAL::TextureFilter::Bilinear);
    RAL::SetGenerateMipmap(mipmaps);
}

void Font::UploadBlock(unsigned char *block, uint32_t width, uint32_t height, bool /*mipmaps*/) {
    const RAL::TextureFormat format = IsAlphaMode() ? RAL::TextureFormat::Alpha : RAL::TextureFormat::RGBA;
    RAL::PrepareTexImage(int(width), int(height), format, RAL::PixelType::UnsignedByte, block);
    RAL::TexImage2D(format, int(width), int(height), RAL::PixelType::UnsignedByte, block);
}

bool Font::IsAlphaMode() const {
    return m_color.a == 0 && !m_premultiply;
}

bool Font::RenderGlyph(uint32_t character, RenderedGlyph &out) {
    FT_Face face = AsFace(m_face);
    if (!face)
        return false;
    const FT_UInt index = GlyphIndexOf(face, character);
    // Outlines only: embedded bitmaps may be 1-bit, the atlas wants 8-bit coverage.
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0)
        return false;
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(glyph);
        return false;
    }
    FT_BitmapGlyph bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap &bm = bitmap->bitmap;
    if (bm.rows != 0 && bm.width != 0 && bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
        FT_Done_Glyph(glyph);
        return false;
    }
    out.bitmap = bitmap;
    out.advance = face->glyph->advance.x;
    out.top = bitmap->top;
    out.left = face->glyph->bitmap_left;
    out.rsbDelta = static_cast<int>(face->glyph->rsb_delta);
    return true;
}

bool Font::PlaceGlyph(unsigned char *block, uint32_t blockWidth, uint32_t blockHeight, PackingPen &pen,
                      Glyph_TextGL &record, const RenderedGlyph &glyph) {
    const FT_Bitmap &bm = glyph.bitmap->bitmap;
    int cellWidth = static_cast<int>(bm.width);
    int cellHeight = static_cast<int>(bm.rows);
    if (m_shadowColor.a != 0) {
        cellWidth += m_shadowOffsetX;
        cellHeight += m_shadowOffsetY;
    }
    record.advance = static_cast<float>(glyph.advance) / 64.0f * m_metricScale;
    record.bitmapLeft = glyph.left;
    record.rsbDelta = glyph.rsbDelta;
    record.xOffset = static_cast<float>(glyph.left) * m_metricScale;
    if (blockWidth == 0)
        return true;

    record.yOffset = static_cast<float>(m_size - glyph.top - 1) * m_metricScale;
    record.width = static_cast<float>(cellWidth) * m_metricScale;
    record.height = static_cast<float>(cellHeight) * m_metricScale;
    record.glyphIndex = GlyphIndexOf(AsFace(m_face), record.character);
    if (!block) {
        record.u_min = 0.0f;
        record.v_min = 0.0f;
        record.u_max = 1.0f;
        record.v_max = 1.0f;
        return true;
    }
    const int width = static_cast<int>(blockWidth);
    const int height = static_cast<int>(blockHeight);
    if (cellWidth > width) {
        // No row could hold it: the glyph keeps its advance but draws nothing.
        record.width = 0.0f;
        record.height = 0.0f;
        return true;
    }

    // Shelf packing: glyphs fill a row left to right; a glyph that does not fit starts the next row.
    int right = pen.x + cellWidth;
    if (right >= width) {
        pen.x = 0;
        right = cellWidth;
        pen.y += pen.rowHeight + kCellGap;
    }
    if (pen.x == 0)
        pen.rowHeight = 0;
    pen.rowHeight = std::max(pen.rowHeight, cellHeight);
    const int bottom = pen.y + cellHeight;
    if (bottom >= height)
        return false;

    CopyGlyphPixels(block, blockWidth, pen.x, pen.y, glyph);

    record.u_min = static_cast<float>(pen.x) / static_cast<float>(width);
    record.v_min = static_cast<float>(pen.y) / static_cast<float>(height);
    record.u_max = static_cast<float>(right) / static_cast<float>(width);
    record.v_max = static_cast<float>(bottom) / static_cast<float>(height);
    pen.x = right + kCellGap;
    return true;
}

void Font::CopyGlyphPixels(unsigned char *block, uint32_t blockWidth, int penX, int penY, const RenderedGlyph &glyph) {
    const FT_Bitmap &bm = glyph.bitmap->bitmap;
    const unsigned rows = bm.rows;
    const unsigned columns = bm.width;
    if (rows == 0 || columns == 0 || !bm.buffer)
        return;
    // The pitch is the step from one row to the next; a negative pitch means the last row comes first in memory.
    const long pitch = bm.pitch;
    const unsigned char *topRow = pitch >= 0 ? bm.buffer : bm.buffer + (long(rows) - 1) * -pitch;
    auto sourceRow = [&](unsigned row) { return topRow + long(row) * pitch; };

    if (IsAlphaMode()) {
        for (unsigned row = 0; row < rows; ++row)
            std::memcpy(block + size_t(penY + row) * blockWidth + size_t(penX), sourceRow(row), columns);
        return;
    }

    if (m_color.a == 0) {
        // Premultiplication alone: the glyphs are baked white, for good.
        m_color = Color4b(255, 255, 255, 255);
        m_endColor = m_color;
    }
    if (m_shadowColor.a != 0) {
        for (unsigned row = 0; row < rows; ++row) {
            const unsigned char *src = sourceRow(row);
            unsigned char *dst =
                block + (size_t(penY + m_shadowOffsetY + row) * blockWidth + size_t(penX + m_shadowOffsetX)) * 4;
            for (unsigned col = 0; col < columns; ++col, dst += 4) {
                const unsigned k = src[col];
                if (k == 0)
                    continue;
                dst[0] = m_shadowColor.r;
                dst[1] = m_shadowColor.g;
                dst[2] = m_shadowColor.b;
                dst[3] = static_cast<unsigned char>((unsigned(m_shadowColor.a) * k) >> 8);
            }
        }
    }

    // The vertical gradient from the colour (top row) to the end colour (bottom row), on components 0 to 255.
    const float from[3] = {float(m_color.r), float(m_color.g), float(m_color.b)};
    const float to[3] = {float(m_endColor.r), float(m_endColor.g), float(m_endColor.b)};
    for (unsigned row = 0; row < rows; ++row) {
        // A single row takes the colour itself.
        const float t = rows > 1 ? static_cast<float>(row) / static_cast<float>(rows - 1) : 0.0f;
        unsigned char rowColor[3];
        for (int i = 0; i < 3; ++i)
            rowColor[i] = static_cast<unsigned char>(from[i] + (to[i] - from[i]) * t);
        const unsigned char *src = sourceRow(row);
        unsigned char *dst = block + (size_t(penY + row) * blockWidth + size_t(penX)) * 4;
        for (unsigned col = 0; col < columns; ++col, dst += 4) {
            const unsigned k = src[col];
            if (k == 0)
                continue;
            if (dst[0] == 0 && dst[1] == 0 && dst[2] == 0 && dst[3] == 0) {
                dst[0] = rowColor[0];
                dst[1] = rowColor[1];
                dst[2] = rowColor[2];
                dst[3] = static_cast<unsigned char>(k);
            } else {
                for (int i = 0; i < 3; ++i)
                    dst[i] =
                        static_cast<unsigned char>((unsigned(dst[i]) * (255 - k) + unsigned(rowColor[i]) * k) >> 8);
                dst[3] = static_cast<unsigned char>(std::max(unsigned(dst[3]), k));
            }
        }
    }
}

void Font::Unload() {
    m_vertices.Allocate(0);
    if (!m_loaded)
        return;
    m_loaded = false;
    if (m_buckets) {
        for (uint32_t b = 0; b < BucketCount; ++b) {
            GlyphBucket *bucket = m_buckets[b];
            if (!bucket)
                continue;
            for (unsigned i = 0; i < bucket->GetCount(); ++i) {
                Glyph_TextGL *record = bucket->At(i);
                if (record && record->texture != 0)
                    RAL::DeleteTextures(1, &record->texture);
            }
            delete bucket; // deletes its records
        }
        delete[] m_buckets;
        m_buckets = nullptr;
    }
    if (m_atlasTexture != 0)
        RAL::DeleteTextures(1, &m_atlasTexture);
    delete[] m_glyphs;
    m_glyphs = nullptr;
    if (m_face) {
        FT_Done_Face(AsFace(m_face));
        m_face = nullptr;
    }
    if (--g_libraryUsers == 0) {
        FT_Done_FreeType(g_library);
        g_library = nullptr;
    }
    std::free(m_fileCopy);
    m_fileCopy = nullptr;
    m_atlasWidth = 0;
    m_atlasHeight = 0;
}

const Glyph_TextGL *Font::GetAtlasGlyph(uint32_t character) const {
    if (!m_glyphs || character < 0x20 || character > 0x7F)
        return nullptr;
    return &m_glyphs[character - 0x20];
}

const GlyphBucket *Font::GetGlyphBucket(uint32_t bucket) const {
    if (!m_buckets || bucket >= BucketCount)
        return nullptr;
    return m_buckets[bucket];
}

const Glyph_TextGL *Font::FindLazyGlyph(uint32_t code, uint32_t bucket) const {
    const GlyphBucket *records = GetGlyphBucket(bucket);
    if (!records)
        return nullptr;
    for (unsigned i = 0; i < records->GetCount(); ++i) {
        const Glyph_TextGL *record = records->At(i);
        if (record->character == code)
            return record;
    }
    return nullptr;
}

Glyph_TextGL *Font::CreateLazyGlyph(uint32_t code, uint32_t bucketIndex) {
    if (!m_buckets) {
        m_buckets = new (std::nothrow) GlyphBucket *[BucketCount]();
        if (!m_buckets)
            return nullptr;
    }
    GlyphBucket *&bucket = m_buckets[bucketIndex];
    if (!bucket) {
        bucket = new (std::nothrow) GlyphBucket();
        if (!bucket)
            return nullptr;
    }
    Glyph_TextGL *record = new (std::nothrow) Glyph_TextGL();
    if (!record)
        return nullptr;
    record->character = code;
    if (bucket->Add(record) == 0) {
        delete record;
        return nullptr;
    }

    // Failures below leave the record empty (texture 0): it draws nothing and advances by 0.
    RenderedGlyph glyph;
    if (!RenderGlyph(code, glyph))
        return record;
    const FT_Bitmap &bm = glyph.bitmap->bitmap;
    uint32_t width = bm.width + kLazyMargin;
    uint32_t height = bm.rows + kLazyMargin;
    if (!RAL::IsNPOTMipmapSupported()) {
        width = NextPowerOfTwo(width);
        height = NextPowerOfTwo(height);
    }
    unsigned char *block = static_cast<unsigned char *>(std::calloc(size_t(width) * height, 4));
    if (!block) {
        FT_Done_Glyph(reinterpret_cast<FT_Glyph>(glyph.bitmap));
        return record;
    }
    PackingPen pen;
    if (PlaceGlyph(block, width, height, pen, *record, glyph)) {
        RAL::GenTextures(1, &record->texture);
        if (record->texture != 0) {
            RAL::BindTexture(record->texture);
            ApplyTextureSettings(true);
            if (m_premultiply)
                PremultiplyAlpha(block, uint64_t(width) * height);
            UploadBlock(block, width, height, true);
        }
    }
    std::free(block);
    FT_Done_Glyph(reinterpret_cast<FT_Glyph>(glyph.bitmap));
    return record;
}

float Font::Kerning(uint32_t previous, uint32_t current) const {
    FT_Vector delta;
    if (!m_face || FT_Get_Kerning(AsFace(m_face), previous, current, FT_KERNING_UNFITTED, &delta) != 0)
        return 0.0f;
    return static_cast<float>(delta.x);
}

float Font::TextWidth(const char *text, int maxCharacters, bool stopAtSpace) {
    if (!text || !m_loaded)
        return 0.0f;
    const int limit = maxCharacters > 0 ? maxCharacters : kDefaultMaxCharacters;
    float width = 0.0f;
    uint32_t previous = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (int n = 0; n < limit && *p != 0; ++n) {
        const unsigned c = *p;
        if (stopAtSpace && c == ' ')
            break;
        if (c == '\t') {
            // The next tab stop ends the segment.
            if (m_tabWidth > 0.0f) {
                const float t = m_tabWidth * m_drawScale;
                width = width - std::fmod(width, t) + t;
            }
            break;
        }
        if (c < 0x20)
            break;
        const Glyph_TextGL *record;
        if (c <= 0x7F) {
            record = &m_glyphs[c - 0x20];
            ++p;
        } else {
            uint32_t code = 0;
            uint32_t bucket = 0;
            p += ReadCharacter(p, code, bucket);
            record = FindLazyGlyph(code, bucket);
        }
        if (!record)
            continue;
        if (m_charWidth > 0.0f) {
            width += m_charWidth;
        } else {
            if (previous != 0)
                width += Kerning(previous, record->glyphIndex) * m_metricScale / 64.0f;
            width += record->advance;
        }
        previous = record->glyphIndex;
    }
    return width * m_drawScale;
}

void Font::NewLine(Vector3D<float> &pen, float lineStartX, uint32_t &previousGlyph) const {
    pen.x = lineStartX;
    pen.y += m_lineHeight * m_drawScale;
    previousGlyph = 0;
}

void Font::MeasurePixel(const Vector3D<float> &pen) {
    m_pixelWidth = 0.0f;
    m_pixelHeight = 0.0f;
    int viewportWidth = 0;
    int viewportHeight = 0;
    RAL::GetAppliedViewportSize(viewportWidth, viewportHeight);
    const float point[4] = {pen.x, pen.y, pen.z, 1.0f};
    float eye[4];
    float clip[4];
    Transform4(RAL::GetMatrix(RAL::MatrixMode::ModelView), point, eye);
    Transform4(RAL::GetMatrix(RAL::MatrixMode::Projection), eye, clip);
    const float alongX[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const float alongY[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const float pixelsX = PixelsPerUnit(clip, alongX, viewportWidth, viewportHeight);
    const float pixelsY = PixelsPerUnit(clip, alongY, viewportWidth, viewportHeight);
    if (pixelsX > 0.0f)
        m_pixelWidth = 1.0f / pixelsX;
    if (pixelsY > 0.0f)
        m_pixelHeight = 1.0f / pixelsY;
}

void Font::AddQuad(const Glyph_TextGL &glyph, const Vector3D<float> &pen) {
    float x0 = pen.x + glyph.xOffset * m_drawScale;
    float y0 = pen.y + glyph.yOffset * m_drawScale;
    float x1 = x0 + glyph.width * m_drawScale;
    float y1 = y0 + glyph.height * m_drawScale;
    // Shrunk below a pixel, a quad could fall between pixel centres and lose the whole glyph: it is drawn one pixel
    // wide (high) about its middle instead, its texture rectangle stretched over it, so the glyph's filtered ink
    // lands on the pixel it belongs to.
    Widen(x0, x1, m_pixelWidth);
    Widen(y0, y1, m_pixelHeight);
    // With the y axis pointing up the rows swap places; the texture coordinates stay.
    const float top = m_flipY ? y1 : y0;
    const float bottom = m_flipY ? y0 : y1;
    using V3 = Vector3D<float>;
    using V2 = Vector2D<float>;
    m_vertices.AddVertex(V3(x0, top, 0.0f), V2(glyph.u_min, glyph.v_min));
    m_vertices.AddVertex(V3(x0, bottom, 0.0f), V2(glyph.u_min, glyph.v_max));
    m_vertices.AddVertex(V3(x1, top, 0.0f), V2(glyph.u_max, glyph.v_min));
    m_vertices.AddVertex(V3(x1, top, 0.0f), V2(glyph.u_max, glyph.v_min));
    m_vertices.AddVertex(V3(x0, bottom, 0.0f), V2(glyph.u_min, glyph.v_max));
    m_vertices.AddVertex(V3(x1, bottom, 0.0f), V2(glyph.u_max, glyph.v_max));
}

float Font::DrawText(const char *text, float maxWidth, bool widthOnly, float *widestLine, float maxHeight) {
    if (!text || !m_loaded)
        return 0.0f;
    if (widestLine)
        *widestLine = 0.0f;
    const bool wrap = maxWidth > 0.0f;
    if (!wrap)
        maxWidth = kNoLimit;
    if (maxHeight <= 0.0f)
        maxHeight = kNoLimit;

    Vector3D<float> pen = m_pen;
    const float lineStartX = pen.x;
    if (!widthOnly) {
        m_vertices.Reset();
        m_vertices.Bind();
        RAL::Enable(RAL::Capability::Blend);
        MeasurePixel(pen);
    }
    bool afterBlank = false;
    uint32_t previous = 0;
    uint32_t glyphsInBatch = 0;
    uint32_t boundTexture = 0;

    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (;;) {
        if (afterBlank && wrap) {
            afterBlank = false;
            // The next word goes to a new line when it would reach the right edge.
            const float wordWidth = TextWidth(reinterpret_cast<const char *>(p), 0, true);
            if ((pen.x - lineStartX) + wordWidth >= maxWidth) {
                NewLine(pen, lineStartX, previous);
                if (pen.y >= maxHeight)
                    break;
            }
        }
        const unsigned c = *p;
        if (c == 0)
            break;
        const Glyph_TextGL *record = nullptr;
        if (c >= 0x20 && c <= 0x7F) {
            record = &m_glyphs[c - 0x20];
            if (c == ' ')
                afterBlank = true;
            ++p;
        } else if (c == '\n') {
            NewLine(pen, lineStartX, previous);
            if (pen.y >= maxHeight)
                break;
            ++p;
            continue;
        } else if (c == '\t') {
            if (m_tabWidth > 0.0f) {
                const float t = m_tabWidth * m_drawScale;
                pen.x = pen.x + t - std::fmod(pen.x - lineStartX, t);
            }
            ++p;
            continue;
        } else if (c < 0x20) {
            ++p;
            continue;
        } else {
            uint32_t code = 0;
            uint32_t bucket = 0;
            const unsigned length = ReadCharacter(p, code, bucket);
            record = FindLazyGlyph(code, bucket);
            if (!record) {
                record = CreateLazyGlyph(code, bucket);
                // Creating the glyph bound its own texture; the quads waiting in the list belong to the other.
                if (!widthOnly && boundTexture != 0)
                    RAL::BindTexture(boundTexture);
            }
            p += length;
            if (!record)
                continue;
        }

        if (previous != 0) {
            if (m_charWidth > 0.0f)
                pen.x += m_charWidth * m_drawScale;
            else
                pen.x += Kerning(previous, record->glyphIndex) * m_metricScale / 64.0f;
        }
        previous = record->glyphIndex;

        if (!widthOnly) {
            if (record->texture != boundTexture) {
                if (m_vertices.GetVertexCount() != 0) {
                    m_vertices.Draw();
                    m_vertices.Reset();
                }
                RAL::BindTexture(record->texture);
                boundTexture = record->texture;
            }
            if (++glyphsInBatch >= BatchGlyphs) {
                m_vertices.Draw();
                m_vertices.Reset();
                glyphsInBatch = 0;
            }
            AddQuad(*record, pen);
        }

        pen.x += (m_charWidth > 0.0f ? m_charWidth : record->advance) * m_drawScale;
        if (widestLine && pen.x - lineStartX > *widestLine)
            *widestLine = pen.x - lineStartX;
    }

    if (!widthOnly) {
        if (m_vertices.GetVertexCount() != 0)
            m_vertices.Draw();
        m_vertices.Reset();
    }
    return (pen.y - m_pen.y) + m_lineHeight * m_drawScale;
}

float Font::FitWithEllipsis(StringDyn &text, float width) {
    static const char kEllipsis[] = "\xE2\x80\xA6";
    // Laid out first: that renders the glyphs of characters above 0x7F, which TextWidth then knows.
    float whole = 0.0f;
    DrawText(text.c_str(), -1.0f, true, &whole, 0.0f);
    if (whole <= width)
        return whole;
    float ellipsisWidth = 0.0f;
    DrawText(kEllipsis, -1.0f, true, &ellipsisWidth, 0.0f);
    const char *t = text.c_str();
    const unsigned length = text.GetLength();
    // The longest start that fits, in characters, by halving (a longer start is never narrower), so a long run of
    // boxes costs a few measurements, not one per character.
    unsigned low = 0;
    unsigned high = CountUtf8Chars(t, length);
    while (low < high) {
        const unsigned middle = low + (high - low + 1) / 2;
        if (TextWidth(t, int(middle), false) + ellipsisWidth <= width)
            low = middle;
        else
            high = middle - 1;
    }
    unsigned bytes = Utf8PrefixBytes(t, length, low);
    // "Jo …" reads worse than "Jo…".
    while (bytes > 0 && t[bytes - 1] == ' ')
        --bytes;
    text.RemoveLast(length - bytes);
    text.Append(kEllipsis);
    float fitted = 0.0f;
    DrawText(text.c_str(), -1.0f, true, &fitted, 0.0f);
    return fitted;
}

} // namespace QV
