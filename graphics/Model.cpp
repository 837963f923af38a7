// Materials, meshes and models: applying materials, drawing meshes and child models, scaling, loading OBJ files.
#include "graphics/Model.h"

#include "foundation/StringHash.h"
#include "graphics/WavefrontParser.h"

#include <cstdlib>

namespace QV {

Material::Material(uint32_t id_) : id(id_) {}

Material::~Material() = default;

void Material::Apply() const {
    using namespace RAL;
    // At alpha 1 or above the colours go out as set and blending is switched off. Below 1 both
    // colours' alpha is multiplied by it (a diffuse alpha of 1.0 with alpha 0.4 sends 0.4) and
    // blending is switched on.
    if (alpha >= 1.0f) {
        Disable(Capability::Blend);
        SetMaterial(MaterialParam::Diffuse, &diffuse.r);
        SetMaterial(MaterialParam::Specular, &specular.r);
        SetMaterialFloat(MaterialParam::Shininess, shininess);
    } else {
        const Color4f translucentDiffuse(diffuse.r, diffuse.g, diffuse.b, diffuse.a * alpha);
        const Color4f translucentSpecular(specular.r, specular.g, specular.b, specular.a * alpha);
        SetMaterial(MaterialParam::Diffuse, &translucentDiffuse.r);
        SetMaterial(MaterialParam::Specular, &translucentSpecular.r);
        SetMaterialFloat(MaterialParam::Shininess, shininess);
        Enable(Capability::Blend);
    }
    if (diffuseTexture) {
        Enable(Capability::Texture2D);
        diffuseTexture->Bind();
    } else {
        Disable(Capability::Texture2D);
    }
}

Mesh::Mesh(uint32_t id_) : id(id_) {}

Mesh::~Mesh() {
    // The mesh owns its vertex list, so it is deleted here; a mesh that never got one holds null,
    // which delete ignores.
    delete vertices;
}

void Mesh::Draw() {
    if (!vertices)
        return;
    if (material)
        material->Apply();
    vertices->Bind();
    indices.Draw();
}

void Mesh::ScalePositions(const Vector3D<float> &scale) {
    if (vertices)
        vertices->ScalePositions(scale);
}

Model::Model(uint32_t id) : m_id(id) {}

Model::~Model() = default;

void Model::SetParameters(const ResourceParameter *parameters, unsigned count) {
    if (!parameters)
        return;
    for (unsigned i = 0; i < count; ++i) {
        // strtof with no end pointer gives 0 for text that is not a number, and Load treats a
        // scale of 0 as no scaling. A repeated "scale" key leaves the last one in force.
        if (parameters[i].key == StringHash("scale"))
            m_scale = strtof(parameters[i].value.c_str(), nullptr);
    }
}

bool Model::Load(const FileData &file) {
    WavefrontParser parser;
    // FileData keeps a NUL behind the last byte, so the bytes read as text in place; an empty file has no block.
    const char *text = file.GetSize() != 0 ? reinterpret_cast<const char *>(file.GetData()) : "";
    parser.Parse(file.GetPath().c_str(), text, this);
    // The scale is applied once, after parsing, to the positions themselves.
    if (m_scale != 0.0f)
        ApplyScale(Vector3D<float>(m_scale, m_scale, m_scale));
    return true;
}

void Model::ApplyScale(const Vector3D<float> &scale) {
    // One list serves the whole recursion, so a mesh that sits in several nodes of the tree is
    // found there and scaled only once.
    Array<Mesh *> scaled;
    ApplyScale(scale, scaled);
}

void Model::ApplyScale(const Vector3D<float> &scale, Array<Mesh *> &scaled) {
    for (unsigned i = 0; i < m_children.GetCount(); ++i)
        m_children.At(i)->ApplyScale(scale, scaled);
    for (unsigned i = 0; i < m_meshes.GetCount(); ++i) {
        Mesh *mesh = m_meshes.At(i);
        if (scaled.Contains(mesh))
            continue;
        // The mesh is recorded before it is scaled, so any later node that holds it skips it.
        scaled.Add(mesh);
        mesh->ScalePositions(scale);
    }
}

void Model::Draw() {
    RAL::SetModeFlag(0); // models are being drawn
    // Pushing before multiplying makes each child's local matrix relative to its parent's, since
    // children draw inside this push.
    RAL::PushMatrix();
    RAL::MultMatrix(m_localMatrix.Data());
    for (unsigned i = 0; i < m_meshes.GetCount(); ++i)
        m_meshes.At(i)->Draw();
    for (unsigned i = 0; i < m_children.GetCount(); ++i)
        m_children.At(i)->Draw();
    RAL::PopMatrix();
}

Model *Model::FindChild(uint32_t id) const {
    // Only direct children are searched; with duplicate ids the first in list order wins.
    for (unsigned i = 0; i < m_children.GetCount(); ++i)
        if (m_children.At(i)->GetId() == id)
            return m_children.At(i);
    return nullptr;
}

} // namespace QV
