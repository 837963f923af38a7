// Throughput of the XML reader over a layout-like document, with the conditional elements interpreted.
#include "foundation/StringHash.h"
#include "foundation/Treexml.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

class LayoutLikeReader : public QV::SimpleXML {
public:
    unsigned items = 0;
    bool OnStartElement(const QV::StringDyn &name, const QV::StringPairs &attributes) override {
        uint32_t h = QV::StringHash(name.c_str());
        if (BeginCondition(h, attributes.GetValueLen("value", 5)) || !IsActive())
            return true;
        if (h == QV::StringHash("item") && attributes.GetValue("name").GetLength() != 0)
            ++items;
        return true;
    }
    bool OnEndElement(const QV::StringDyn &name) override {
        EndCondition(QV::StringHash(name.c_str()));
        return true;
    }
};

std::string MakeLayout(int sections) {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- generated layout -->\n"
                    "<layout rect=\"0,0,480,320\" aspect=\"1\">\n";
    for (int i = 0; i < sections; ++i) {
        std::string n = std::to_string(i);
        s += "  <section name=\"s" + n + "\" start_delay=\"0.25\" loop=\"0\">\n";
        s += "    <os value=\"aspect_wide|xlarge_screen\">\n";
        s += "      <item name=\"button_" + n + "\" picture=\"ui/button.png\" x=\"120\" y=\"" + n +
             "\" width=\"96\" height=\"32\" color=\"#ffffffff\" text=\"%menu_play &amp; go\"/>\n";
        s += "    </os>\n";
        s += "    <other_os value=\"aspect_wide\"><item name=\"narrow_" + n + "\" x=\"100\" y=\"40\"/></other_os>\n";
        s += "    <key time=\"0.5\" alpha=\"0\" interpolation=\"sin\"/>\n    <key time=\"0.25\" alpha=\"1\"/>\n";
        s += "    <on_click name=\"button_" + n + "\" set=\"play_click\" value=\"1\"/>\n";
        s += "  </section>\n";
    }
    s += "</layout>\n";
    return s;
}

void BM_ParseLayout(benchmark::State &state) {
    const std::string doc = MakeLayout(int(state.range(0)));
    LayoutLikeReader reader;
    for (auto _ : state) {
        reader.Parse(doc.c_str());
        benchmark::DoNotOptimize(reader.items);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_ParseLayout)->Arg(20)->Arg(1000);

} // namespace
