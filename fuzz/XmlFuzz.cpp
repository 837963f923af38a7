// Runs the XML reader, with the conditional elements interpreted, over arbitrary bytes.
#include "foundation/StringHash.h"
#include "foundation/Treexml.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class FuzzReader : public QV::SimpleXML {
public:
    unsigned events = 0;
    bool OnStartElement(const QV::StringDyn &name, const QV::StringPairs &attributes) override {
        uint32_t h = QV::StringHash(name.c_str());
        if (!BeginCondition(h, attributes.GetValueLen("value", 5)) && IsActive())
            events += attributes.GetValue("id").GetLength() + 1;
        return true;
    }
    bool OnEndElement(const QV::StringDyn &name) override {
        EndCondition(QV::StringHash(name.c_str()));
        ++events;
        return true;
    }
    bool OnText(const QV::StringDyn &text) override {
        events += text.GetLength();
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The reader takes a NUL-terminated text; the first byte chooses the keep-blanks flag.
    std::vector<char> text(size + 1);
    if (size)
        memcpy(text.data(), data, size);
    text[size] = 0;
    FuzzReader reader;
    reader.SetKeepBlanks(size != 0 && (data[0] & 1));
    reader.Parse(text.data());
    // A second document on the same reader starts from whatever state the first one left.
    reader.Parse(text.data() + size / 2);
    return 0;
}
