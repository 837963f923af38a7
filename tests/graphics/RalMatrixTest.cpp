// Tests of the render layer's matrix stacks against fixed-function rules: products, modes, push and pop.
#include "graphics/Ral.h"

#include "RalRecordingGl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace QV;
using RalTesting::GlRecorder;

namespace {

// Each test gets a fresh fixture, so gl is constructed first and installs the recording GL table
// before SetUp resets the render layer's state. The recorder therefore sees every call the test
// makes.
class RalMatrix : public ::testing::Test {
protected:
    void SetUp() override { RAL::InitState(); }
    // Three vertices from index 0 are enough to make the render layer flush pending state, such as
    // a changed matrix, to GL.
    void Draw() { RAL::DrawArrays(RAL::Primitive::Triangles, 0, 3); }
    // The tolerance grows with the expected value: 1e-5 for an expected 0, about 5.3e-5 for
    // 4.26776695. Rounding in the larger elements of the float matrix therefore does not fail the
    // check.
    void ExpectMatrix(const float *actual, const double (&expected)[16], const char *what) {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5 * (1.0 + std::fabs(expected[i]))) << what << " element " << i;
    }

    GlRecorder gl;
};

// Column-major, like every matrix here: elements 12 to 14 are the translation column (4,5,6).
const float kArbitrary[16] = {1, 2, 3, 0, -1, 0.5f, 2, 0, 0.25f, -3, 1, 0, 4, 5, 6, 1};

struct MatrixCase {
    const char *name;
    double expected[16];
    std::function<void()> operations;
};

// Expected matrices from ral_matrix_golden.py (double precision, written from the fixed-function rules).
const MatrixCase kMatrixCases[] = {
    {"TranslateRotateScale",
     {1.73205081, 1, 0, 0, -1.5, 2.59807621, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1},
     [] {
         // Expected columns follow T·R·S: the first is (cos30·2, sin30·2) = (1.732, 1), the second
         // is (−sin30·3, cos30·3) = (−1.5, 2.598) and z is scaled by 4. The translation (1,2,3) is
         // unchanged because it is the outermost factor.
         RAL::Translate(1, 2, 3);
         RAL::Rotate(30, 0, 0, 1, false);
         RAL::Scale(2, 3, 4);
     }},
    {"RotateAxisThenTranslate",
     {0.853553391, 0.146446609, -0.5, 0, 0.146446609, 0.853553391, 0.5, 0, 0.5, -0.5, 0.707106781, 0, 4.26776695,
      0.732233047, -2.5, 1},
     [] {
         // With the last argument true, the axis (1,1,0) acts as its unit direction: element 0 is
         // cos45 + ½(1−cos45) = 0.8536. The later translation is rotated, giving 5 times the first
         // column: (4.268, 0.732, −2.5).
         RAL::Rotate(45, 1, 1, 0, true);
         RAL::Translate(5, 0, 0);
     }},
    {"TranslateThenMultMatrix",
     {1, 2, 3, 0, -1, 0.5, 2, 0, 0.25, -3, 1, 0, 5, 5, 6, 1},
     [] {
         RAL::Translate(1, 0, 0);
         // The first three columns of kArbitrary end in 0, so the translation leaves them alone.
         // Only the fourth column gains 1 on x, so (4,5,6) becomes (5,5,6).
         RAL::MultMatrix(kArbitrary);
     }},
    {"PerspectiveAspectFromSize",
     {1.29903811, 0, 0, 0, 0, 1.73205081, 0, 0, 0, 0, -1.02020202, -1, 0, 0, -2.02020202, 0},
     [] { RAL::Perspective(800, 600, 60, 1, 100, 0); }},
    {"PerspectiveGivenAspect",
     {1.15470054, 0, 0, 0, 0, 1.73205081, 0, 0, 0, 0, -1.02020202, -1, 0, 0, -2.02020202, 0},
     [] { RAL::Perspective(800, 600, 60, 1, 100, 1.5f); }},
    {"TranslateThenPerspective",
     {0.75, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3.97979798, -1, 0, 0, -1.01010101, 0},
     [] {
         // The translation changes only element 10. With near 0.5 and far 50 it is −1.0202 alone;
         // the −5 times the −1 below it adds 5, giving 3.9798.
         RAL::Translate(0, 0, -5);
         // An aspect of −1, like the 0 in the earlier case, falls back to width/height. Here
         // 640/480 at fov 90 gives 1/1.333 = 0.75. Earlier, 800×600 at fov 60 gave 1.732/1.333 =
         // 1.299, and a given aspect of 1.5 gave 1.155.
         RAL::Perspective(640, 480, 90, 0.5f, 50, -1);
     }},
    {"OrthoLayout",
     {0.00416666667, 0, 0, 0, 0, -0.00625, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1},
     [] { RAL::Ortho(0, 480, 320, 0, -1, 1); }},
    {"ScaleThenOrtho",
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.2, 0, -1, 0, -1, 1},
     [] {
         // Ortho(−1,3,−2,2,0,10) alone has scales 0.5, 0.5 and −0.2 and offsets (−0.5, 0, −1).
         // This scale doubles the x and y entries, giving 1, 1 and −1.
         RAL::Scale(2, 2, 1);
         RAL::Ortho(-1, 3, -2, 2, 0, 10);
     }},
    {"TranslateThenFrustum",
     {0.666666667, 0, 0, 0, 0, 0.285714286, 0, 0, 0.333333333, 0.142857143, 3.77777778, -1, 0, 0, -2.22222222, 0},
     [] {
         // Frustum puts 2/3 and 2/7 on the diagonal, skews of (r+l)/(r−l) = 1/3 and (t+b)/(t−b) =
         // 1/7, and −11/9 for z. This translation adds 5 to that z value, giving 3.778.
         RAL::Translate(0, 0, -5);
         RAL::Frustum(-1, 2, -3, 4, 1, 10);
     }},
};

TEST_F(RalMatrix, Operations_MultiplyOnTheRightLikeFixedFunction) {
    for (const MatrixCase &c : kMatrixCases) {
        // SetUp runs once per test, so each case resets the state itself; otherwise the cases
        // would compound.
        RAL::InitState();
        c.operations();
        // Only ModelView is checked, so every case, including Perspective, Ortho and Frustum, is
        // applied to the mode InitState leaves current.
        ExpectMatrix(RAL::GetMatrix(RAL::MatrixMode::ModelView), c.expected, c.name);
    }
}

TEST_F(RalMatrix, TransformPoint_IgnoresTheFourthRow) {
    RAL::Translate(1, 2, 3);
    RAL::Rotate(30, 0, 0, 1, false);
    RAL::Scale(2, 3, 4);
    float m[16];
    std::copy(RAL::GetMatrix(RAL::MatrixMode::ModelView), RAL::GetMatrix(RAL::MatrixMode::ModelView) + 16, m);
    // Elements 3, 7 and 11 form the bottom row in column-major order. TransformPoint must use only
    // the upper 3×4 part, with no division by w.
    m[3] = m[7] = m[11] = 9.0f; // a projective row must not matter
    Vector3D<float> out(0, 0, 0);
    RAL::TransformPoint(out, Vector3D<float>(1, 1, 1), m);
    // (1,1,1) through T·R·S gives x = 1.732 − 1.5 + 1 = 1.232, y = 1 + 2.598 + 2 = 5.598 and z = 4
    // + 3 = 7.
    EXPECT_NEAR(out.x, 1.23205081, 1e-5);
    EXPECT_NEAR(out.y, 5.59807621, 1e-5);
    EXPECT_NEAR(out.z, 7.0, 1e-5);
}

TEST_F(RalMatrix, Modes_KeepTheirOwnMatrices) {
    // Issued before any mode change, so it lands on ModelView.
    RAL::Translate(1, 0, 0);
    RAL::SetMatrixMode(RAL::MatrixMode::Projection);
    RAL::Scale(2, 2, 2);
    // Element 12 is the x translation and element 0 the x scale.
    EXPECT_EQ(RAL::GetMatrix(RAL::MatrixMode::ModelView)[12], 1.0f);
    EXPECT_EQ(RAL::GetMatrix(RAL::MatrixMode::ModelView)[0], 1.0f);
    EXPECT_EQ(RAL::GetMatrix(RAL::MatrixMode::Projection)[0], 2.0f);
    EXPECT_EQ(RAL::GetMatrix(RAL::MatrixMode::Projection)[12], 0.0f);
    EXPECT_EQ(RAL::GetMatrixMode(), RAL::MatrixMode::Projection);
}

TEST_F(RalMatrix, PushPop_RestoresAndEmptyPopChangesNothing) {
    RAL::Translate(3, 0, 0);
    // This first draw sends the translated matrix, so the later count reflects only what the pop
    // changed.
    Draw();
    gl.Clear();
    RAL::PopMatrix();
    Draw();
    EXPECT_EQ(gl.Count("LoadMatrixf"), 0u) << "a pop on an empty stack leaves the matrix unchanged and unsent";
    EXPECT_EQ(RAL::GetMatrix(RAL::MatrixMode::ModelView)[12], 3.0f);

    EXPECT_TRUE(RAL::PushMatrix());
    RAL::Translate(4, 0, 0);
    EXPECT_EQ(RAL::GetMatrix(RAL::MatrixMode::ModelView)[12], 7.0f);
    RAL::PopMatrix();
    EXPECT_EQ(RAL::GetMatrix(RAL::MatrixMode::ModelView)[12], 3.0f);
    gl.Clear();
    Draw();
    EXPECT_EQ(gl.Count("LoadMatrixf"), 1u) << "a pop marks the matrix changed";
}

TEST_F(RalMatrix, PushMatrix_OnFullStackWritesNothingAndPopsStayPaired) {
    // Level k holds a translation of k; 8 pushes beyond the 32 levels are refused.
    const int total = int(RAL::MatrixStackDepth) + 8;
    // Each iteration stores a translation of k before pushing, so a successful push saves level k.
    for (int k = 0; k < total; ++k) {
        RAL::LoadIdentity();
        RAL::Translate(float(k), 0, 0);
        EXPECT_EQ(RAL::PushMatrix(), k < int(RAL::MatrixStackDepth)) << "push " << k;
    }
    RAL::LoadIdentity();
    RAL::Translate(-1, 0, 0);
    // The current matrix is set to −1 so refused pushes show. The first 8 pops pair with the
    // refused pushes and must leave −1 in place rather than take a saved level.
    for (int k = total - 1; k >= 0; --k) {
        RAL::PopMatrix();
        const float expected = k < int(RAL::MatrixStackDepth) ? float(k) : -1.0f;
        EXPECT_EQ(RAL::GetMatrix(RAL::MatrixMode::ModelView)[12], expected) << "pop to level " << k;
    }
    // The other modes' stacks were not touched.
    RAL::SetMatrixMode(RAL::MatrixMode::Projection);
    // The Projection stack is empty, so this pop keeps its identity.
    RAL::PopMatrix();
    EXPECT_EQ(RAL::GetMatrix(RAL::MatrixMode::Projection)[12], 0.0f);
}

TEST_F(RalMatrix, IdentityShortcuts_WriteOnlyTheirElements) {
    RAL::Translate(1, 2, 3);
    // m is read again after LoadIdentity and Rotate, so this test relies on GetMatrix returning
    // the same storage for a mode.
    const float *m = RAL::GetMatrix(RAL::MatrixMode::ModelView);
    const double translated[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    ExpectMatrix(m, translated, "translate on identity");

    RAL::LoadIdentity();
    // The axis (0,0,2) is given unnormalised. With the flag set, the result is the exact 90° turn
    // about z: cosine 0, sine 1.
    RAL::Rotate(90, 0, 0, 2, true);
    const double rotated[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectMatrix(m, rotated, "rotate on identity");
}

TEST_F(RalMatrix, LightsAndMaterials_SentAtOnce) {
    // Only element 0 of each vector reaches the recorded arguments, so that 0 stands for the whole
    // vector.
    const float position[4] = {0, 1, 0, 0};
    RAL::SetLight(0, RAL::LightParam::Position, position);
    RAL::SetMaterial(RAL::MaterialParam::Diffuse, position);
    RAL::SetMaterialFloat(RAL::MaterialParam::Shininess, 12.0f);
    // Exactly three calls with no draw in between shows that lights and materials go straight to
    // GL instead of waiting for a flush.
    ASSERT_EQ(gl.calls.size(), 3u);
    EXPECT_EQ(gl.calls[0].args, (std::vector<double>{GL_LIGHT0, GL_POSITION, 0}));
    EXPECT_EQ(gl.calls[1].args, (std::vector<double>{GL_FRONT_AND_BACK, GL_DIFFUSE, 0}));
    EXPECT_EQ(gl.calls[2].args, (std::vector<double>{GL_FRONT_AND_BACK, GL_SHININESS, 12}));
}

} // namespace
