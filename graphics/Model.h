// Materials, meshes and models: the small scene graph that Wavefront OBJ files are read into. A model draws its
// meshes with its local matrix and then its child models inside it. Models are the registry's assets of kind
// "models"; layout items draw them.
#pragma once

#include "foundation/Array.h"
#include "foundation/Files.h"
#include "foundation/MathUtil.h"
#include "foundation/Refcounting.h"
#include "foundation/ResourceParameter.h"
#include "graphics/Matrix4x4.h"
#include "graphics/Texture.h"
#include "graphics/VertexList.h"

#include <cstdint>

namespace QV {

// Fixed-function lighting colours and an optional texture, shared by the meshes that name it.
class Material : public RefCounting {
public:
    explicit Material(uint32_t id);
    ~Material() override;

    // Sends the material colours for front and back faces, switches blending for translucency and binds the
    // diffuse texture (or switches texturing off without one).
    void Apply() const;

    uint32_t id;
    Color4f diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Color4f specular{1.0f, 1.0f, 1.0f, 1.0f};
    float shininess = 128.0f;
    SmartPointer<Texture> diffuseTexture;
    // Held while the material lives; never drawn.
    SmartPointer<Texture> bumpTexture;
    // Below 1 the material is drawn translucent.
    float alpha = 1.0f;
};

// One object of a model file: a vertex list, 16-bit triangle indices and one material.
class Mesh : public RefCounting {
public:
    explicit Mesh(uint32_t id);
    ~Mesh() override;

    // Nothing without vertices; without a material the render state in place is used.
    void Draw();
    void ScalePositions(const Vector3D<float> &scale);

    uint32_t id;
    // Owned.
    VertexListBase *vertices = nullptr;
    IndexList<unsigned short> indices;
    SmartPointer<Material> material;
};

class Model : public RefCounting {
public:
    explicit Model(uint32_t id = 0);
    ~Model() override;

    // Asset protocol. The key "scale" sets the factor applied to every position once, at load.
    void SetParameters(const ResourceParameter *parameters, unsigned count);
    // Reads the OBJ file (with its material libraries and companion hierarchy file) into this model, then applies
    // the scale. The reader skips what it cannot use, so loading always succeeds.
    bool Load(const FileData &file);
    // Models always load from file data that the registry reads.
    bool LoadFromFile() { return false; }
    // Models keep no device data that could be lost.
    bool IsValid() const { return true; }
    void Invalidate() {}

    // Children first, then this model's meshes. Changes the vertex positions themselves, once per mesh: a mesh that
    // a hierarchy file placed in several nodes is scaled only where it is met first.
    void ApplyScale(const Vector3D<float> &scale);
    // Pushes the model-view matrix, multiplies the local matrix, draws the meshes and then the children in list
    // order, and pops, so the caller's matrix is restored.
    void Draw();
    // The direct child with the id, or null.
    Model *FindChild(uint32_t id) const;

    uint32_t GetId() const { return m_id; }
    float GetScale() const { return m_scale; }
    // Each entry holds one reference.
    Array<Mesh *, DeletePolicy_Release> &GetMeshes() { return m_meshes; }
    const Array<Mesh *, DeletePolicy_Release> &GetMeshes() const { return m_meshes; }
    Array<Model *, DeletePolicy_Release> &GetChildren() { return m_children; }
    const Array<Model *, DeletePolicy_Release> &GetChildren() const { return m_children; }
    Matrix4x4 &GetLocalMatrix() { return m_localMatrix; }

private:
    void ApplyScale(const Vector3D<float> &scale, Array<Mesh *> &scaled);

    uint32_t m_id;
    Array<Mesh *, DeletePolicy_Release> m_meshes;
    Array<Model *, DeletePolicy_Release> m_children;
    Matrix4x4 m_localMatrix;
    // 0 means no scaling.
    float m_scale = 0.0f;
};

} // namespace QV
