// Throughput of the XML reader: a layout-like document with the conditional elements interpreted, and the same
// documents read side by side with expat (a benchmark-only dependency) by handlers doing the same small work
// (hash the element name, count the attributes, measure their values). Targets: not slower than expat
// (ratio = our time / expat's time <= 1) and no heap allocation per document once the reader has warmed up.
#include "foundation/StringHash.h"
#include "foundation/Treexml.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <chrono>
#include <string>

namespace {

class LayoutLikeReader : public QV::SimpleXML {
public:
    // Never reset, so the count keeps growing over repeated Parse calls; the benchmark only passes
    // it to DoNotOptimize.
    unsigned items = 0;
    bool OnStartElement(const QV::StringDyn &name, const QV::StringPairs &attributes) override {
        uint32_t h = QV::StringHash(name.c_str());
        // The 5 passed with "value" matches that name's length. A start tag that BeginCondition
        // takes as a condition, or that falls while IsActive is false, is consumed without being
        // counted.
        if (BeginCondition(h, attributes.GetValueLen("value", 5)) || !IsActive())
            return true;
        if (h == QV::StringHash("item") && attributes.GetValue("name").GetLength() != 0)
            ++items;
        return true;
    }
    bool OnEndElement(const QV::StringDyn &name) override {
        // Every end tag's hash goes to EndCondition, matching the BeginCondition call made for
        // every start tag, so each conditional element can close its own block.
        EndCondition(QV::StringHash(name.c_str()));
        return true;
    }
};

// Each section holds one item inside os and one inside other_os, plus two keys and an on_click.
// MakeLayout(20) therefore yields 40 item elements, and how many LayoutLikeReader counts depends
// on which conditions are active.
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

// A settings-like document: one line, one short element per key with a "value".
std::string MakeSettings(int keys) {
    std::string s = "<settings>";
    for (int i = 0; i < keys; ++i)
        s += "<key_" + std::to_string(i) + " value=\"" + std::to_string(i * 7919 % 100000) + "\"/>";
    s += "</settings>";
    return s;
}

// The statics are built once, on the first call, and shared by every benchmark below. Here 0
// selects the 1000-section layout and any other value selects the 20000-key settings.
const std::string &Document(int which) {
    static const std::string layout = MakeLayout(1000);
    static const std::string settings = MakeSettings(20000);
    return which == 0 ? layout : settings;
}

// The work both readers' handlers do per element.
struct Tally {
    // Hashes are XORed, so element order does not matter, but equal names cancel in pairs: two
    // elements both named "key" add 0.
    uint32_t names = 0;
    unsigned attributes = 0;
    unsigned valueBytes = 0;
};

class CountingReader : public QV::SimpleXML {
public:
    Tally tally;
    // The tally is never cleared, so it sums over every Parse on this reader. A second parse of
    // the same document brings names back to its starting value.
    bool OnStartElement(const QV::StringDyn &name, const QV::StringPairs &attributes) override {
        tally.names ^= QV::StringHash(name.c_str());
        tally.attributes += attributes.GetCount();
        for (unsigned i = 0; i < attributes.GetCount(); ++i)
            tally.valueBytes += attributes.At(i)->value.GetLength();
        return true;
    }
};

void XMLCALL ExpatStart(void *data, const XML_Char *name, const XML_Char **attributes) {
    Tally &tally = *static_cast<Tally *>(data);
    tally.names ^= QV::StringHash(name);
    // Expat passes attributes as name and value pointers in turn, ended by a null name, so the
    // loop steps by 2 and a[1] is the value.
    for (const XML_Char **a = attributes; *a; a += 2) {
        ++tally.attributes;
        tally.valueBytes += unsigned(strlen(a[1]));
    }
}

class ExpatReader {
public:
    Tally tally;
    ExpatReader() : m_parser(XML_ParserCreate(nullptr)) {}
    ~ExpatReader() { XML_ParserFree(m_parser); }
    bool Parse(const std::string &doc) {
        // Reset lets one parser serve every document. Reset also clears the handlers and user
        // data, which is why they are set again right after it.
        XML_ParserReset(m_parser, nullptr);
        XML_SetUserData(m_parser, &tally);
        XML_SetStartElementHandler(m_parser, ExpatStart);
        // The final 1 marks this as the last chunk, so each document is parsed whole in one call.
        // The size must fit in an int.
        return XML_Parse(m_parser, doc.data(), int(doc.size()), 1) == XML_STATUS_OK;
    }

private:
    XML_Parser m_parser;
};

void BM_ParseLayout(benchmark::State &state) {
    const std::string doc = MakeLayout(int(state.range(0)));
    LayoutLikeReader reader;
    // Only the Parse calls inside the loop are bracketed by the allocation counter, so this
    // warm-up's allocations are excluded.
    reader.Parse(doc.c_str()); // warm-up: the strings and entries reach their sizes
    long allocations = 0;
    for (auto _ : state) {
        const long before = QV::Bench::AllocationCount();
        reader.Parse(doc.c_str());
        allocations += QV::Bench::AllocationCount() - before;
        benchmark::DoNotOptimize(reader.items);
    }
    // Throughput is iterations times document size. For example, 100 parses of a 1 MB document
    // count as 100 MB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    state.counters["allocs_per_doc"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_ParseLayout)->Arg(20)->Arg(1000);

void BM_Counting_Ours(benchmark::State &state) {
    const std::string &doc = Document(int(state.range(0)));
    CountingReader reader;
    reader.Parse(doc.c_str());
    long allocations = 0;
    for (auto _ : state) {
        const long before = QV::Bench::AllocationCount();
        reader.Parse(doc.c_str());
        allocations += QV::Bench::AllocationCount() - before;
        benchmark::DoNotOptimize(reader.tally.names);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    state.counters["allocs_per_doc"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_Counting_Ours)->Arg(0)->Arg(1);

void BM_Counting_Expat(benchmark::State &state) {
    const std::string &doc = Document(int(state.range(0)));
    ExpatReader reader;
    // This parse checks that expat accepts the document before timing starts. Expat's allocations
    // are not counted.
    if (!reader.Parse(doc)) {
        state.SkipWithError("expat refused the document");
        return;
    }
    for (auto _ : state) {
        reader.Parse(doc);
        benchmark::DoNotOptimize(reader.tally.names);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_Counting_Expat)->Arg(0)->Arg(1);

// Both readers in the same iterations, alternating, so that the machine's load falls on both alike; reports our
// time over expat's and checks that both saw the same elements and attributes.
void BM_RatioToExpat(benchmark::State &state) {
    using Clock = std::chrono::steady_clock;
    const std::string &doc = Document(int(state.range(0)));
    CountingReader ours;
    ExpatReader expat;
    ours.Parse(doc.c_str());
    expat.Parse(doc);
    // The comparison runs after exactly one parse on each fresh reader. Because the tallies
    // accumulate, both have then seen the document once.
    if (ours.tally.names != expat.tally.names || ours.tally.attributes != expat.tally.attributes ||
        ours.tally.valueBytes != expat.tally.valueBytes) {
        state.SkipWithError("the readers disagree on the document");
        return;
    }
    double oursSeconds = 0, expatSeconds = 0;
    for (auto _ : state) {
        // Each iteration times our reader first and expat second. Their durations are summed
        // separately.
        const auto t0 = Clock::now();
        ours.Parse(doc.c_str());
        const auto t1 = Clock::now();
        expat.Parse(doc);
        const auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        expatSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double bytes = double(doc.size()) * double(state.iterations());
    state.counters["ours_MBps"] = bytes / oursSeconds / 1e6;
    state.counters["expat_MBps"] = bytes / expatSeconds / 1e6;
    // A ratio of 1 or less meets the target. For example, 0.8 s against 1.0 s gives 0.8.
    state.counters["ratio"] = oursSeconds / expatSeconds;
}
BENCHMARK(BM_RatioToExpat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
