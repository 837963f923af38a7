// Tests of the render layer's state cache: which state changes reach GL, and when, on the recording table.
#include "graphics/Ral.h"
#include "graphics/VertexList.h"

#include "RalRecordingGl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace QV;
using RalTesting::GlCall;
using RalTesting::GlRecorder;

namespace {

// Six vertices of three floats each, drawn as two triangles: (0,0)-(1,0)-(1,1) and
// (0,0)-(1,1)-(0,1), all at z = 0.
const float kQuad[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};

// Default state sent and settled by one draw, then the recording starts empty.
class RalState : public ::testing::Test {
protected:
    // The recorder member is already installed when this runs, so the default state and the first
    // draw go through it. The draw flushes every pending change, and the clear that follows leaves
    // each test seeing only the calls its own steps cause.
    void SetUp() override {
        RAL::SetDefaultState();
        RAL::VertexPointerFloat(3, 0, kQuad);
        Draw();
        gl.Clear();
    }
    // The flush point of the deferred state: always six vertices from index 0 of whatever vertex
    // array record is current.
    void Draw() { RAL::DrawArrays(RAL::Primitive::Triangles, 0, 6); }

    // Installs the recording table when the fixture is built, before SetUp, and removes it when
    // the fixture is destroyed.
    GlRecorder gl;
};

// Enable returns whether the capability was already wanted: false the first time, true the second.
// The draw compares the wanted state with the state already sent, so GL_CULL_FACE goes out once
// and a later draw sends nothing.
TEST_F(RalState, Enable_TwiceReturnsTrueAndSendsOnce) {
    EXPECT_FALSE(RAL::Enable(RAL::Capability::CullFace));
    EXPECT_TRUE(RAL::Enable(RAL::Capability::CullFace));
    EXPECT_EQ(gl.calls.size(), 0u) << "capabilities wait for the draw";
    Draw();
    ASSERT_EQ(gl.Count("Enable"), 1u);
    EXPECT_EQ(gl.Named("Enable")[0].args[0], GL_CULL_FACE);
    gl.Clear();
    Draw();
    EXPECT_EQ(gl.Count("Enable"), 0u);
}

// Disable and DisableClientState return true here because the state had just been wanted on. Since
// the draw sends only differences from the state already sent, an on-then-off pair leaves nothing
// but the draw itself.
TEST_F(RalState, EnableThenDisable_BetweenDraws_SendsNothing) {
    EXPECT_FALSE(RAL::Enable(RAL::Capability::Fog));
    EXPECT_TRUE(RAL::Disable(RAL::Capability::Fog));
    EXPECT_FALSE(RAL::EnableClientState(RAL::ClientArray::Normal));
    EXPECT_TRUE(RAL::DisableClientState(RAL::ClientArray::Normal));
    Draw();
    EXPECT_EQ(gl.Names(), std::vector<std::string>{"DrawArrays"});
}

// The blend pair is held back while blending is off. It goes out with the draw that follows the
// Enable, and it is not sent again once it matches.
TEST_F(RalState, BlendPair_SetWhileBlendingOff_WaitsForEnable) {
    RAL::SetBlendFunc(RAL::BlendFactor::One, RAL::BlendFactor::DstColor);
    Draw();
    EXPECT_EQ(gl.Count("BlendFunc"), 0u);

    RAL::Enable(RAL::Capability::Blend);
    Draw();
    ASSERT_EQ(gl.Count("BlendFunc"), 1u);
    EXPECT_EQ(gl.Named("BlendFunc")[0].args, (std::vector<double>{GL_ONE, GL_DST_COLOR}));

    gl.Clear();
    Draw();
    EXPECT_EQ(gl.Count("BlendFunc"), 0u);
}

// A draw with the colour array on leaves GL's current colour undefined. The cache therefore
// forgets the sent colour, and the wanted colour, which was never set again, is resent at the next
// draw without the array.
TEST_F(RalState, Color_ResentAfterColorArrayDraw) {
    RAL::SetColor(Color4f(0.25f, 0.5f, 0.75f, 1.0f));
    Draw();
    Draw();
    ASSERT_EQ(gl.Count("Color4f"), 1u) << "an unchanged colour is not sent again";

    gl.Clear();
    RAL::EnableClientState(RAL::ClientArray::Color);
    Draw();
    EXPECT_EQ(gl.Count("Color4f"), 0u) << "the colour array supplies the colours";
    RAL::DisableClientState(RAL::ClientArray::Color);
    Draw();
    ASSERT_EQ(gl.Count("Color4f"), 1u) << "after the colour array the current colour is unknown";
    EXPECT_EQ(gl.Named("Color4f")[0].args, (std::vector<double>{0.25f, 0.5f, 0.75f, 1.0f}));
}

// Colours are compared bit for bit: a component one float step above 0.5 still counts as a change
// and is sent.
TEST_F(RalState, Color_ComparedExactly) {
    RAL::SetColor(Color4f(0.5f, 0.5f, 0.5f, 0.5f));
    Draw();
    gl.Clear();
    RAL::SetColor(Color4f(0.5f, 0.5f, std::nextafter(0.5f, 1.0f), 0.5f));
    Draw();
    EXPECT_EQ(gl.Count("Color4f"), 1u);

    gl.Clear();
    RAL::SetColorBytes(0, 255, 0, 255);
    RAL::SetColorBytes(0, 255, 0, 255);
    Draw();
    ASSERT_EQ(gl.Count("Color4f"), 1u);
    // Byte colours are widened by multiplying by 0.003921569f, so 255 gives 255 * 0.003921569f
    // rather than 1. A second identical SetColorBytes changes nothing, so only one Color4f is
    // sent.
    EXPECT_EQ(gl.Named("Color4f")[0].args, (std::vector<double>{0.0f, 255 * 0.003921569f, 0.0f, 255 * 0.003921569f}));
}

TEST_F(RalState, Pointers_SentOnlyWhenRecordChanges) {
    // Static so the address stays valid for the deferred send and differs from kQuad.
    static float other[32];
    struct Case {
        const char *what;
        int size;
        int stride;
        const void *pointer;
        bool mustSend;
    };
    // Each case follows the previous one.
    const Case cases[] = {
        {"identical values", 3, 0, kQuad, false}, {"stride change alone", 3, 12, kQuad, true},
        {"same again", 3, 12, kQuad, false},      {"size change", 2, 12, kQuad, true},
        {"pointer change", 2, 12, other, true},
    };
    // The cases run against the cache in order, starting from SetUp's record (3, 0, kQuad).
    // VertexPointerFloat returns whether the record changed, and only a changed record reaches GL,
    // at the draw, as size, GL_FLOAT, stride and the same pointer.
    for (const Case &c : cases) {
        gl.Clear();
        EXPECT_EQ(RAL::VertexPointerFloat(c.size, c.stride, c.pointer), c.mustSend) << c.what;
        Draw();
        const std::vector<GlCall> sent = gl.Named("VertexPointer");
        ASSERT_EQ(sent.size(), c.mustSend ? 1u : 0u) << c.what;
        if (c.mustSend) {
            EXPECT_EQ(sent[0].args, (std::vector<double>{double(c.size), GL_FLOAT, double(c.stride)})) << c.what;
            EXPECT_EQ(sent[0].pointer, c.pointer) << c.what;
        }
    }
}

// Sending a pointer record does not enable its array: the texture coordinate record goes out while
// the array stays off. The normal record with a null pointer is held back completely.
TEST_F(RalState, Pointers_SentForDisabledArraysButNeverNull) {
    static float coords[8];
    RAL::TexCoordPointerFloat(2, 8, coords);
    RAL::NormalPointerFloat(12, nullptr);
    Draw();
    const std::vector<GlCall> tex = gl.Named("TexCoordPointer");
    ASSERT_EQ(tex.size(), 1u) << "the record goes out though the array is off";
    EXPECT_EQ(tex[0].pointer, coords);
    EXPECT_EQ(gl.Count("EnableClientState"), 0u);
    EXPECT_EQ(gl.Count("NormalPointer"), 0u) << "a null pointer is never handed to OpenGL";
}

// The default state leaves depth writes off, so a depth clear is wrapped in DepthMask(GL_TRUE) and
// DepthMask(GL_FALSE). Without that wrapping, GL would skip the depth part of the clear. A clear
// without the depth bit, or one made while depth writes are on, is sent alone. The sent mask ends
// where it started, so the next draw sends no DepthMask.
TEST_F(RalState, Clear_OpensDepthMaskOnlyWhileDepthWritesAreOff) {
    // The default state leaves depth writes off.
    RAL::Clear(RAL::ClearFlags::Depth);
    EXPECT_EQ(gl.Names(), (std::vector<std::string>{"DepthMask", "Clear", "DepthMask"}));
    EXPECT_EQ(gl.calls[0].args[0], GL_TRUE);
    EXPECT_EQ(gl.calls[1].args[0], GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(gl.calls[2].args[0], GL_FALSE);

    gl.Clear();
    RAL::Clear(RAL::ClearFlags::Color | RAL::ClearFlags::Stencil);
    EXPECT_EQ(gl.Names(), std::vector<std::string>{"Clear"});
    EXPECT_EQ(gl.calls[0].args[0], GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    gl.Clear();
    Draw();
    EXPECT_EQ(gl.Count("DepthMask"), 0u) << "the dance leaves the sent depth mask as it was";

    RAL::SetDepthMask(true);
    Draw();
    gl.Clear();
    RAL::Clear(RAL::ClearFlags::All);
    EXPECT_EQ(gl.Names(), std::vector<std::string>{"Clear"});
    EXPECT_EQ(gl.calls[0].args[0], GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

TEST_F(RalState, SetDefaultState_SendsTheWholeStateInOrder) {
    // Entering with depth writes sent as off makes the clear open the depth mask around itself.
    RAL::SetDefaultState();
    struct Expected {
        const char *name;
        std::vector<double> args;
    };
    const Expected expected[] = {
        {"Fogi", {GL_FOG_MODE, GL_LINEAR}},
        {"Fogf", {GL_FOG_DENSITY, 0.3f}},
        {"Fogf", {GL_FOG_START, 17}},
        {"Fogf", {GL_FOG_END, 34}},
        {"Hint", {GL_GENERATE_MIPMAP_HINT, GL_NICEST}},
        {"Hint", {GL_FOG_HINT, GL_FASTEST}},
        {"Hint", {GL_LINE_SMOOTH_HINT, GL_FASTEST}},
        {"Hint", {GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST}},
        {"Hint", {GL_POINT_SMOOTH_HINT, GL_NICEST}},
        {"PixelStorei", {GL_UNPACK_ALIGNMENT, 1}},
        {"TexEnvi", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE}},
        {"ClearColor", {0, 0, 0, 0}},
        {"DepthMask", {GL_TRUE}},
        {"Clear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}},
        {"DepthMask", {GL_FALSE}},
        {"TexEnvi", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE}},
        // ResetState: the colour, then every capability explicitly, in index order.
        {"Color4f", {1, 1, 1, 1}},
        {"Disable", {GL_BLEND}},
        {"Enable", {GL_TEXTURE_2D}},
        {"Disable", {GL_CULL_FACE}},
        {"Disable", {GL_LIGHTING}},
        {"Disable", {GL_SCISSOR_TEST}},
        {"Disable", {GL_DEPTH_TEST}},
        {"Disable", {GL_MULTISAMPLE}},
        {"Disable", {GL_NORMALIZE}},
        {"Disable", {GL_DITHER}},
        {"Disable", {GL_COLOR_MATERIAL}},
        {"Disable", {GL_COLOR_LOGIC_OP}},
        {"Disable", {GL_LIGHT0}},
        {"Disable", {GL_FOG}},
        // Blending is off: the pair waits.
        {"EnableClientState", {GL_VERTEX_ARRAY}},
        {"DisableClientState", {GL_TEXTURE_COORD_ARRAY}},
        {"DisableClientState", {GL_COLOR_ARRAY}},
        {"DisableClientState", {GL_NORMAL_ARRAY}},
        {"DepthMask", {GL_FALSE}},
        {"ShadeModel", {GL_FLAT}},
    };
    // The size is checked first so the loop cannot index past the recorded calls. The order is
    // fixed, down to both TexEnvi calls and the two DepthMask(GL_FALSE) sends.
    ASSERT_EQ(gl.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(gl.calls[i].name, expected[i].name) << "call " << i;
        EXPECT_EQ(gl.calls[i].args, expected[i].args) << "call " << i << " " << expected[i].name;
    }
    // SetDefaultState also clears every mode flag.
    EXPECT_EQ(RAL::GetModeFlags(), 0u);
}

// Mode flags are bit numbers 0 to 31: bits 0, 5 and 31 give 0x80000021 (0x80000000 + 0x20 + 0x1).
// Bit numbers 32 and 40 are ignored. No mode flag call reaches GL.
TEST_F(RalState, ModeFlags_TakeBitNumbersAndSendNothing) {
    gl.Clear();
    RAL::SetModeFlag(0);
    RAL::SetModeFlag(5);
    RAL::SetModeFlag(31);
    RAL::SetModeFlag(32); // outside the set: nothing
    EXPECT_EQ(RAL::GetModeFlags(), 0x80000021u);
    RAL::ClearModeFlag(5);
    RAL::ClearModeFlag(40);
    EXPECT_EQ(RAL::GetModeFlags(), 0x80000001u);
    RAL::ClearModeFlag(0);
    RAL::ClearModeFlag(31);
    EXPECT_EQ(RAL::GetModeFlags(), 0u);
    EXPECT_TRUE(gl.calls.empty());
}

// ResetState sends at once rather than waiting for a draw. It sends each capability explicitly, so
// the Enable and Disable calls together equal CapabilityCount. It also resends the current vertex
// record and the blend pair, because blending is on.
TEST_F(RalState, ResetState_ResendsPointersAndEnabledBlendPair) {
    RAL::Enable(RAL::Capability::Blend);
    Draw();
    gl.Clear();
    RAL::ResetState();
    EXPECT_EQ(gl.Count("DrawArrays"), 0u);
    EXPECT_EQ(gl.Count("BlendFunc"), 1u);
    ASSERT_EQ(gl.Count("VertexPointer"), 1u);
    EXPECT_EQ(gl.Named("VertexPointer")[0].pointer, kQuad);
    EXPECT_EQ(gl.Count("Enable") + gl.Count("Disable"), size_t(RAL::CapabilityCount));
}

// Transforms build one cached model-view matrix that is sent as a single LoadMatrixf at the draw.
// The two translations add up to (2, 2, 3). The scale then changes the diagonal to 2 and leaves
// the column-major translation in m[12..14] untouched.
TEST_F(RalState, Draw_SendsOneMatrixPerDrawAfterTransforms) {
    RAL::Translate(1.0f, 2.0f, 3.0f);
    RAL::Translate(1.0f, 0.0f, 0.0f);
    RAL::Scale(2.0f, 2.0f, 2.0f);
    Draw();
    ASSERT_EQ(gl.Count("LoadMatrixf"), 1u);
    const std::vector<float> m = gl.Named("LoadMatrixf")[0].matrix;
    EXPECT_EQ(m[0], 2.0f);
    EXPECT_EQ(m[12], 2.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);

    gl.Clear();
    Draw();
    EXPECT_EQ(gl.Count("LoadMatrixf"), 0u);

    // An identity load goes out as LoadIdentity, not as a matrix. Loading identity again over an
    // identity matrix sends nothing.
    RAL::LoadIdentity();
    Draw();
    EXPECT_EQ(gl.Count("LoadIdentity"), 1u);
    gl.Clear();
    RAL::LoadIdentity();
    Draw();
    EXPECT_EQ(gl.Count("LoadIdentity"), 0u) << "an identity matrix stays unchanged";
}

// BindTextureScaled sends BindTexture immediately, and the clear drops it, so only the draw's
// flush is left. That flush sends the model-view matrix, then the capabilities, then the texture
// matrix (switching to texture mode and back), then the draw.
TEST_F(RalState, Draw_FlushOrderIsMatrixStateTextureMatrixDraw) {
    RAL::Translate(1.0f, 0.0f, 0.0f);
    RAL::Enable(RAL::Capability::DepthTest);
    RAL::BindTextureScaled(7, Vector3D<float>(2.0f, 2.0f, 1.0f));
    gl.Clear();
    Draw();
    EXPECT_EQ(gl.Names(), (std::vector<std::string>{"LoadMatrixf", "Enable", "MatrixMode", "LoadMatrixf", "MatrixMode",
                                                    "DrawArrays"}));
}

// Leaving a matrix mode first sends that mode's pending matrix, here the translation by 5 in
// m[12], and only then the MatrixMode call. Selecting the mode that is already current sends
// nothing.
TEST_F(RalState, SetMatrixMode_SendsTheMatrixBeingLeft) {
    RAL::Translate(5.0f, 0.0f, 0.0f);
    RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
    EXPECT_EQ(gl.calls.size(), 0u) << "selecting the current mode does nothing";
    RAL::SetMatrixMode(RAL::MatrixMode::Projection);
    EXPECT_EQ(gl.Names(), (std::vector<std::string>{"LoadMatrixf", "MatrixMode"}));
    EXPECT_EQ(gl.calls[0].matrix[12], 5.0f);
    EXPECT_EQ(gl.calls[1].args[0], GL_PROJECTION);
    RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
}

// The texture matrix holds the reciprocal of the scale: 1 / 1.25 = 0.8 and 1 / 2 = 0.5, with z and
// w left at 1.
TEST_F(RalState, TextureScale_SentOnceAndReleasedByPlainBind) {
    RAL::BindTextureScaled(3, Vector3D<float>(1.25f, 2.0f, 1.0f));
    Draw();
    const std::vector<GlCall> loads = gl.Named("LoadMatrixf");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].matrix[0], 0.8f);
    EXPECT_EQ(loads[0].matrix[5], 0.5f);
    EXPECT_EQ(loads[0].matrix[10], 1.0f);
    EXPECT_EQ(loads[0].matrix[15], 1.0f);

    gl.Clear();
    // Binding again with the same scale sends only the bind, because the texture matrix has not
    // changed.
    RAL::BindTextureScaled(3, Vector3D<float>(1.25f, 2.0f, 1.0f));
    Draw();
    EXPECT_EQ(gl.Names(), (std::vector<std::string>{"BindTexture", "DrawArrays"}));

    gl.Clear();
    // A plain bind sets the texture matrix back to identity, inside a switch to GL_TEXTURE mode
    // and back to GL_MODELVIEW.
    RAL::BindTexture(4);
    Draw();
    EXPECT_EQ(gl.Names(),
              (std::vector<std::string>{"BindTexture", "MatrixMode", "LoadIdentity", "MatrixMode", "DrawArrays"}));
    EXPECT_EQ(gl.calls[1].args[0], GL_TEXTURE);
    EXPECT_EQ(gl.calls[3].args[0], GL_MODELVIEW);
}

// These calls bypass the cache and are sent immediately in seven calls. The filter enum is mapped
// to a min and a mag filter pair, and the wrap enums to separate S and T calls. Alpha serves as
// both the internal format and the pixel format. DeleteTextures also zeroes the caller's names.
TEST_F(RalState, ImmediateCalls_SentAtOnceWithTheirTables) {
    RAL::SetScissor(1, 2, 3, 4);
    RAL::SetTextureFilter(RAL::TextureFilter::BilinearMipmapNearest);
    RAL::SetTextureWrap(RAL::TextureWrap::Repeat, RAL::TextureWrap::Clamp);
    RAL::TexImage2D(RAL::TextureFormat::Alpha, 8, 4, RAL::PixelType::UnsignedShort565, nullptr);
    uint32_t names[2] = {5, 6};
    RAL::DeleteTextures(2, names);
    EXPECT_EQ(names[0], 0u);
    EXPECT_EQ(names[1], 0u);

    ASSERT_EQ(gl.calls.size(), 7u);
    EXPECT_EQ(gl.calls[0].args, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(gl.calls[1].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST}));
    EXPECT_EQ(gl.calls[2].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}));
    EXPECT_EQ(gl.calls[3].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT}));
    EXPECT_EQ(gl.calls[4].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP}));
    EXPECT_EQ(gl.calls[5].args,
              (std::vector<double>{GL_TEXTURE_2D, 0, GL_ALPHA, 8, 4, 0, GL_ALPHA, GL_UNSIGNED_SHORT_5_6_5}));
    EXPECT_EQ(gl.calls[6].name, "DeleteTextures");
}

// DrawElements flushes pending state just as DrawArrays does. It maps the primitive and index type
// to GL enums and passes the index pointer through unchanged.
TEST_F(RalState, DrawElements_FlushesAndMapsIndexType) {
    static const unsigned short indices[3] = {0, 1, 2};
    RAL::Enable(RAL::Capability::Lighting);
    RAL::DrawElements(RAL::Primitive::TriangleStrip, 3, RAL::DataType::UnsignedShort, indices);
    EXPECT_EQ(gl.Names(), (std::vector<std::string>{"Enable", "DrawElements"}));
    EXPECT_EQ(gl.calls[1].args, (std::vector<double>{GL_TRIANGLE_STRIP, 3, GL_UNSIGNED_SHORT}));
    EXPECT_EQ(gl.calls[1].pointer, indices);
}

// A real OpenGL context on SDL's offscreen driver: draw through the layer and read the pixels back.
class RalContext : public ::testing::Test {
protected:
    // The attributes must be set before the window and context are created. The compatibility
    // profile is what provides the fixed-function calls the layer uses. An ASSERT failure returns
    // early from SetUp, and TearDown checks each handle so a partial setup is still released.
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("ral", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        ASSERT_EQ(SDL_GL_MakeCurrent(window, context), 0) << SDL_GetError();
        // A null version string means the context cannot be reached through the Gl table.
        ASSERT_NE(Gl().GetString(GL_VERSION), nullptr);
    }
    void TearDown() override {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Reads one RGBA byte pixel; GL counts y upward from the bottom row.
    void Pixel(int x, int y, unsigned char rgba[4]) { Gl().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba); }

    static constexpr int kSize = 64;
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
};

TEST_F(RalContext, DrawsQuadsThroughTheLayer) {
    RAL::SetDefaultState();
    Gl().Viewport(0, 0, kSize, kSize);
    // The default state enables texturing, so it is turned off here to let the set colour alone
    // decide the pixels.
    RAL::Disable(RAL::Capability::Texture2D);
    RAL::SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    RAL::Clear(RAL::ClearFlags::Color | RAL::ClearFlags::Depth);

    RAL::SetMatrixMode(RAL::MatrixMode::Projection);
    RAL::LoadIdentity();
    // Vertex coordinates are in pixels from 0 to 64, with y pointing up.
    RAL::Ortho(0.0f, float(kSize), 0.0f, float(kSize), -1.0f, 1.0f);
    RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
    RAL::LoadIdentity();

    // A half-width quad of two triangles, drawn opaque red on the left, then translated to the right half and
    // blended half green over the blue background with the default blend pair.
    VertexListP3 quad;
    ASSERT_TRUE(quad.Allocate(6));
    // half is 32, so the two triangles cover x 0 to 32 over the full height.
    const float half = kSize / 2.0f;
    const float corners[6][2] = {{0, 0},           {half, 0}, {half, float(kSize)}, {0, 0}, {half, float(kSize)},
                                 {0, float(kSize)}};
    for (const auto &c : corners)
        quad.AddVertex(c[0], c[1], 0.0f);
    quad.Bind();
    RAL::SetColor(Color4f(1.0f, 0.0f, 0.0f, 1.0f));
    quad.Draw();

    // The same vertices, moved by 32 to the right half; the new matrix goes out with the second
    // draw.
    RAL::Translate(half, 0.0f, 0.0f);
    RAL::Enable(RAL::Capability::Blend);
    RAL::SetColor(Color4f(0.0f, 1.0f, 0.0f, 0.5f));
    quad.Draw();
    // Errors are checked before the pixels are read, so a rejected call fails here rather than as
    // a wrong colour.
    ASSERT_EQ(Gl().GetError(), GLenum(GL_NO_ERROR));

    unsigned char left[4], right[4];
    // The centres of the left and right halves.
    Pixel(16, 32, left);
    Pixel(48, 32, right);
    EXPECT_EQ(left[0], 255);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(right[0], 0);
    // Half-alpha green over blue with a source-alpha pair gives 0.5 × 255 ≈ 128 green and (1 −
    // 0.5) × 255 ≈ 128 blue. The tolerance of 1 absorbs the rounding of 127.5.
    EXPECT_NEAR(right[1], 128, 1);
    EXPECT_NEAR(right[2], 128, 1);
}

} // namespace
