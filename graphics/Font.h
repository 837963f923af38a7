// `QV::Font`: UTF-8 text drawn from a TrueType or CFF font through FreeType, with its glyphs baked into textures.
// An asset of the registry (kind 4); the layout renderer, the floating texts and the game measure and draw with it.
#pragma once

#include "foundation/Array.h"
#include "foundation/Color4b.h"
#include "foundation/MathUtil.h"
#include "foundation/ResourceParameter.h"
#include "foundation/String.h"
#include "graphics/Texture.h"
#include "graphics/VertexList.h"

#include <cstdint>

namespace QV {

class FileData;

// One glyph: where it lies in its texture, its size and offsets in drawing units, and its advance. The atlas
// records of the characters 0x20 to 0x7F and the records of lazily rendered characters share it.
struct Glyph_TextGL {
    uint32_t texture; // the atlas, or the glyph's own texture
    float u_min, v_min, u_max, v_max;
    float width, height;
    float xOffset, yOffset;
    float advance;
    int32_t bitmapLeft; // raw values FreeType reported; kept, not used for layout
    int32_t rsbDelta;
    uint32_t character;
    uint32_t glyphIndex; // FreeType's index of the character, for kerning; 0 breaks the kerning chain
};

using GlyphBucket =
    Array<Glyph_TextGL *, DeletePolicy_Delete, UniquePolicy_UniqueDontCare, AllocPolicy_Malloc<Glyph_TextGL *, 32>>;

class Font : public GLObject {
public:
    // Glyph quads per batch; the vertex list holds six vertices for each.
    static constexpr uint32_t BatchGlyphs = 1024;
    // No atlas side grows beyond this.
    static constexpr uint32_t MaxAtlasSide = 2048;
    // Characters baked into the atlas: 0x20 to 0x7F.
    static constexpr uint32_t AtlasGlyphCount = 96;
    // Lazily rendered characters are cached in this many buckets, chosen by the last byte of their UTF-8 sequence;
    // malformed characters (one box for all) are in bucket 0.
    static constexpr uint32_t BucketCount = 256;

    // The id is the asset registry's; the font keeps nothing of it.
    explicit Font(uint32_t id = 0);
    ~Font() override;

    // Releases the vertex storage, every glyph texture, the face, the file copy and this font's hold on the shared
    // FreeType library.
    void Unload() override;
    bool IsValid() const override { return m_loaded; }
    // Fonts make their textures themselves.
    bool Create() override { return false; }
    void Bind() override {}
    // Keys "size", "bold", "char_width", "tab", "premultiply", "color", "end_color", "shadow", "shadow_offset".
    void SetParameters(const ResourceParameter *parameters, unsigned count) override;

    // Opens the face on a copy of the file's bytes and bakes the atlas. On failure everything is released again.
    bool Load(const FileData &file);

    // Width of one line segment: stops at the NUL, a tab (after moving to the next tab stop), any other control
    // character, a blank when stopAtSpace is set, or after maxCharacters characters (0: 10000). Never renders: a
    // character above 0x7F that DrawText has not met yet adds nothing.
    float TextWidth(const char *text, int maxCharacters, bool stopAtSpace);
    // Lays out and draws text from the pen position with tab stops, kerning, line feeds and, when maxWidth > 0,
    // word wrapping; stops before a line that would start at or below maxHeight (<= 0: no limit). widthOnly lays
    // out without drawing. widestLine (optional) receives the widest line. Returns the height of the lines.
    float DrawText(const char *text, float maxWidth, bool widthOnly, float *widestLine, float maxHeight);

    // Fits one line into width (drawing units at the current draw scale): a line that is wider keeps the longest
    // start that fits with "…" after it, cut between characters (a malformed byte is one character, one box) and
    // without blanks before the "…". Returns the line's width afterwards. Lays the line out, so its glyphs exist.
    float FitWithEllipsis(StringDyn &text, float width);

    // What callers set before drawing or measuring.
    void SetPenPosition(const Vector3D<float> &pen) { m_pen = pen; }
    const Vector3D<float> &GetPenPosition() const { return m_pen; }
    void SetDrawScale(float scale) { m_drawScale = scale; }
    float GetDrawScale() const { return m_drawScale; }
    // A fixed advance when greater than 0.
    void SetCharWidth(float charWidth) { m_charWidth = charWidth; }
    float GetCharWidth() const { return m_charWidth; }
    // Tab stops are off while the tab width is not greater than 0.
    void SetTabWidth(float tabWidth) { m_tabWidth = tabWidth; }
    float GetTabWidth() const { return m_tabWidth; }
    // Draw with the y axis pointing up.
    void SetFlipY(bool flipY) { m_flipY = flipY; }
    bool GetFlipY() const { return m_flipY; }

    int GetSize() const { return m_size; }
    float GetLineHeight() const { return m_lineHeight; }
    float GetMetricScale() const { return m_metricScale; }
    Color4b GetColor() const { return m_color; }
    Color4b GetEndColor() const { return m_endColor; }
    Color4b GetShadowColor() const { return m_shadowColor; }
    int GetShadowOffsetX() const { return m_shadowOffsetX; }
    int GetShadowOffsetY() const { return m_shadowOffsetY; }
    bool IsBold() const { return m_bold; }
    bool IsPremultiplied() const { return m_premultiply; }

    uint32_t GetAtlasTexture() const { return m_atlasTexture; }
    uint32_t GetAtlasWidth() const { return m_atlasWidth; }
    uint32_t GetAtlasHeight() const { return m_atlasHeight; }
    // The atlas record of a character from 0x20 to 0x7F; none for others or while not loaded.
    const Glyph_TextGL *GetAtlasGlyph(uint32_t character) const;
    // A bucket of lazily rendered glyphs; none until a character of that bucket was drawn.
    const GlyphBucket *GetGlyphBucket(uint32_t bucket) const;

    // Font rendering size in pixels for a nominal size: glyphs are rendered at 1.5 times the size and drawn at 2/3.
    // Truncated toward zero (size 25 gives 37); in 64 bits, so no size overflows.
    static int PixelSizeFor(int size) {
        const int64_t pixels = int64_t(size) * 3 / 2;
        return pixels > INT32_MAX ? INT32_MAX : static_cast<int>(pixels);
    }

private:
    struct RenderedGlyph;
    struct PackingPen {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
    };

    bool LoadBytes(const unsigned char *bytes, size_t size);
    bool RenderGlyph(uint32_t character, RenderedGlyph &out);
    bool PlaceGlyph(unsigned char *block, uint32_t blockWidth, uint32_t blockHeight, PackingPen &pen,
                    Glyph_TextGL &record, const RenderedGlyph &glyph);
    void CopyGlyphPixels(unsigned char *block, uint32_t blockWidth, int penX, int penY, const RenderedGlyph &glyph);
    bool IsAlphaMode() const;
    // Sets filter, wrap and mipmap generation of the bound texture; then premultiplies (when asked) and uploads.
    void UploadBlock(unsigned char *block, uint32_t width, uint32_t height, bool mipmaps);
    void ApplyTextureSettings(bool mipmaps);
    bool BakeAtlas();
    const Glyph_TextGL *FindLazyGlyph(uint32_t code, uint32_t bucket) const;
    Glyph_TextGL *CreateLazyGlyph(uint32_t code, uint32_t bucket);
    float Kerning(uint32_t previous, uint32_t current) const;
    void NewLine(Vector3D<float> &pen, float lineStartX, uint32_t &previousGlyph) const;
    // The drawing units one window pixel spans along the text's x and y axes at the pen, from the current matrices
    // and viewport; 0 where that is not known.
    void MeasurePixel(const Vector3D<float> &pen);
    void AddQuad(const Glyph_TextGL &glyph, const Vector3D<float> &pen);

    Glyph_TextGL *m_glyphs = nullptr;
    uint32_t m_atlasTexture = 0;
    void *m_face = nullptr; // FT_Face; kept opaque so the header does not pull in FreeType
    bool m_loaded = false;
    GlyphBucket **m_buckets = nullptr;
    VertexListFont m_vertices;
    float m_metricScale = 2.0f / 3.0f;
    Vector3D<float> m_pen{0.0f, 0.0f, 0.0f};
    int m_size = 18;
    float m_lineHeight = 18.0f;
    float m_drawScale = 1.0f;
    float m_charWidth = -1.0f;
    bool m_bold = false;
    bool m_premultiply = false;
    float m_tabWidth = 0.0f;
    bool m_flipY = false;
    Color4b m_color{0, 0, 0, 0};
    Color4b m_endColor{0, 0, 0, 0};
    Color4b m_shadowColor{0, 0, 0, 0};
    int m_shadowOffsetX = 2;
    int m_shadowOffsetY = 2;
    unsigned char *m_fileCopy = nullptr;
    uint32_t m_atlasWidth = 0;
    uint32_t m_atlasHeight = 0;
    // A glyph quad is drawn at least this wide and high (one window pixel, in drawing units), so that a glyph shrunk
    // below a pixel still covers a pixel centre and is not lost. 0: quads keep their size.
    float m_pixelWidth = 0.0f;
    float m_pixelHeight = 0.0f;
};

} // namespace QV
