// The Wavefront OBJ reader: keywords, vertices shared per corner, objects into meshes and their materials.
#include "graphics/WavefrontParser.h"

#include "foundation/Files.h"
#include "foundation/StringHash.h"
#include "graphics/TextureLookup.h"

#include <cstdlib>
#include <cstring>

namespace QV {

namespace {

// Keywords are told apart by the sum of their bytes alone, so any word with the same sum acts the same.
constexpr uint32_t KeywordSum(const char *word) {
    uint32_t sum = 0;
    for (; *word; ++word)
        sum += static_cast<unsigned char>(*word);
    return sum;
}

constexpr uint32_t kComment = KeywordSum("#");
constexpr uint32_t kObject = KeywordSum("o");
constexpr uint32_t kPosition = KeywordSum("v");
constexpr uint32_t kNormal = KeywordSum("vn");
constexpr uint32_t kTexCoord = KeywordSum("vt");
constexpr uint32_t kFace = KeywordSum("f");
constexpr uint32_t kMaterialLibrary = KeywordSum("mtllib");
constexpr uint32_t kUseMaterial = KeywordSum("usemtl");
constexpr uint32_t kNewMaterial = KeywordSum("newmtl");
constexpr uint32_t kDiffuse = KeywordSum("Kd");
constexpr uint32_t kShininess = KeywordSum("Ns");
constexpr uint32_t kDiffuseMap = KeywordSum("map_Kd");
constexpr uint32_t kBumpMap = KeywordSum("bump");
constexpr uint32_t kPlaceMesh = KeywordSum("-");
constexpr uint32_t kParent = KeywordSum("parent");
constexpr uint32_t kRoot = KeywordSum("root");
constexpr uint32_t kDropMesh = 309;
constexpr uint32_t kNoKeyword = 0xFFFFFFFFu;

// Relative indices and vertex numbers must stay below the 16-bit range's last value.
constexpr uint32_t kMaxIndex = 65535;

// The highest shininess OpenGL accepts.
constexpr float kMaxShininess = 128.0f;

bool IsLineEnd(char c) {
    return c == '\n' || c == '\0';
}

// A word ends at a blank or the line's end; a carriage return before the line feed is not part of it.
bool IsWordEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || IsLineEnd(c);
}

const char *SkipBlanks(const char *p, const char *end) {
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    return p;
}

uint32_t ReadKeyword(const char *&p) {
    uint32_t sum = 0;
    while (!IsWordEnd(*p))
        sum += static_cast<unsigned char>(*p++);
    return sum;
}

// Reads up to `count` floats with the C library's conversion; each next number is looked for after the next
// blank. Missing numbers read as 0.
void ReadFloats(const char *p, const char *end, float *out, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        p = SkipBlanks(p, end);
        // strtof skips leading white space itself, line feeds included; it is only called on a non-blank
        // character inside the line, and it stops at the CR, LF or NUL that ends the line.
        out[i] = p < end ? strtof(p, nullptr) : 0.0f;
        while (p < end && *p != ' ' && *p != '\t')
            ++p;
    }
}

// A name hashes up to its first blank or control character.
uint32_t HashName(const char *p, const char *end) {
    return StringHashWord(SkipBlanks(p, end));
}

// A library name may name a file in the model's folder or below it, never one outside.
bool IsSafeRelativePath(const char *name, size_t length) {
    if (length == 0 || name[0] == '/' || name[0] == '\\')
        return false;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || name[i] == '/' || name[i] == '\\') {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.')
                return false;
            start = i + 1;
        }
    }
    return true;
}

template <class T> void MoveAll(Array<T *, DeletePolicy_Release> &from, Array<T *, DeletePolicy_Release> &to) {
    for (unsigned i = 0; i < from.GetCount(); ++i) {
        if (to.Add(from.At(i)) == 0)
            from.At(i)->Release();
    }
    while (from.GetCount() != 0)
        from.DetachAt(from.GetCount() - 1);
}

// Numbers the corners by the first occurrence of their three entries, in corner order. Returns the number of
// distinct corners, or 0xFFFFFFFF when memory ran out. remap receives each corner's vertex number.
uint32_t NumberCorners(const uint16_t *faces, uint32_t corners, uint32_t *remap, uint32_t *firstCorner) {
    uint32_t size = 16;
    while (size < corners * 2u)
        size *= 2;
    uint64_t *keys = static_cast<uint64_t *>(calloc(size, sizeof(uint64_t)));
    uint32_t *values = static_cast<uint32_t *>(malloc(size_t(size) * sizeof(uint32_t)));
    if (!keys || !values) {
        free(keys);
        free(values);
        return 0xFFFFFFFFu;
    }
    uint32_t unique = 0;
    for (uint32_t c = 0; c < corners; ++c) {
        const uint16_t *e = faces + size_t(c) * 3;
        // Stored plus one, so that 0 marks a free slot.
        const uint64_t key = (uint64_t(e[0]) | (uint64_t(e[1]) << 16) | (uint64_t(e[2]) << 32)) + 1;
        uint32_t slot = uint32_t((key * 0x9E3779B97F4A7C15ull) >> 40) & (size - 1);
        while (keys[slot] != 0 && keys[slot] != key)
            slot = (slot + 1) & (size - 1);
        if (keys[slot] == 0) {
            keys[slot] = key;
            values[slot] = unique;
            firstCorner[unique] = c;
            ++unique;
        }
        remap[c] = values[slot];
    }
    free(keys);
    free(values);
    return unique;
}

} // namespace

WavefrontParser::~WavefrontParser() {
    FreeArrays();
    if (m_mesh)
        m_mesh->Release();
    m_pool.Clear();
    m_materials.Clear();
}

void WavefrontParser::FreeArrays() {
    free(m_positions);
    free(m_normals);
    free(m_texCoords);
    free(m_faces);
    m_positions = m_normals = m_texCoords = nullptr;
    m_faces = nullptr;
    m_faceCapacity = 0;
}

bool WavefrontParser::Parse(const char *path, const char *text, Model *target) {
    m_materials.Clear();
    m_materialIndex.Clear();
    m_materialsIndexed = 0;
    m_material = nullptr;
    m_target = m_current = target;
    m_currentDepth = 0;
    if (!m_filesLeft)
        m_filesBudget = kMaxNestedFiles;
    if (m_mesh)
        m_mesh->Release();
    m_mesh = nullptr;
    m_positionBase = m_normalBase = m_texCoordBase = 1;
    m_positionCount = m_normalCount = m_texCoordCount = 0;
    m_path = path ? path : "";
    if (!target)
        return true;

    ParseLines(text ? text : "");
    if (m_mesh)
        FinishObject();
    FreeArrays();
    ReadCompanionHierarchy(m_path);
    return true;
}

void WavefrontParser::ParseHierarchy(const char *path, const char *text, Model *target) {
    if (!target)
        return;
    MoveAll(target->GetMeshes(), m_pool);
    IndexPool();
    Parse(path, text, target);
    m_pool.Clear();
    m_poolIndex.Clear();
    m_poolNext.Clear();
}

namespace {
// The index value of an id whose meshes have all been dropped.
constexpr unsigned kAllDropped = HashIndex::kNone - 1;
} // namespace

void WavefrontParser::IndexPool() {
    m_poolIndex.Clear();
    m_poolNext.Clear();
    const unsigned n = m_pool.GetCount();
    for (unsigned i = 0; i < n; ++i)
        if (m_poolNext.Add(HashIndex::kNone) == 0)
            return;
    // From the last slot to the first, so that each id ends up at its first slot with the later ones chained.
    for (unsigned i = n; i-- > 0;) {
        const uint32_t id = m_pool.At(i)->id;
        m_poolNext.At(i) = m_poolIndex.Find(id);
        m_poolIndex.Set(id, i);
    }
}

Material *WavefrontParser::FindMaterial(uint32_t id) {
    for (; m_materialsIndexed < m_materials.GetCount(); ++m_materialsIndexed)
        m_materialIndex.AddFirst(m_materials.At(m_materialsIndexed)->id, m_materialsIndexed);
    const unsigned i = m_materialIndex.Find(id);
    return i != HashIndex::kNone ? m_materials.At(i) : nullptr;
}

void WavefrontParser::ParseLines(const char *text) {
    uint32_t previous = kNoKeyword;
    const char *p = text;
    while (*p) {
        const uint32_t keyword = ReadKeyword(p);
        Line line;
        line.arguments = p;
        while (!IsLineEnd(*p))
            ++p;
        line.end = p;
        if (line.end > line.arguments && line.end[-1] == '\r')
            --line.end;
        const char *next = *p ? p + 1 : p;

        // A run of equal keywords fills its array from slot 0; any other line ends the run, and one that
        // interrupts the faces finishes the object there.
        if (keyword != previous) {
            if (previous == kFace)
                FinishObject();
            m_writeIndex = 0;
        }
        if (keyword == kObject)
            BeginObject(line, next);
        else
            Act(keyword, line);
        previous = keyword;
        p = next;
    }
}

void WavefrontParser::Act(uint32_t keyword, const Line &line) {
    switch (keyword) {
    case 0:
    case kComment:
        break;
    case kPosition:
        ReadVertex(m_positions, m_positionCount * 3, 3, line);
        break;
    case kNormal:
        ReadVertex(m_normals, m_normalCount * 3, 3, line);
        break;
    case kTexCoord:
        ReadVertex(m_texCoords, m_texCoordCount * 2, 2, line);
        break;
    case kFace:
        ReadFace(line);
        break;
    case kMaterialLibrary:
        ReadLibrary(line);
        break;
    case kUseMaterial:
        if (m_mesh) {
            m_mesh->material.Set(FindMaterial(HashName(line.arguments, line.end)));
        }
        break;
    case kNewMaterial: {
        Material *material = new Material(HashName(line.arguments, line.end));
        if (m_materials.Add(material) == 0) {
            material->Release();
            material = nullptr;
        }
        m_material = material;
        break;
    }
    case kDiffuse:
        if (m_material) {
            float rgb[3];
            ReadFloats(line.arguments, line.end, rgb, 3);
            m_material->diffuse.r = rgb[0];
            m_material->diffuse.g = rgb[1];
            m_material->diffuse.b = rgb[2];
        }
        break;
    case kShininess:
        if (m_material) {
            float ns;
            ReadFloats(line.arguments, line.end, &ns, 1);
            ns = ns < 0.0f ? 0.0f : (ns > 1000.0f ? 1000.0f : ns);
            float shininess = ns * 0.01f * 128.0f;
            // Files give Ns up to 1000, but OpenGL rejects a shininess above 128 and would keep the old value.
            if (!(shininess <= kMaxShininess))
                shininess = kMaxShininess;
            m_material->shininess = shininess;
        }
        break;
    case kDiffuseMap:
        if (m_material)
            SetTexture(m_material->diffuseTexture, line);
        break;
    case kBumpMap:
        if (m_material)
            SetTexture(m_material->bumpTexture, line);
        break;
    case kPlaceMesh:
        if (Mesh *mesh = FindPooledMesh(line)) {
            if (m_current->GetMeshes().Add(mesh) != 0)
                mesh->AddRef();
        }
        break;
    case kParent:
        if (m_currentDepth >= kMaxHierarchyDepth)
            break;
        if (Mesh *mesh = FindPooledMesh(line)) {
            Model *child = m_current->FindChild(mesh->id);
            if (!child) {
                child = new Model(mesh->id);
                if (child->GetMeshes().Add(mesh) != 0)
                    mesh->AddRef();
                if (m_current->GetChildren().Add(child) == 0) {
                    child->Release();
                    break;
                }
                Array<Mesh *, DeletePolicy_Release> &own = m_current->GetMeshes();
                for (unsigned i = 0; i < own.GetCount(); ++i) {
                    if (own.At(i) == mesh) {
                        own.RemoveAt(i);
                        break;
                    }
                }
            }
            m_current = child;
            ++m_currentDepth;
        }
        break;
    case kRoot:
        m_current = m_target;
        m_currentDepth = 0;
        break;
    case kDropMesh: {
        const uint32_t id = HashName(line.arguments, line.end);
        const unsigned i = m_poolIndex.Find(id);
        if (i >= kAllDropped)
            break;
        m_pool.At(i)->Release();
        m_pool.At(i) = nullptr;
        const unsigned next = m_poolNext.At(i);
        m_poolIndex.Set(id, next != HashIndex::kNone ? next : kAllDropped);
        break;
    }
    default:
        break;
    }
}

Mesh *WavefrontParser::FindPooledMesh(const Line &line) const {
    const unsigned i = m_poolIndex.Find(HashName(line.arguments, line.end));
    return i < kAllDropped ? m_pool.At(i) : nullptr;
}

void WavefrontParser::BeginObject(const Line &line, const char *nextLine) {
    // An earlier object without face lines is abandoned.
    if (m_mesh)
        m_mesh->Release();
    m_mesh = new Mesh(HashName(line.arguments, line.end));

    m_positionBase += m_positionCount;
    m_normalBase += m_normalCount;
    m_texCoordBase += m_texCoordCount;
    m_positionCount = m_normalCount = m_texCoordCount = 0;
    m_triangleCount = 0;

    // Pre-pass up to the next object: sizes every array exactly.
    uint32_t faceLines = 0;
    for (const char *p = nextLine; *p;) {
        const uint32_t keyword = ReadKeyword(p);
        if (keyword == kObject)
            break;
        if (keyword == kPosition)
            ++m_positionCount;
        else if (keyword == kNormal)
            ++m_normalCount;
        else if (keyword == kTexCoord)
            ++m_texCoordCount;
        else if (keyword == kFace)
            ++faceLines;
        while (!IsLineEnd(*p))
            ++p;
        if (*p)
            ++p;
    }

    m_hasPositions = m_positionCount != 0;
    m_hasNormals = m_normalCount != 0;
    m_hasTexCoords = m_texCoordCount != 0;
    FreeArrays();
    // Zeroed: vertex lines split into several runs overwrite the first slots again and leave the last ones unwritten.
    if (m_hasPositions)
        m_positions = static_cast<float *>(calloc(size_t(m_positionCount) * 3, sizeof(float)));
    if (m_hasNormals)
        m_normals = static_cast<float *>(calloc(size_t(m_normalCount) * 3, sizeof(float)));
    if (m_hasTexCoords)
        m_texCoords = static_cast<float *>(calloc(size_t(m_texCoordCount) * 2, sizeof(float)));
    bool ok = (m_positions || !m_hasPositions) && (m_normals || !m_hasNormals) && (m_texCoords || !m_hasTexCoords);
    // Room for two triangles per face line.
    const uint64_t entries = uint64_t(faceLines) * 18;
    if (ok && entries != 0 && entries < 0xFFFFFFFFull) {
        m_faces = static_cast<uint16_t *>(malloc(size_t(entries) * sizeof(uint16_t)));
        ok = m_faces != nullptr;
        m_faceCapacity = ok ? uint32_t(entries) : 0;
    }
    if (!ok) {
        // Without its arrays the object's lines are skipped and it is dropped.
        FreeArrays();
        m_mesh->Release();
        m_mesh = nullptr;
    }
}

void WavefrontParser::ReadVertex(float *array, uint32_t capacity, unsigned components, const Line &line) {
    if (!array || m_writeIndex + components > capacity)
        return;
    float values[3];
    ReadFloats(line.arguments, line.end, values, components);
    for (unsigned i = 0; i < components; ++i)
        array[m_writeIndex + i] = values[i];
    m_writeIndex += components;
}

void WavefrontParser::ReadFace(const Line &line) {
    if (!m_mesh || !m_faces)
        return;
    if (m_writeIndex == 0)
        m_triangleCount = 0;

    // Fields per corner: position, then texture coordinate and normal where the object has them.
    const unsigned fields = 1 + (m_hasTexCoords ? 1 : 0) + (m_hasNormals ? 1 : 0);
    const bool positionOnly = fields == 1;
    uint32_t corners[4][3] = {};
    unsigned cornerCount = 0;
    bool valid = true;
    const char *p = line.arguments;
    for (; cornerCount < 4; ++cornerCount) {
        uint32_t values[3] = {0, 0, 0};
        unsigned read = 0;
        for (; read < fields; ++read) {
            // Blanks, slashes and signs are skipped; a sign in front of a number marks a relative index, which
            // this reader does not resolve.
            bool negative = false;
            while (p < line.end && *p < '0') {
                negative = *p == '-';
                ++p;
            }
            if (p >= line.end)
                break;
            uint32_t value = 0;
            while (p < line.end && *p >= '0' && *p <= '9') {
                if (value < 100000000u)
                    value = value * 10 + uint32_t(*p - '0');
                ++p;
            }
            if (negative)
                valid = false;
            values[read] = value;
        }
        if (read < fields || (positionOnly && values[0] == 0))
            break;
        // Corner entries: position, normal, texture coordinate.
        corners[cornerCount][0] = values[0];
        corners[cornerCount][1] = m_hasNormals ? values[fields - 1] : 0;
        corners[cornerCount][2] = m_hasTexCoords ? values[1] : 0;
    }
    if (cornerCount < 3 || !valid)
        return;

    uint16_t entries[4][3];
    for (unsigned c = 0; c < cornerCount; ++c) {
        const uint32_t position = corners[c][0] - m_positionBase;
        if (corners[c][0] < m_positionBase || position >= m_positionCount || position >= kMaxIndex)
            return;
        entries[c][0] = uint16_t(position);
        entries[c][1] = entries[c][2] = 0;
        if (m_hasNormals) {
            const uint32_t normal = corners[c][1] - m_normalBase;
            if (corners[c][1] < m_normalBase || normal >= m_normalCount || normal >= kMaxIndex)
                return;
            entries[c][1] = uint16_t(normal);
        }
        if (m_hasTexCoords) {
            const uint32_t texCoord = corners[c][2] - m_texCoordBase;
            if (corners[c][2] < m_texCoordBase || texCoord >= m_texCoordCount || texCoord >= kMaxIndex)
                return;
            entries[c][2] = uint16_t(texCoord);
        }
    }

    static const unsigned kQuadOrder[6] = {1, 2, 0, 0, 2, 3};
    static const unsigned kTriangleOrder[3] = {0, 1, 2};
    const unsigned *order = cornerCount == 4 ? kQuadOrder : kTriangleOrder;
    const unsigned n = cornerCount == 4 ? 6 : 3;
    if (m_writeIndex + n * 3 > m_faceCapacity)
        return;
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned e = 0; e < 3; ++e)
            m_faces[m_writeIndex++] = entries[order[i]][e];
    }
    m_triangleCount += n / 3;
}

void WavefrontParser::FinishObject() {
    Mesh *mesh = m_mesh;
    m_mesh = nullptr;
    if (!mesh)
        return;

    const uint32_t corners = m_triangleCount * 3;
    bool ok = mesh->indices.Allocate(corners);
    mesh->indices.SetCount(ok ? corners : 0);
    unsigned short *indices = mesh->indices.GetData();

    if (ok && !m_hasNormals && !m_hasTexCoords) {
        // Every position of the object, used or not, in file order.
        ok = m_positionCount < kMaxIndex;
        if (ok) {
            VertexListP3 *list = new VertexListP3;
            mesh->vertices = list;
            ok = list->Allocate(m_positionCount);
            for (uint32_t i = 0; ok && i < m_positionCount; ++i)
                list->AddVertex(m_positions[i * 3], m_positions[i * 3 + 1], m_positions[i * 3 + 2]);
            for (uint32_t c = 0; ok && c < corners; ++c)
                indices[c] = m_faces[c * 3];
        }
    } else if (ok) {
        uint32_t *remap = static_cast<uint32_t *>(malloc(size_t(corners) * sizeof(uint32_t) + 1));
        uint32_t *firstCorner = static_cast<uint32_t *>(malloc(size_t(corners) * sizeof(uint32_t) + 1));
        uint32_t unique = (remap && firstCorner) ? NumberCorners(m_faces, corners, remap, firstCorner) : 0xFFFFFFFFu;
        ok = unique < kMaxIndex;
        if (ok) {
            VertexListBase *list;
            if (m_hasNormals && m_hasTexCoords)
                list = new VertexListP3T2N3;
            else if (m_hasTexCoords)
                list = new VertexListP3T2;
            else
                list = new VertexListP3N3;
            mesh->vertices = list;
            ok = list->Allocate(unique);
            for (uint32_t u = 0; ok && u < unique; ++u) {
                const uint16_t *e = m_faces + size_t(firstCorner[u]) * 3;
                const float *position = m_positions + size_t(e[0]) * 3;
                float tu = 0.0f, tv = 0.0f, nx = 0.0f, ny = 0.0f, nz = 0.0f;
                if (m_hasTexCoords) {
                    tu = m_texCoords[size_t(e[2]) * 2];
                    tv = m_texCoords[size_t(e[2]) * 2 + 1];
                }
                if (m_hasNormals) {
                    nx = m_normals[size_t(e[1]) * 3];
                    ny = m_normals[size_t(e[1]) * 3 + 1];
                    nz = m_normals[size_t(e[1]) * 3 + 2];
                }
                list->AddVertexFull(position[0], position[1], position[2], tu, tv, nx, ny, nz);
            }
            for (uint32_t c = 0; ok && c < corners; ++c)
                indices[c] = static_cast<unsigned short>(remap[c]);
        }
        free(remap);
        free(firstCorner);
    }

    // The mesh always goes to the top model; the hierarchy file arranges it later.
    if (!ok || m_target->GetMeshes().Add(mesh) == 0)
        mesh->Release();
}

bool WavefrontParser::TakeNestedFile() {
    unsigned &left = m_filesLeft ? *m_filesLeft : m_filesBudget;
    if (left == 0)
        return false;
    --left;
    return true;
}

void WavefrontParser::ReadLibrary(const Line &line) {
    if (m_depth >= kMaxNesting)
        return;
    const char *name = SkipBlanks(line.arguments, line.end);
    // The name runs to the end of the line or to a carriage return.
    const char *nameEnd = static_cast<const char *>(memchr(name, '\r', size_t(line.end - name)));
    const size_t length = size_t((nameEnd ? nameEnd : line.end) - name);
    if (!IsSafeRelativePath(name, length))
        return;
    StringDyn libraryPath(m_path);
    StripFileName(libraryPath);
    libraryPath.AppendBuffer(name, length);

    StringDyn text;
    if (!TakeNestedFile() || !ReadTextFile(libraryPath.c_str(), text))
        return;
    WavefrontParser library(m_depth + 1, m_filesLeft ? m_filesLeft : &m_filesBudget);
    library.Parse(libraryPath.c_str(), text.c_str(), m_target);
    MoveAll(library.m_materials, m_materials);
}

void WavefrontParser::SetTexture(SmartPointer<Texture> &slot, const Line &line) {
    // The registry names textures without their extension: wood.png is the texture "wood".
    const char *name = SkipBlanks(line.arguments, line.end);
    slot.Set(LookupTexture(StringHashUntil(name, '.')));
}

void WavefrontParser::ReadCompanionHierarchy(const char *path) {
    if (m_depth >= kMaxNesting)
        return;
    // The extension is the text after the last '.' of the file name; a dot in a folder name does not count.
    const char *fileName = GetFileNamePart(path);
    const char *dot = strrchr(fileName, '.');
    if (!dot)
        return;
    StringDyn hierarchyPath;
    hierarchyPath.AssignBuffer(path, size_t(dot - path) + 1);
    hierarchyPath.Append("hir");
    if (hierarchyPath == path)
        return;

    StringDyn text;
    if (!TakeNestedFile() || !ReadTextFile(hierarchyPath.c_str(), text))
        return;
    WavefrontParser hierarchy(m_depth + 1, m_filesLeft ? m_filesLeft : &m_filesBudget);
    hierarchy.ParseHierarchy(hierarchyPath.c_str(), text.c_str(), m_target);
}

} // namespace QV
