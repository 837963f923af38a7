// Tests of the OBJ reader: triangles from quads, shared corners, vertex layouts and indices per object.
#include "graphics/WavefrontParser.h"

#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/StringHash.h"
#include "graphics/Model.h"
#include "graphics/TextureLookup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace QV;

namespace {

// Textures the reader asks for by name hash; the materials keep a reference.
Texture2D *g_wood = nullptr;
Texture2D *g_stone = nullptr;
// Serves as the texture lookup the reader calls; only "wood" and "stone" resolve, so any other map
// name yields no texture.
Texture2D *LookupTestTexture(uint32_t id) {
    if (id == StringHash("wood"))
        return g_wood;
    if (id == StringHash("stone"))
        return g_stone;
    return nullptr;
}

// Models are reference counted, so the owning pointer drops its reference with Release instead of
// deleting.
struct ModelRelease {
    void operator()(Model *m) const { m->Release(); }
};
using ModelPtr = std::unique_ptr<Model, ModelRelease>;

class WavefrontParserFile : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder, so OBJ, MTL and hierarchy files with the same names
    // never carry over between tests.
    void SetUp() override {
        std::string pattern = testing::TempDir() + "objXXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // mkdtemp needs a writable buffer ending in XXXXXX, and it replaces those characters in
        // place.
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        m_folder = std::string(buffer.data()) + "/";
        g_wood = new Texture2D;
        g_stone = new Texture2D;
        // Installed after both textures exist, so every lookup during a load can return them.
        SetTextureLookup(LookupTestTexture);
    }
    void TearDown() override {
        // The lookup is removed before the textures it returns are released.
        SetTextureLookup(nullptr);
        g_wood->Release();
        g_stone->Release();
        std::string command = "rm -rf '" + m_folder + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    // Writes the text in binary mode so CR LF line ends reach the reader unchanged, and returns
    // the full path.
    std::string Write(const std::string &name, const std::string &text) {
        const std::string path = m_folder + name;
        FILE *f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
        return path;
    }

    // Writes the OBJ file and loads it the way the registry does.
    ModelPtr Load(const std::string &name, const std::string &text, const char *scale = nullptr) {
        // An optional scale is handed to the model as its "scale" parameter, as text, before the
        // load.
        const std::string path = Write(name, text);
        ModelPtr model(new Model(StringHash("model")));
        if (scale) {
            ResourceParameter p;
            p.key = StringHash("scale");
            p.value.Assign(scale);
            model->SetParameters(&p, 1);
        }
        // The file data is released right after Load; the model is only inspected afterwards.
        FileData *file = new FileData(path.c_str(), PathKind_AsIs);
        EXPECT_TRUE(model->Load(*file));
        file->Release();
        return model;
    }

    // Copies the first GetCount indices into a vector, so a whole index list compares in one
    // expectation.
    static std::vector<unsigned> Indices(Mesh *mesh) {
        std::vector<unsigned> out;
        for (uint32_t i = 0; i < mesh->indices.GetCount(); ++i)
            out.push_back(mesh->indices.GetData()[i]);
        return out;
    }
    // Flattens the positions into x, y, z triples in vertex order.
    static std::vector<float> Positions(Mesh *mesh) {
        std::vector<float> out;
        for (uint32_t i = 0; i < mesh->vertices->GetVertexCount(); ++i) {
            const Vector3D<float> p = mesh->vertices->GetPosition(i);
            out.insert(out.end(), {p.x, p.y, p.z});
        }
        return out;
    }

    // Ends in '/', so file names can be appended directly.
    std::string m_folder;
};

// A single quad whose four corners each have their own texture coordinate and normal, so no two
// corners share an index triple.
const char *const kQuadAllAttributes = "o quad\n"
                                       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                       "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                                       "f 1/1/1 2/2/2 3/3/3 4/4/4\n";

TEST_F(WavefrontParserFile, Quad_BecomesTwoTrianglesInTheOrder120_023) {
    ModelPtr model = Load("quad.obj", kQuadAllAttributes);
    ASSERT_EQ(model->GetMeshes().GetCount(), 1u);
    Mesh *mesh = model->GetMeshes().At(0);
    EXPECT_EQ(mesh->id, StringHash("quad"));
    ASSERT_NE(mesh->vertices, nullptr);
    EXPECT_EQ(mesh->vertices->GetVertexCount(), 4u);
    // Faces that use both vt and vn select the P3T2N3 layout.
    EXPECT_EQ(mesh->vertices->GetStride(), uint32_t(VertexListP3T2N3::Stride));
    // Vertices are numbered by the first use of each corner in triangle order, so corner 1 (1, 0, 0) comes first;
    // the triangles run over the corners 1, 2, 0 and 0, 2, 3.
    EXPECT_EQ(Positions(mesh), (std::vector<float>{1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0}));
    // Traced: triangle 1,2,0 numbers corner 1 as 0, corner 2 as 1 and corner 0 as 2. Triangle
    // 0,2,3 reuses 2 and 1 and adds corner 3 as 3.
    EXPECT_EQ(Indices(mesh), (std::vector<unsigned>{0, 1, 2, 2, 1, 3}));

    // Without attributes the indices are the corners' own positions.
    ModelPtr plain = Load("plain.obj", "o quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    ASSERT_EQ(plain->GetMeshes().GetCount(), 1u);
    // An object with positions only keeps the zero-based OBJ position index, so the same split
    // reads 1,2,0,0,2,3.
    EXPECT_EQ(Indices(plain->GetMeshes().At(0)), (std::vector<unsigned>{1, 2, 0, 0, 2, 3}));
    // Vertex 1 is corner 2, whose vt is 1 1.
    const Vector2D<float> uv = mesh->vertices->GetTexCoord(1);
    EXPECT_EQ(uv.x, 1.0f);
    EXPECT_EQ(uv.y, 1.0f) << "texture coordinates are taken as stored";
    EXPECT_EQ(mesh->vertices->GetNormal(0).z, 1.0f);
    EXPECT_FALSE(mesh->material) << "no usemtl";
}

TEST_F(WavefrontParserFile, Corners_ShareAVertexOnlyWhenAllThreeIndicesMatch) {
    // Three triangles over four positions, with one texture coordinate and two normals.
    ModelPtr model = Load("shared.obj", "o shared\n"
                                        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                        "vt 0 0\n"
                                        "vn 0 0 1\nvn 0 1 0\n"
                                        "f 1/1/1 2/1/1 3/1/1\n"
                                        "f 1/1/1 3/1/1 4/1/1\n"
                                        "f 1/1/2 2/1/1 4/1/1\n");
    ASSERT_EQ(model->GetMeshes().GetCount(), 1u);
    Mesh *mesh = model->GetMeshes().At(0);
    // Corners 1/1/1, 2/1/1, 3/1/1 and 4/1/1 are shared; 1/1/2 has the same position with another normal.
    EXPECT_EQ(Indices(mesh), (std::vector<unsigned>{0, 1, 2, 0, 2, 3, 4, 1, 3}));
    // Five vertices: the four shared corners plus 1/1/2.
    EXPECT_EQ(mesh->vertices->GetVertexCount(), 5u);
    // Vertex 4 is 1/1/2, which carries normal 2, (0,1,0).
    EXPECT_EQ(mesh->vertices->GetNormal(4).y, 1.0f);
}

TEST_F(WavefrontParserFile, AttributeForms_ChooseTheSmallestVertexLayout) {
    struct Case {
        const char *text;
        uint32_t stride;
        uint32_t vertices;
    };
    const Case cases[] = {
        // Positions only: every position of the object is a vertex, used or not.
        {"o a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 5 5 5\nv 6 6 6\nf 1 2 3\n", VertexListP3::Stride, 5},
        {"o a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n", VertexListP3N3::Stride, 3},
        {"o a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 1\nf 1/1 2/2 3/1\n", VertexListP3T2::Stride, 3},
    };
    // The layout follows which of vt and vn the faces use. In the third case 1/1 and 3/1 differ in
    // position, so there are still three vertices.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ModelPtr model = Load("form.obj", c.text);
        ASSERT_EQ(model->GetMeshes().GetCount(), 1u);
        Mesh *mesh = model->GetMeshes().At(0);
        ASSERT_NE(mesh->vertices, nullptr);
        EXPECT_EQ(mesh->vertices->GetStride(), c.stride);
        EXPECT_EQ(mesh->vertices->GetVertexCount(), c.vertices);
        EXPECT_EQ(Indices(mesh), (std::vector<unsigned>{0, 1, 2}));
    }
}

TEST_F(WavefrontParserFile, SecondObject_IndicesCountFromItsOwnFirstPosition) {
    // The first object has eight positions, so in file numbering the second object's positions are
    // 9 to 11.
    std::string text = "o first\n";
    for (int i = 0; i < 8; ++i)
        text += "v " + std::to_string(i) + " 0 0\n";
    text += "f 1 2 3\n"
            "o second\nv 10 0 0\nv 11 0 0\nv 12 0 0\nf 9 10 11\n";
    ModelPtr model = Load("two.obj", text);
    ASSERT_EQ(model->GetMeshes().GetCount(), 2u);
    Mesh *second = model->GetMeshes().At(1);
    EXPECT_EQ(second->id, StringHash("second"));
    // Subtracting the object's first position, 8, gives indices 0,1,2 over only the second
    // object's three positions.
    EXPECT_EQ(Indices(second), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(Positions(second), (std::vector<float>{10, 0, 0, 11, 0, 0, 12, 0, 0}));
}

TEST_F(WavefrontParserFile, LineBetweenFaceLines_FinishesTheObjectThere) {
    const char *interruptions[] = {"\n", "# a comment\n", "s off\n"};
    // Each interruption ends the object after its first face; the face line that follows belongs
    // to no object and adds nothing.
    for (const char *interruption : interruptions) {
        SCOPED_TRACE(interruption);
        std::string text = "o a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\n";
        text += interruption;
        text += "f 1 3 4\n";
        ModelPtr model = Load("cut.obj", text);
        ASSERT_EQ(model->GetMeshes().GetCount(), 1u);
        EXPECT_EQ(Indices(model->GetMeshes().At(0)), (std::vector<unsigned>{0, 1, 2}));
    }
}

TEST_F(WavefrontParserFile, SecondRunOfPositions_OverwritesTheFirstFromItsStart) {
    // Positions 1 1 1 and 2 2 2, a comment, then 3 3 3 as a second run.
    ModelPtr model = Load("runs.obj", "o a\nv 1 1 1\nv 2 2 2\n# break\nv 3 3 3\nf 1 2 1\n");
    ASSERT_EQ(model->GetMeshes().GetCount(), 1u);
    // Three positions were counted; the second run rewrote the first slot and the last stays unwritten as 0.
    const std::vector<float> p = Positions(model->GetMeshes().At(0));
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(p[0], 3.0f);
    EXPECT_EQ(p[3], 2.0f);
}

TEST_F(WavefrontParserFile, CrLfLineEnds_ReadLikeLineFeeds) {
    ModelPtr model = Load("crlf.obj", "o a\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 3\r\n");
    ASSERT_EQ(model->GetMeshes().GetCount(), 1u);
    // The carriage return is not part of the name, so the id is the hash of "a".
    EXPECT_EQ(model->GetMeshes().At(0)->id, StringHash("a"));
    EXPECT_EQ(Indices(model->GetMeshes().At(0)), (std::vector<unsigned>{0, 1, 2}));
}

TEST_F(WavefrontParserFile, BadFaces_AreSkippedAndTheRestIsKept) {
    struct Case {
        const char *face;
        const char *why;
    };
    const Case cases[] = {
        {"f 1 2 7\n", "index past the object's positions"},
        {"f -1 -2 -3\n", "relative (negative) indices"},
        {"f 1 2 70000\n", "index beyond 16 bits"},
        {"f 1/1/1 2/1/1 3/1/9\n", "normal index past the normals (object has both)"},
        {"f 1 2\n", "fewer than three corners"},
    };
    // Each case appends one bad face after a good one; only the good triangle's indices may
    // remain.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The object has normals in the fourth case only.
        const bool withAttributes = std::string(c.face).find('/') != std::string::npos;
        std::string text = "o a\nv 0 0 0\nv 1 0 0\nv 1 1 0\n";
        if (withAttributes)
            text += "vt 0 0\nvn 0 0 1\n";
        text += withAttributes ? "f 1/1/1 2/1/1 3/1/1\n" : "f 1 2 3\n";
        text += c.face;
        ModelPtr model = Load("bad.obj", text);
        ASSERT_EQ(model->GetMeshes().GetCount(), 1u);
        EXPECT_EQ(Indices(model->GetMeshes().At(0)), (std::vector<unsigned>{0, 1, 2}));
    }
}

TEST_F(WavefrontParserFile, LinesBeforeTheFirstObject_AreSkipped) {
    ModelPtr model = Load("early.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"
                                       "o late\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    // The lines before "o late" belong to no object and give no mesh.
    ASSERT_EQ(model->GetMeshes().GetCount(), 1u);
    EXPECT_EQ(model->GetMeshes().At(0)->id, StringHash("late"));
    EXPECT_EQ(Indices(model->GetMeshes().At(0)), (std::vector<unsigned>{0, 1, 2}));
}

TEST_F(WavefrontParserFile, ObjectWithoutFaces_IsDroppedByTheNextObject) {
    // "empty" has a position but no face, so only "full" is kept.
    ModelPtr model = Load("empty.obj", "o empty\nv 0 0 0\no full\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    ASSERT_EQ(model->GetMeshes().GetCount(), 1u);
    EXPECT_EQ(model->GetMeshes().At(0)->id, StringHash("full"));
}

TEST_F(WavefrontParserFile, MaterialLibrary_SetsColoursShininessAndTextures) {
    // plank has a colour, a shininess and two maps; dark and glossy have out-of-range shininess;
    // swapped has a reordered keyword.
    Write("mats.mtl", "newmtl plank\n"
                      "Kd 0.5 0.25 1\n"
                      "Ns 96\n"
                      "map_Kd wood.png\n"
                      "bump stone.bump.png\n"
                      "newmtl dark\n"
                      "Ns -5\n"
                      "newmtl glossy\n"
                      "Ns 5000\n"
                      "newmtl swapped\n"
                      "dK 0.1 0.2 0.3\n");
    // The mtllib line comes before any object, and the second object names a material the library
    // lacks.
    ModelPtr model = Load("mats.obj", "mtllib mats.mtl\n"
                                      "o a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl plank\nf 1 2 3\n"
                                      "o b\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl unknown\nf 1 2 3\n");
    ASSERT_EQ(model->GetMeshes().GetCount(), 2u);
    Material *plank = model->GetMeshes().At(0)->material.Get();
    ASSERT_NE(plank, nullptr);
    EXPECT_EQ(plank->id, StringHash("plank"));
    EXPECT_EQ(plank->diffuse.r, 0.5f);
    EXPECT_EQ(plank->diffuse.g, 0.25f);
    EXPECT_EQ(plank->diffuse.b, 1.0f);
    // Kd sets only r, g and b; alpha is 1.
    EXPECT_EQ(plank->diffuse.a, 1.0f);
    // Ns 96 gives 122.88, which is 1.28 per unit of Ns.
    EXPECT_FLOAT_EQ(plank->shininess, 122.88f);
    // Texture names lose everything from their first '.'.
    EXPECT_EQ(plank->diffuseTexture.Get(), g_wood);
    // "stone.bump.png" cut at its first '.' is "stone".
    EXPECT_EQ(plank->bumpTexture.Get(), g_stone);
    EXPECT_FALSE(model->GetMeshes().At(1)->material) << "an unknown material name gives none";

    // The other materials are held by nobody once the reader is gone; read them through a model that uses them.
    ModelPtr users = Load("users.obj", "mtllib mats.mtl\n"
                                       "o a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl dark\nf 1 2 3\n"
                                       "o b\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl glossy\nf 1 2 3\n"
                                       "o c\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl swapped\nf 1 2 3\n");
    ASSERT_EQ(users->GetMeshes().GetCount(), 3u);
    // Ns -5 gives 0.
    EXPECT_EQ(users->GetMeshes().At(0)->material->shininess, 0.0f);
    // 5000 is clamped to 1000 by the rule and the result to 128, the most OpenGL accepts.
    EXPECT_EQ(users->GetMeshes().At(1)->material->shininess, 128.0f);
    // "dK" has the byte sum of "Kd".
    EXPECT_FLOAT_EQ(users->GetMeshes().At(2)->material->diffuse.g, 0.2f);
}

TEST_F(WavefrontParserFile, MaterialLibraries_ThatAreMissingCycleOrLeaveTheFolderChangeNothing) {
    // A library that names itself ends after the nesting limit, and naming itself on many lines does not multiply
    // the reads level by level (32 lines over 8 levels would be read 32^8 times).
    std::string self;
    for (int i = 0; i < 32; ++i)
        self += "mtllib self.mtl\n";
    // self.mtl names itself 32 times and then defines m in red, so a load that gets past the
    // nesting still finds m.
    Write("self.mtl", self + "newmtl m\nKd 1 0 0\n");
    // A library outside the model's folder exists but must not be read.
    const std::string sub = m_folder + "inner/";
    // The models below live in inner/, so "../outside.mtl" points at a real file one folder up.
    ASSERT_EQ(system(("mkdir -p '" + sub + "'").c_str()), 0);
    Write("outside.mtl", "newmtl m\nKd 0 1 0\n");

    // A missing file, a path to the parent folder and an absolute path each leave "usemtl m"
    // unresolved.
    const char *const libraries[] = {"missing.mtl", "../outside.mtl", "/etc/passwd"};
    for (const char *library : libraries) {
        SCOPED_TRACE(library);
        ModelPtr model =
            Load(std::string("inner/") + "model.obj",
                 std::string("mtllib ") + library + "\no a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl m\nf 1 2 3\n");
        ASSERT_EQ(model->GetMeshes().GetCount(), 1u);
        EXPECT_FALSE(model->GetMeshes().At(0)->material);
    }

    // The self-naming library still gives material m, with red 1.
    ModelPtr cyclic = Load("cyclic.obj", "mtllib self.mtl\no a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl m\nf 1 2 3\n");
    ASSERT_EQ(cyclic->GetMeshes().GetCount(), 1u);
    ASSERT_TRUE(cyclic->GetMeshes().At(0)->material);
    EXPECT_EQ(cyclic->GetMeshes().At(0)->material->diffuse.r, 1.0f);
}

// Three one-triangle objects. Each hierarchy test writes its .hir file beside the OBJ file, under
// the same base name.
const char *const kThreeObjects = "o hull\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"
                                  "o mast\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"
                                  "o flag\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n";

TEST_F(WavefrontParserFile, HierarchyFile_ArrangesMeshesIntoChildModels) {
    // "- name" places a mesh in the current node. "parent name" opens a child node that holds that
    // mesh and becomes current. "root" returns to the top.
    Write("boat.hir", "- hull\n"
                      "parent mast\n"
                      "- flag\n"
                      "root\n"
                      "- mast\n");
    ModelPtr model = Load("boat.obj", kThreeObjects);
    // Top level: hull, and mast placed again after "root"; the mast node holds the mast and the flag.
    ASSERT_EQ(model->GetMeshes().GetCount(), 2u);
    EXPECT_EQ(model->GetMeshes().At(0)->id, StringHash("hull"));
    EXPECT_EQ(model->GetMeshes().At(1)->id, StringHash("mast"));
    ASSERT_EQ(model->GetChildren().GetCount(), 1u);
    Model *mast = model->FindChild(StringHash("mast"));
    ASSERT_NE(mast, nullptr);
    ASSERT_EQ(mast->GetMeshes().GetCount(), 2u);
    EXPECT_EQ(mast->GetMeshes().At(0)->id, StringHash("mast"));
    EXPECT_EQ(mast->GetMeshes().At(1)->id, StringHash("flag"));
    EXPECT_EQ(mast->GetMeshes().At(0), model->GetMeshes().At(1)) << "one mesh, two places";
    // No node was opened for the flag, so FindChild finds none.
    EXPECT_EQ(model->FindChild(StringHash("flag")), nullptr);
}

TEST_F(WavefrontParserFile, HierarchyFile_DroppedAndUnplacedMeshesAreGone) {
    // The hull is dropped before it is placed, so "- hull" places nothing; the mast is never named
    // and is not kept either.
    Write("drop.hir", "del hull\n"
                      "- hull\n"
                      "- flag\n");
    ModelPtr model = Load("drop.obj", kThreeObjects);
    ASSERT_EQ(model->GetMeshes().GetCount(), 1u);
    EXPECT_EQ(model->GetMeshes().At(0)->id, StringHash("flag"));
    EXPECT_EQ(model->GetMeshes().At(0)->GetRefCount(), 1) << "only the model holds it";

    // A hierarchy file that places nothing leaves the model empty, although the OBJ has three
    // objects.
    Write("none.hir", "# places nothing\n");
    ModelPtr empty = Load("none.obj", kThreeObjects);
    EXPECT_EQ(empty->GetMeshes().GetCount(), 0u);
    EXPECT_EQ(empty->GetChildren().GetCount(), 0u);
}

TEST_F(WavefrontParserFile, HierarchyFile_DeepParentChainsStopAtTheDepthLimit) {
    // Each line descends one node further; a tree this deep would overflow the stack when it is released.
    std::string chain;
    // Each line opens one more child below the last; past kMaxHierarchyDepth no further level
    // appears.
    for (int i = 0; i < 100000; ++i)
        chain += "parent hull\n";
    Write("deep.hir", chain + "- flag\n");
    ModelPtr model = Load("deep.obj", kThreeObjects, "2");
    unsigned depth = 0;
    const Model *node = model.get();
    // Walks the single-child links down to the leaf, counting the levels.
    while (node->GetChildren().GetCount() != 0) {
        ASSERT_EQ(node->GetChildren().GetCount(), 1u);
        node = node->GetChildren().At(0);
        ++depth;
    }
    EXPECT_EQ(depth, WavefrontParser::kMaxHierarchyDepth);
    // Lines after the limit still act on the deepest node.
    ASSERT_EQ(node->GetMeshes().GetCount(), 2u);
    // Mesh 0 is the hull that opened the deepest node; the flag comes second.
    EXPECT_EQ(node->GetMeshes().At(1)->id, StringHash("flag"));
}

TEST_F(WavefrontParserFile, ScaleParameter_ScalesEveryMeshOfEveryChildOnce) {
    // The hull is placed at the top and the mast in a child node; the flag is never placed.
    Write("scaled.hir", "- hull\nparent mast\n");
    ModelPtr model = Load("scaled.obj", kThreeObjects, "2");
    EXPECT_EQ(model->GetScale(), 2.0f);
    // The hull's corners (1,0,0) and (1,1,0) become (2,0,0) and (2,2,0) at scale 2.
    EXPECT_EQ(Positions(model->GetMeshes().At(0)), (std::vector<float>{0, 0, 0, 2, 0, 0, 2, 2, 0}));
    Model *mast = model->FindChild(StringHash("mast"));
    ASSERT_NE(mast, nullptr);
    EXPECT_EQ(Positions(mast->GetMeshes().At(0)), (std::vector<float>{0, 0, 0, 2, 0, 0, 2, 2, 0}));

    // A mesh placed in two nodes shares its vertices between them and is scaled once.
    Write("shared.hir", "- hull\nparent mast\nroot\n- mast\n");
    ModelPtr shared = Load("shared.obj", kThreeObjects, "2");
    ASSERT_EQ(shared->GetMeshes().GetCount(), 2u);
    // Scaled twice, the mast would read 4; the shared mast mesh reads 2.
    EXPECT_EQ(Positions(shared->GetMeshes().At(1)), (std::vector<float>{0, 0, 0, 2, 0, 0, 2, 2, 0}));

    // A scale of "0" leaves the positions as written.
    ModelPtr unscaled = Load("plain.obj", kThreeObjects, "0");
    EXPECT_EQ(Positions(unscaled->GetMeshes().At(0)), (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0}));
}

TEST_F(WavefrontParserFile, ShippedGem_ReadsAsTwoLitMeshes) {
    // The shipped model is found through the source folder this environment variable names.
    const char *source = getenv("QV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    ModelPtr model(new Model(StringHash("gem")));
    FileData *file = new FileData((std::string(source) + "/res/gem.obj").c_str(), PathKind_AsIs);
    ASSERT_NE(file->GetSize(), 0u);
    EXPECT_TRUE(model->Load(*file));
    file->Release();
    ASSERT_EQ(model->GetMeshes().GetCount(), 2u);
    const char *materials[] = {"ruby", "amber"};
    for (unsigned i = 0; i < 2; ++i) {
        Mesh *mesh = model->GetMeshes().At(i);
        // 24 indices make eight triangles.
        EXPECT_EQ(mesh->indices.GetCount(), 24u);
        EXPECT_EQ(mesh->vertices->GetStride(), uint32_t(VertexListP3N3::Stride));
        EXPECT_EQ(mesh->vertices->GetVertexCount(), 24u) << "flat normals: three vertices per face";
        ASSERT_TRUE(mesh->material);
        EXPECT_EQ(mesh->material->id, StringHash(materials[i]));
    }
}

TEST_F(WavefrontParserFile, HostileText_ParsesWithoutReadingOrWritingOutside) {
    // Short lines, missing numbers, letters in faces, a huge index, an object line without name at the very end.
    const char *texts[] = {
        "o\nv\nf\n",
        "o a\nv 1\nvt\nvn 1 2\nf 1/ 2/ 3/\nf a b c\nf 1 1 1 1 1 1 1\no",
        "o a\nv 0 0 0\nf 99999999999999999999 1 1\n",
        "f 1 2 3\nvn 0 0 1\n- a\nparent b\nroot\ndel a\n",
        "o a\nvt 1 1\nf 1/1 1/1 1/1\n",
    };
    // The test checks only that Parse returns true for each text and that the run gets through it.
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        Model model(0);
        WavefrontParser parser;
        // The OBJ text is passed straight to the parser; no file named hostile.obj is written.
        EXPECT_TRUE(parser.Parse((m_folder + "hostile.obj").c_str(), text, &model));
    }
}

} // namespace

TEST_F(WavefrontParserFile, ManyMaterialsAndMeshes_LookupsFindTheFirstOfAName) {
    // Thousands of materials (one name twice) used by as many objects, uses of missing materials, and a hierarchy
    // file placing thousands of meshes, missing ones and a doubled name around drops: each lookup gives what a
    // walk from the front of the list gives.
    const int n = 2000;
    std::string mtl;
    for (int i = 0; i < n; ++i)
        mtl += "newmtl m" + std::to_string(i) + "\nKd " + std::to_string(i % 10) + " 0 0\n";
    // A second m7 with red 0.5, which the lookups must not return.
    mtl += "newmtl m7\nKd 0.5 0 0\n";
    Write("many.mtl", mtl);
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    std::string obj = "mtllib many.mtl\n";
    for (int i = 0; i < n; ++i)
        obj += "o a" + std::to_string(i) + "\n" + triangle + "usemtl missing" + std::to_string(i) + "\nusemtl m" +
               std::to_string(i) + "\nf 1 2 3\n";
    // Three objects named dup, told apart by the x of their second position: 1, 2 and 3.
    obj += "o dup\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl none\nf 1 2 3\n";
    obj += "o dup\nv 0 0 0\nv 2 0 0\nv 2 2 0\nusemtl m7\nf 1 2 3\n";
    obj += "o dup\nv 0 0 0\nv 3 0 0\nv 3 3 0\nf 1 2 3\n";
    std::string hir;
    // Each "- gone i" names no mesh and is skipped; each "- a i" places object i at the top, in
    // order.
    for (int i = 0; i < n; ++i)
        hir += "- gone" + std::to_string(i) + "\n- a" + std::to_string(i) + "\n";
    // The first "dup" is dropped, the second placed, then dropped; the third placed; then none is left.
    hir += "del dup\n- dup\ndel dup\n- dup\ndel dup\ndel dup\n- dup\n";
    Write("many.hir", hir);
    ModelPtr model = Load("many.obj", obj);
    // The n placed objects, plus the second and third dup.
    ASSERT_EQ(model->GetMeshes().GetCount(), unsigned(n + 2));
    for (int i = 0; i < n; ++i) {
        Mesh *mesh = model->GetMeshes().At(unsigned(i));
        ASSERT_EQ(mesh->id, StringHash(("a" + std::to_string(i)).c_str()));
        ASSERT_TRUE(mesh->material) << i;
        EXPECT_EQ(mesh->material->id, StringHash(("m" + std::to_string(i)).c_str()));
        // Object 7 gets red 7 from the first m7, not 0.5.
        EXPECT_EQ(mesh->material->diffuse.r, float(i % 10)) << "the first material of a name";
    }
    Mesh *second = model->GetMeshes().At(unsigned(n));
    Mesh *third = model->GetMeshes().At(unsigned(n + 1));
    EXPECT_EQ(second->id, StringHash("dup"));
    // An x of 2 at the second position identifies the second dup.
    EXPECT_EQ(Positions(second)[3], 2.0f);
    EXPECT_EQ(third->id, StringHash("dup"));
    EXPECT_EQ(Positions(third)[3], 3.0f);
    // Even after its later drop, only the model holds the placed second dup.
    EXPECT_EQ(second->GetRefCount(), 1);
}
