// Runs the Wavefront OBJ reader over arbitrary bytes: the text up to the first "%%" line is read as a model, the
// rest as its hierarchy file. Every index of every mesh must name a vertex of that mesh.
#include "graphics/Model.h"
#include "graphics/WavefrontParser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void CheckModel(const QV::Model &model, int depth) {
    if (depth > 64)
        return;
    for (unsigned i = 0; i < model.GetMeshes().GetCount(); ++i) {
        QV::Mesh *mesh = model.GetMeshes().At(i);
        const uint32_t vertices = mesh->vertices ? mesh->vertices->GetVertexCount() : 0;
        QV::IndexList<unsigned short> &indices = mesh->indices;
        if (indices.GetCount() % 3 != 0)
            __builtin_trap();
        for (uint32_t k = 0; k < indices.GetCount(); ++k)
            if (indices.GetData()[k] >= vertices)
                __builtin_trap();
    }
    for (unsigned i = 0; i < model.GetChildren().GetCount(); ++i)
        CheckModel(*model.GetChildren().At(i), depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string hierarchy;
    const size_t split = text.find("\n%%\n");
    if (split != std::string::npos) {
        hierarchy = text.substr(split + 4);
        text.resize(split + 1);
    }
    // A folder that does not exist: libraries and companion files named by the input are never found.
    QV::Model *model = new QV::Model(1);
    {
        QV::WavefrontParser parser;
        parser.Parse("/nonexistent-fuzz-folder/model.obj", text.c_str(), model);
    }
    if (!hierarchy.empty()) {
        QV::WavefrontParser parser;
        parser.ParseHierarchy("/nonexistent-fuzz-folder/model.hir", hierarchy.c_str(), model);
    }
    model->ApplyScale(QV::Vector3D<float>(2.0f, 2.0f, 2.0f));
    CheckModel(*model, 0);
    model->Release();
    return 0;
}
