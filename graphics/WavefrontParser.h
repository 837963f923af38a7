// `QV::WavefrontParser` reads a Wavefront OBJ model into a `QV::Model`: one mesh per object, with de-duplicated
// vertices and 16-bit triangle indices, the materials of the libraries it names, and the companion ".hir" file that
// arranges the meshes into child models. `QV::Model::Load` runs it; it reports no errors and skips what it cannot use.
#pragma once

#include "foundation/Array.h"
#include "foundation/HashIndex.h"
#include "graphics/Model.h"

#include <cstdint>

namespace QV {

class WavefrontParser {
public:
    // Parsers nested for material libraries and hierarchy files beyond this depth read nothing more, so a library
    // that names itself (or a cycle of them) ends.
    static constexpr unsigned kMaxNesting = 8;
    // Libraries and hierarchy files one model may read in all. A library that names itself on many lines would
    // otherwise be read that many times at every nesting level, which never ends in practice.
    static constexpr unsigned kMaxNestedFiles = 64;
    // Hierarchy nodes nest at most this deep below the model, so that drawing, scaling and releasing the tree (all
    // recursive) stay within the stack however many "parent" lines a file holds.
    static constexpr unsigned kMaxHierarchyDepth = 64;

    WavefrontParser() = default;
    ~WavefrontParser();
    WavefrontParser(const WavefrontParser &) = delete;
    WavefrontParser &operator=(const WavefrontParser &) = delete;

    // Reads the NUL-terminated text into the target model, then the companion hierarchy file of the path (the path
    // up to its last '.' followed by "hir"). Always true.
    bool Parse(const char *path, const char *text, Model *target);
    // What the companion file does: moves every mesh of the target into this parser's pool, reads the hierarchy
    // text, which places pooled meshes in the model and in child models named after meshes, and then drops the
    // pool, destroying every mesh that no node took.
    void ParseHierarchy(const char *path, const char *text, Model *target);

private:
    WavefrontParser(unsigned depth, unsigned *filesLeft) : m_depth(depth), m_filesLeft(filesLeft) {}
    // Takes one file from the budget that the outermost parser shares with the ones it nests; false when spent.
    bool TakeNestedFile();

    // One line: its arguments after the first word, and where its content ends (before a CR, LF or the NUL).
    struct Line {
        const char *arguments;
        const char *end;
    };

    void ParseLines(const char *text);
    void Act(uint32_t keyword, const Line &line);
    void BeginObject(const Line &line, const char *nextLine);
    void ReadVertex(float *array, uint32_t capacity, unsigned components, const Line &line);
    void ReadFace(const Line &line);
    void FinishObject();
    void ReadLibrary(const Line &line);
    void SetTexture(SmartPointer<Texture> &slot, const Line &line);
    void ReadCompanionHierarchy(const char *path);
    void FreeArrays();
    Mesh *FindPooledMesh(const Line &line) const;
    Material *FindMaterial(uint32_t id);
    void IndexPool();

    unsigned m_depth = 0;
    unsigned m_filesBudget = kMaxNestedFiles;
    // The outermost parser's budget; null means this parser is the outermost one.
    unsigned *m_filesLeft = nullptr;
    const char *m_path = "";
    uint32_t m_writeIndex = 0;
    Mesh *m_mesh = nullptr; // one reference while the object is read
    bool m_hasPositions = false;
    bool m_hasNormals = false;
    bool m_hasTexCoords = false;
    // Three entries per triangle corner: position, normal and texture-coordinate index, relative to the object.
    uint16_t *m_faces = nullptr;
    uint32_t m_faceCapacity = 0;
    uint32_t m_triangleCount = 0;
    uint32_t m_positionCount = 0;
    uint32_t m_normalCount = 0;
    uint32_t m_texCoordCount = 0;
    uint32_t m_positionBase = 1;
    uint32_t m_normalBase = 1;
    uint32_t m_texCoordBase = 1;
    float *m_positions = nullptr;
    float *m_normals = nullptr;
    float *m_texCoords = nullptr;
    Material *m_material = nullptr; // the material whose lines are being read; the list holds its reference
    Array<Material *, DeletePolicy_Release> m_materials;
    // Materials by id, the first of each id; filled up to m_materialsIndexed when a material is looked up.
    HashIndex m_materialIndex;
    unsigned m_materialsIndexed = 0;
    Model *m_target = nullptr;
    Array<Mesh *, DeletePolicy_Release> m_pool;
    // The pooled meshes by id: the first slot of each id not dropped yet, and for every slot the next slot with the
    // same id. A dropped mesh leaves an empty slot, so that the slots keep their numbers.
    HashIndex m_poolIndex;
    Array<unsigned> m_poolNext;
    Model *m_current = nullptr;
    // How far m_current lies below the target model.
    unsigned m_currentDepth = 0;
};

} // namespace QV
