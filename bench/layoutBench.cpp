// One layout update with 50 animation items (interpolated keys, variable-driven positions, per-frame variable
// changes, a condition and a looping time offset) per frame, over runs of 1000 frames, and the heap allocations
// made while the frames run (the rule is none).
#include "layout/Layout.h"
#include "layout/LayoutFromXML.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace QV;

std::string MakeLayoutText(int items) {
    std::string xml = "<layout>";
    for (int i = 0; i < items; ++i)
        xml += "<item id='i" + std::to_string(i) + "'><alpha value='1'/><size value='32,32'/></item>";
    xml += "<animation>";
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        xml += "<item value='i" + n +
               "'><if id='mode' value='1'><key value='0'><position value='0,0'/></key></if>"
               "<key value='0'><position value='$x" +
               n +
               ",10'/><alpha value='0'/></key>"
               "<key value='0.5'><position value='100,20'/><alpha value='1'/><modvar id='x" +
               n +
               "' value='+0.01'/></key><interpolation value='sin'/><key value='0.5'><position value='200,$y'/>"
               "<rotation value='90'/></key><key value='1'><position value='0,0'/><time_offset value='-2'/></key>"
               "<on_inside id='hit" +
               n + "' value='1' name='i0'/></item>";
    }
    xml += "</animation></layout>";
    return xml;
}

void BM_LayoutUpdate(benchmark::State &state) {
    const int items = int(state.range(0));
    Layout layout(nullptr, nullptr, nullptr);
    LayoutFromXML reader;
    StringDyn text(MakeLayoutText(items).c_str());
    reader.LoadFromText(&layout, text, true);
    // One whole loop of the time line first, so that every variable the frames touch exists and holds its text;
    // steady frames then insert and grow nothing.
    for (int i = 0; i < 300; ++i)
        layout.Update(1.0f / 60.0f, nullptr);

    long allocations = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const long before = Bench::AllocationCount();
        for (int f = 0; f < 1000; ++f)
            layout.Update(1.0f / 60.0f, nullptr);
        allocations += Bench::AllocationCount() - before;
        frames += 1000;
    }
    state.counters["allocs_per_frame"] = benchmark::Counter(double(allocations) / double(frames));
    state.counters["us_per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_LayoutUpdate)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
