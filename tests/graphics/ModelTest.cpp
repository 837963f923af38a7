// Tests of materials and models on the recording GL table: blending, texturing, child matrices, scale keys.
#include "graphics/Model.h"

#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/StringHash.h"
#include "graphics/Context.h"
#include "graphics/TextureLookup.h"
#include "platform/Gl.h"
#include "platform/Window.h"

#include "ImageFixtures.h"
#include "RalRecordingGl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace QV;
using RalTesting::GlCall;
using RalTesting::GlRecorder;

namespace {

// Each test starts from RAL's default state with an empty record in gl, so counts such as the
// single Materialf call cover only what the test itself issues.
class ModelMaterial : public ::testing::Test {
protected:
    void SetUp() override {
        RAL::SetDefaultState();
        gl.Clear();
    }
    GlRecorder gl;
};

// RAL::Disable and RAL::Enable answer whether the capability was on before the call, so each check
// also flips the state. The opaque Apply further down must therefore turn blending off again for
// Enable(Blend) to answer false.
TEST_F(ModelMaterial, Apply_TranslucentMaterialBlendsAndScalesTheColourAlphas) {
    Material material(1);
    material.diffuse = Color4f(0.8f, 0.1f, 0.2f, 1.0f);
    material.alpha = 0.5f;
    material.Apply();
    EXPECT_TRUE(RAL::Disable(RAL::Capability::Blend)) << "translucent turns blending on";
    EXPECT_FALSE(RAL::Enable(RAL::Capability::Texture2D)) << "no texture turns texturing off";
    ASSERT_EQ(gl.Count("Materialf"), 1u);
    EXPECT_EQ(gl.Named("Materialf")[0].args[2], 128.0);

    // The recorder keeps only the first value of a colour; this table keeps all four.
    static std::vector<float> s_colours;
    s_colours.clear();
    // The copy starts from the table in force, so every other entry still reaches the recorder and
    // only Materialfv is replaced. The lambda captures nothing, so the vector it fills has to be
    // static.
    GlTable table = Gl();
    table.Materialfv = [](GLenum, GLenum, const GLfloat *v) { s_colours.insert(s_colours.end(), v, v + 4); };
    SetGlTable(&table);
    material.Apply();
    // Eight floats are two four-component colours. Index 3 is the diffuse alpha, 1.0 × 0.5, and
    // index 7 is the specular alpha, both scaled by the material's alpha of 0.5.
    ASSERT_EQ(s_colours.size(), 8u);
    EXPECT_EQ(s_colours[0], 0.8f);
    EXPECT_EQ(s_colours[3], 0.5f) << "diffuse alpha halved";
    EXPECT_EQ(s_colours[7], 0.5f) << "specular alpha halved";

    // With alpha 1 the diffuse alpha comes through unscaled, and blending, switched on by the
    // first Apply, is switched off.
    material.alpha = 1.0f;
    s_colours.clear();
    material.Apply();
    EXPECT_FALSE(RAL::Enable(RAL::Capability::Blend)) << "opaque turns blending off";
    ASSERT_EQ(s_colours.size(), 8u);
    EXPECT_EQ(s_colours[3], 1.0f);
    // table is a local, so it is uninstalled before it goes out of scope.
    SetGlTable(nullptr);
}

TEST_F(ModelMaterial, Apply_WithTextureTurnsTexturingOnAndBinds) {
    Texture2D *texture = new Texture2D;
    Material material(1);
    material.diffuseTexture.Set(texture);
    // Set takes its own reference: the texture starts with one and Set makes two, so this Release
    // leaves only the material's.
    texture->Release();
    EXPECT_EQ(texture->GetRefCount(), 1);
    // Texturing is switched off first, so Enable answering true proves that Apply switched it on.
    RAL::Disable(RAL::Capability::Texture2D);
    material.Apply();
    EXPECT_TRUE(RAL::Enable(RAL::Capability::Texture2D));
    EXPECT_EQ(gl.Count("BindTexture"), 1u);
}

// A one-triangle mesh whose draw call shows the model-view matrix in force.
Mesh *MakeTriangle(uint32_t id) {
    Mesh *mesh = new Mesh(id);
    VertexListP3 *list = new VertexListP3;
    list->Allocate(3);
    list->AddVertex(0, 0, 0);
    list->AddVertex(1, 0, 0);
    list->AddVertex(0, 1, 0);
    mesh->vertices = list;
    // SetCount(3) after Allocate(3) makes three entries counted; GetData then fills them with 0, 1
    // and 2.
    mesh->indices.Allocate(3);
    mesh->indices.SetCount(3);
    for (unsigned short i = 0; i < 3; ++i)
        mesh->indices.GetData()[i] = i;
    return mesh;
}

TEST_F(ModelMaterial, ModelDraw_ChildrenDrawInsideTheParentAndTheMatrixIsRestored) {
    Model model(1);
    // m[12] and m[13] are the x and y translation of a column-major matrix, so the parent moves by
    // x 1 and its child by y 2.
    model.GetLocalMatrix().m[12] = 1.0f;
    model.GetMeshes().Add(MakeTriangle(2));
    Model *child = new Model(3);
    child->GetLocalMatrix().m[13] = 2.0f;
    child->GetMeshes().Add(MakeTriangle(4));
    model.GetChildren().Add(child);
    model.GetMeshes().Add(new Mesh(5)); // no vertices: draws nothing

    // The outer matrix translates by z −3. It is saved so the test can check that Draw leaves the
    // model-view matrix as it found it.
    RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
    RAL::LoadIdentity();
    RAL::Translate(0.0f, 0.0f, -3.0f);
    std::vector<float> before(RAL::GetMatrix(RAL::MatrixMode::ModelView),
                              RAL::GetMatrix(RAL::MatrixMode::ModelView) + 16);
    // Clearing here keeps the setup's matrix calls out of the scan below.
    gl.Clear();
    // Bit 0 is cleared first, so flags reading 1 afterwards show that Draw set it.
    RAL::ClearModeFlag(0);
    model.Draw();
    EXPECT_EQ(RAL::GetModeFlags(), 1u); // model drawing sets mode bit 0

    // The model-view matrix sent before each draw: the parent's translation, then parent and child combined.
    std::vector<std::vector<float>> matrices;
    std::vector<float> last;
    // Each DrawElements is paired with the most recent LoadMatrixf, which is the matrix in force
    // for that draw.
    for (const GlCall &call : gl.calls) {
        if (call.name == "LoadMatrixf")
            last = call.matrix;
        if (call.name == "DrawElements")
            matrices.push_back(last);
    }
    // Two draws, not three, because the mesh without vertices issues none. The child's matrix
    // combines the parent's x 1, its own y 2 and the outer z −3.
    ASSERT_EQ(matrices.size(), 2u);
    ASSERT_EQ(matrices[0].size(), 16u);
    EXPECT_EQ(matrices[0][12], 1.0f);
    EXPECT_EQ(matrices[0][13], 0.0f);
    EXPECT_EQ(matrices[1][12], 1.0f);
    EXPECT_EQ(matrices[1][13], 2.0f);
    EXPECT_EQ(matrices[1][14], -3.0f);

    std::vector<float> after(RAL::GetMatrix(RAL::MatrixMode::ModelView),
                             RAL::GetMatrix(RAL::MatrixMode::ModelView) + 16);
    EXPECT_EQ(after, before);
}

// parameters[2] keeps its default key and volume is no model parameter, so of the three entries
// only scale changes the model.
TEST(ModelParameters, Scale_OnlyTheScaleKeyCounts) {
    ResourceParameter parameters[3];
    parameters[0].key = StringHash("volume");
    parameters[0].value.Assign("7");
    parameters[1].key = StringHash("scale");
    parameters[1].value.Assign("2.5");
    Model model(1);
    EXPECT_EQ(model.GetScale(), 0.0f);
    model.SetParameters(parameters, 3);
    EXPECT_EQ(model.GetScale(), 2.5f);
    EXPECT_TRUE(model.IsValid());
}

// A real OpenGL context on SDL's offscreen driver: a scaled model of two lit quads, one textured, read back by pixel.
Texture2D *g_green = nullptr;
// The material's map_Kd green.png is looked up by the hash of green.
Texture2D *LookupGreen(uint32_t id) {
    return id == StringHash("green") ? g_green : nullptr;
}

// Installed as the warning-box function, it answers every box with Yes, so context creation goes
// ahead without user input.
Platform::MessageBoxAnswer AnswerYes(const char *, const char *, Platform::MessageBoxButtons) {
    return Platform::MessageBoxAnswer::Yes;
}

void WriteFile(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper only; the calling test then continues.
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

TEST(ModelContext, DrawsALitScaledModelWithItsMaterialsAndTexture) {
    constexpr int kSize = 64;
    Platform::GameWindow *window = Platform::CreateGameWindow("model test", kSize, kSize);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    RAL::SetWarningBoxFunction(AnswerYes);
    ASSERT_NE(RAL::CreateContext(window), nullptr);
    RAL::SetViewport(0, 0, kSize, kSize);
    {
        // TempDir ends with a path separator, so file names are appended directly.
        const std::string folder = testing::TempDir();
        g_green = new Texture2D;
        // A 2×2 opaque green image: RGBA 0, 255, 0, 255.
        const ImageFixtures::Bytes png = ImageFixtures::MakePng(2, 2, ImageFixtures::SolidRgba(2, 2, 0, 255, 0, 255));
        ASSERT_TRUE(g_green->Load(png.data(), png.size(), FileType_Png));
        SetTextureLookup(LookupGreen);

        // Two quads facing the viewer, 0.8 wide at x -0.9..-0.1 and 0.1..0.9; the scale 2 doubles them.
        WriteFile(folder + "twoquads.mtl", "newmtl leaf\nKd 1 1 1\nmap_Kd green.png\n"
                                           "newmtl berry\nKd 1 0 0\n");
        // The left quad uses leaf, white diffuse with the green texture, and carries texture
        // coordinates. The right quad uses berry, plain red, and has normals only.
        WriteFile(folder + "twoquads.obj", "mtllib twoquads.mtl\n"
                                           "o left\n"
                                           "v -0.9 -0.5 0\nv -0.1 -0.5 0\nv -0.1 0.5 0\nv -0.9 0.5 0\n"
                                           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                           "vn 0 0 1\n"
                                           "usemtl leaf\n"
                                           "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
                                           "o right\n"
                                           "v 0.1 -0.5 0\nv 0.9 -0.5 0\nv 0.9 0.5 0\nv 0.1 0.5 0\n"
                                           "vn 0 0 1\n"
                                           "usemtl berry\n"
                                           "f 5//2 6//2 7//2 8//2\n");
        Model *model = new Model(StringHash("twoquads"));
        ResourceParameter scale;
        scale.key = StringHash("scale");
        scale.value.Assign("2");
        model->SetParameters(&scale, 1);
        FileData *file = new FileData((folder + "twoquads.obj").c_str(), PathKind_AsIs);
        ASSERT_TRUE(model->Load(*file));
        file->Release();
        // One mesh for each object, left and right.
        ASSERT_EQ(model->GetMeshes().GetCount(), 2u);

        RAL::SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        RAL::Clear(RAL::ClearFlags::Color | RAL::ClearFlags::Depth);
        RAL::SetMatrixMode(RAL::MatrixMode::Projection);
        RAL::LoadIdentity();
        // With x and y from −2 to 2 over 64 pixels, one unit is 16 pixels. Scaled by 2, the quads
        // span x −1.8..−0.2 and 0.2..1.8 and y −1..1, which is pixels 3.2..28.8, 35.2..60.8 and
        // 16..48. Probe (16, 4) is therefore below both quads.
        RAL::Ortho(-2.0f, 2.0f, -2.0f, 2.0f, -1.0f, 1.0f);
        RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
        RAL::LoadIdentity();
        // Light 0 shines white along -z onto the quads, without the specular highlight that would whiten them.
        const float noSpecular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // Zeroing the light's specular term is what keeps the lit colours at the material's own
        // red and green.
        RAL::SetLight(0, RAL::LightParam::Specular, noSpecular);
        RAL::Enable(RAL::Capability::Lighting);
        RAL::Enable(RAL::Capability::Light0);
        model->Draw();
        EXPECT_EQ(Gl().GetError(), GLenum(GL_NO_ERROR));

        struct Probe {
            int x, y;
            bool red, green;
        };
        // Pixel 16 is x = -1 (inside the left quad only when scaled), 48 is x = 1, 32 the gap between them.
        const Probe probes[] = {
            {16, 32, false, true}, {48, 32, true, false}, {32, 32, false, false}, {16, 4, false, false}};
        // Red or green counts as present above 200; blue must stay below 40 at every probe, lit or
        // not.
        for (const Probe &p : probes) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
            unsigned char rgba[4] = {};
            Gl().ReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            EXPECT_EQ(rgba[0] > 200, p.red) << int(rgba[0]);
            EXPECT_EQ(rgba[1] > 200, p.green) << int(rgba[1]);
            EXPECT_LT(rgba[2], 40);
        }
        RAL::Disable(RAL::Capability::Lighting);
        RAL::Disable(RAL::Capability::Light0);
        model->Release();
        // The lookup hands out g_green, so it is cleared before that texture is released.
        SetTextureLookup(nullptr);
        g_green->Release();
        g_green = nullptr;
    }
    // The context is destroyed only after the model and texture that used it are gone.
    RAL::DestroyContext();
    RAL::SetWarningBoxFunction(nullptr);
    Platform::DestroyGameWindow(window);
}

} // namespace
