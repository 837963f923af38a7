// The largest hostile inputs of each reader and engine, generated here: nested sections, self-doubling variables,
// huge particle effects, long key lists, many vertices, items, aliases, locale keys, materials and preprocessor
// directives, long macro names and long conditions. Each case prints its time per input (load, or the frames
// named); every one must stay well under a second. Each verifies that it reached the state it measures (the load
// refused, or the whole input taken in) and fails loudly otherwise. The process's peak resident size so far is
// printed beside each (the rule is under 512 MiB).
#include "assets/Resources.h"
#include "foundation/Conditions.h"
#include "foundation/Locale.h"
#include "foundation/Preprocessor.h"
#include "foundation/ScreenMetrics.h"
#include "graphics/Model.h"
#include "graphics/ParticleEffectCombi.h"
#include "graphics/Texture.h"
#include "graphics/TextureLookup.h"
#include "graphics/WavefrontParser.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutFromXML.h"
#include "layout/LayoutItem.h"
#include "layout/LayoutSections.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace QV;

// Reads the process's peak resident size through getrusage; ru_maxrss is in kilobytes here, so
// dividing by 1024 gives MiB. The peak never falls, so each figure also covers every case that ran
// before. If getrusage fails, the zeroed struct gives 0.
double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Runs `once` per iteration; it returns whether the input reached the state measured.
void RunCase(benchmark::State &state, const std::function<bool()> &once) {
    // Starts true and is ANDed with every iteration's result, so one failing iteration marks the
    // whole case. once() is written first so it still runs on every iteration after a failure.
    bool reached = true;
    for (auto _ : state)
        reached = once() && reached;
    if (!reached)
        state.SkipWithError("the input did not reach the state measured");
    // Set after the loop, so the counter includes the memory this case's inputs took.
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

// The layout is returned even when LoadFromText refuses the text, so callers can still run Update
// on a refused layout; ok receives LoadFromText's result.
std::unique_ptr<Layout> LoadLayout(const std::string &xml, bool *ok) {
    std::unique_ptr<Layout> layout(new Layout(nullptr, nullptr, nullptr));
    LayoutFromXML reader;
    StringDyn text(xml.c_str());
    *ok = reader.LoadFromText(layout.get(), text, true);
    return layout;
}

// ---- Layouts ----

std::string NestedIfs(unsigned depth, bool underFalse) {
    // With depth 2 and underFalse false the text is "<l><item id='a'/><animation><item
    // value='a'><if><if><key value='0'/></if></if></item></animation></l>".
    std::string xml = "<l><item id='a'/><animation><item value='a'>";
    if (underFalse)
        xml += "<if id='never' value='1'>";
    for (unsigned i = 0; i < depth; ++i)
        xml += "<if>";
    xml += "<key value='0'/>";
    for (unsigned i = 0; i < depth; ++i)
        xml += "</if>";
    return xml + (underFalse ? "</if>" : "") + "</item></animation></l>";
}

// Passes only when the load is refused; Update still runs on the refused layout. Like the other
// static inputs, the text is built once per process before RunCase starts, so building it is never
// timed.
void BM_Layout_60000NestedIfs(benchmark::State &state) {
    static const std::string xml = NestedIfs(60000, false);
    RunCase(state, [] {
        bool ok = true;
        auto layout = LoadLayout(xml, &ok);
        layout->Update(0.016f, nullptr);
        return !ok;
    });
}

void BM_Layout_160000NestedIfsUnderAFalseOne(benchmark::State &state) {
    static const std::string xml = NestedIfs(160000, true);
    RunCase(state, [] {
        bool ok = true;
        auto layout = LoadLayout(xml, &ok);
        layout->Update(0.016f, nullptr);
        return !ok;
    });
}

// Passes only when, after 31 updates, the text of s is exactly Layout::kMaxVariableText long, so
// its growth must stop at that length.
void BM_Layout_SelfDoublingVariable31Frames(benchmark::State &state) {
    static const std::string xml = "<l><setvar id='s' value='ab'/><animation><item value='t'><key value='0'>"
                                   "<modvar id='s' value='.$s'/></key></item></animation></l>";
    RunCase(state, [] {
        bool ok = false;
        auto layout = LoadLayout(xml, &ok);
        for (int f = 0; f < 31; ++f)
            layout->Update(0.016f, nullptr);
        return ok && layout->GetVariable("s")->GetLength() == Layout::kMaxVariableText;
    });
}

void BM_Layout_50000KeysInOneSection(benchmark::State &state) {
    // Only the first and the last key have an alpha: every key between has a gap to fill from the last one.
    static const std::string xml = [] {
        std::string s = "<l><item id='a'/><animation><item value='a'><key value='0'><alpha value='0'/></key>";
        for (int i = 1; i < 49999; ++i)
            s += "<key value='0.01'><position value='" + std::to_string(i) + "'/></key>";
        return s + "<key value='1'><alpha value='1'/></key></item></animation></l>";
    }();
    RunCase(state, [] {
        bool ok = false;
        auto layout = LoadLayout(xml, &ok);
        Layout_If *section = layout->GetAnimation(0)->GetItem(0)->sections.Get(0);
        // Key 25000 is in the middle of the keys that gave no alpha, so HasAlpha must come from
        // the loader filling the gap.
        return ok && section && section->GetKeyCount() == 50000 && section->GetKey(25000)->values.HasAlpha();
    });
}

// Passes only when all 80000 vertex elements reach the item: the vertex count must be 80000.
void BM_Layout_80000Vertices(benchmark::State &state) {
    static const std::string xml = [] {
        std::string s = "<l><item id='a'>";
        for (int i = 0; i < 80000; ++i)
            s += "<vertex value='1,2,3'/>";
        return s + "</item></l>";
    }();
    RunCase(state, [] {
        bool ok = false;
        auto layout = LoadLayout(xml, &ok);
        return ok && layout->GetItem(0)->GetVertexCount() == 80000;
    });
}

// One sized item with 1500 grid elements; the check expects 54 vertices per grid, 81000 in all.
void BM_Layout_1500Grids(benchmark::State &state) {
    static const std::string xml = [] {
        std::string s = "<l><item id='a'><size value='10,10'/>";
        for (int i = 0; i < 1500; ++i)
            s += "<grid value='1,1,1,1'/>";
        return s + "</item></l>";
    }();
    RunCase(state, [] {
        bool ok = false;
        auto layout = LoadLayout(xml, &ok);
        return ok && layout->GetItem(0)->GetVertexCount() == 1500 * 54;
    });
}

// 40000 items, then 40000 animation items that name them by id; the last animation item's target
// must be the layout's last item, so the id lookup has to hold to the end.
void BM_Layout_40000ItemsAndAnimationItems(benchmark::State &state) {
    static const std::string xml = [] {
        std::string s = "<l>";
        for (int i = 0; i < 40000; ++i)
            s += "<item id='i" + std::to_string(i) + "'/>";
        s += "<animation>";
        for (int i = 0; i < 40000; ++i)
            s += "<item value='i" + std::to_string(i) + "'/>";
        return s + "</animation></l>";
    }();
    RunCase(state, [] {
        bool ok = false;
        auto layout = LoadLayout(xml, &ok);
        Layout_Animation *a = layout->GetAnimation(0);
        return ok && a->GetItemCount() == 40000 && a->GetItem(39999)->target == layout->GetItem(39999);
    });
}

// No layout items exist: 25000 animation items name missing items, and each also names a missing
// parent and a missing item to stand in front of (odd i) or behind (even i), 50000 placements.
// Passes when item 24999 stays at draw position 24999.
void BM_Layout_50000PlacementsOfMissingItems(benchmark::State &state) {
    static const std::string xml = [] {
        std::string s = "<l><animation>";
        for (int i = 0; i < 25000; ++i)
            s += "<item value='i" + std::to_string(i) + "'><parent value='gone" + std::to_string(i) + "'/><" +
                 (i % 2 ? "infront" : "behind") + " value='gone" + std::to_string(i) + "'/></item>";
        return s + "</animation></l>";
    }();
    RunCase(state, [] {
        bool ok = false;
        auto layout = LoadLayout(xml, &ok);
        Layout_Animation *a = layout->GetAnimation(0);
        return ok && a->GetItemCount() == 25000 && a->GetDrawItem(24999) == a->GetItem(24999);
    });
}

void BM_Layout_20000ToFrontItems10Frames(benchmark::State &state) {
    static const std::string xml = [] {
        std::string s = "<l><animation>";
        for (int i = 0; i < 20000; ++i)
            s += "<item value='i" + std::to_string(i) + "'><key value='0'><to_front/></key></item>";
        return s + "</animation></l>";
    }();
    // Unlike the other cases, the layout is loaded once outside RunCase, so only the updates are
    // timed and the same layout carries over: 3 iterations of 10 frames make 30 updates.
    bool ok = false;
    auto layout = LoadLayout(xml, &ok);
    Layout_Animation *a = layout->GetAnimation(0);
    RunCase(state, [&] {
        for (int f = 0; f < 10; ++f)
            layout->Update(0.016f, nullptr);
        // Passes only when, after those updates, the last item sits at draw index 19999.
        return ok && a->GetItemCount() == 20000 && a->IndexInDrawOrder(a->GetItem(19999)) == 19999;
    });
}

// ---- The preprocessor ----

void BM_Preprocess_160000Includes(benchmark::State &state) {
    // 160000 include lines; passes only when the output is exactly 160000 characters long.
    static const std::string input = [] {
        std::string s;
        for (int i = 0; i < 160000; ++i)
            s += "#include x\n";
        return s;
    }();
    RunCase(state, [] {
        StringDyn text(input.c_str());
        Preprocess(text);
        return text.GetLength() == 160000;
    });
}

// 60000 defines, none of them closed; passes only when the output is exactly 120000 characters
// long, two per input line.
void BM_Preprocess_60000DefinesWithoutEnd(benchmark::State &state) {
    static const std::string input = [] {
        std::string s;
        for (int i = 0; i < 60000; ++i)
            s += "#define D" + std::to_string(i) + " v\n";
        return s;
    }();
    RunCase(state, [] {
        StringDyn text(input.c_str());
        Preprocess(text);
        return text.GetLength() == 120000;
    });
}

void BM_Preprocess_120000CharacterMacroNameOver3_5MB(benchmark::State &state) {
    // The name is 119999 letters a and a closing b, so the 3500000 letters before its use share
    // its first 119999 characters at every position.
    static const std::string name = std::string(119999, 'a') + "b";
    static const std::string input = "#define " + name + " X#enddef " + std::string(3500000, 'a') + name;
    RunCase(state, [] {
        StringDyn text(input.c_str());
        Preprocess(text);
        // The space after #enddef, the 3500000 letters and the replacement X make 3500002
        // characters, with X last at index 3500001.
        return text.GetLength() == 3500002 && text.c_str()[3500001] == 'X';
    });
}

// ---- Particle effects ----

std::string Emitters(int count, int maxParticles, const std::string &after = "") {
    // Emits count emitter elements, each with the given max_particles, then appends after inside
    // the particles element.
    std::string s = "<particles>";
    for (int i = 0; i < count; ++i)
        s += "<emitter><max_particles value='" + std::to_string(maxParticles) + "'/></emitter>";
    return s + after + "</particles>";
}

// Loads from the string's pointer and length and releases the effect in every case; only the load
// result is returned. Both cases that use it pass only when the load is refused.
bool LoadEffect(const std::string &xml) {
    ParticleEffect_Combi *e = new ParticleEffect_Combi(1);
    const bool loaded = e->LoadText(xml.data(), xml.size());
    e->Release();
    return loaded;
}

// 200 emitters of 65536 particles ask for 13107200 particles; the case passes only when this load
// is refused.
void BM_Particles_200EmittersOf65536(benchmark::State &state) {
    static const std::string xml = Emitters(200, 65536);
    RunCase(state, [] { return !LoadEffect(xml); });
}

void BM_Particles_24000EmittersAnd24000ScaleElements(benchmark::State &state) {
    // 8000 repeats of three elements make 24000 scale elements, placed after 24000 emitters of one
    // particle each.
    static const std::string xml = [] {
        std::string scales;
        for (int i = 0; i < 8000; ++i)
            scales += "<scale_all value='1'/><swap_axis value='0' value2='1'/><scale_axis value='2' value2='1'/>";
        return Emitters(24000, 1, scales);
    }();
    RunCase(state, [] { return !LoadEffect(xml); });
}

// Emitters run only with a texture; one without GL data is enough for the simulation.
Texture2D *AnyTexture(uint32_t) {
    // The argument is ignored: every lookup gets the same Texture2D, made on the first call and
    // kept for the process.
    static Texture2D *texture = new Texture2D;
    return texture;
}

void BM_Particles_KeepOrder65536ToTheLastDeath(benchmark::State &state) {
    SetTextureLookup(AnyTexture);
    static const std::string xml = "<particles><emitter><texture value='spark.png'/><max_particles value='65536'/>"
                                   "<emitter_particles_per_second value='65536'/>"
                                   "<life_time value='0.1' value2='3'/><keep_order/></emitter></particles>";
    RunCase(state, [] {
        ParticleEffect_Combi *e = new ParticleEffect_Combi(1);
        bool ok = e->LoadText(xml.data(), xml.size());
        e->Restart();
        e->Update(1.0f);
        e->SetEmitting(false);
        // One second at 65536 particles per second fills the emitter up to its limit of 65536.
        // Emission is then switched off, and the check requires all 65536 to be alive.
        ok = ok && e->GetLiveCount() == 65536;
        // At most 200 frames of 0.02 s, four simulated seconds, more than the longest life_time of
        // 3; the loop ends early once none are left. Passes only when every particle has died.
        for (int f = 0; f < 200 && e->GetLiveCount() != 0; ++f)
            e->Update(0.02f);
        ok = ok && e->GetLiveCount() == 0;
        e->Release();
        return ok;
    });
    SetTextureLookup(nullptr);
}

// ---- Models, locale, resource list, conditions ----

struct TempFolder {
    TempFolder() {
        // mkdtemp fills the pattern in place; when it fails, /tmp itself is used. The trailing
        // slash lets file names be appended directly.
        char pattern[] = "/tmp/qv_hostile_bench.XXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
        path += "/";
    }
    // Removes the folder and everything in it through the shell when the case ends.
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    void Write(const std::string &name, const std::string &text) const {
        // Binary write; when the file cannot be opened nothing is written and no error is
        // reported.
        FILE *f = fopen((path + name).c_str(), "wb");
        if (f) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
    }
    std::string path;
};

// m.mtl holds materials m0 to m59999. The object text uses 60000 missing materials, then m59999
// for its only face. Passes only when one mesh results and its material is m59999.
void BM_Wavefront_60000MaterialsAnd60000MissingUses(benchmark::State &state) {
    TempFolder folder;
    std::string mtl;
    for (int i = 0; i < 60000; ++i)
        mtl += "newmtl m" + std::to_string(i) + "\n";
    folder.Write("m.mtl", mtl);
    std::string obj = "mtllib m.mtl\no a\nv 0 0 0\nv 1 0 0\nv 1 1 0\n";
    for (int i = 0; i < 60000; ++i)
        obj += "usemtl missing\n";
    obj += "usemtl m59999\nf 1 2 3\n";
    // Only m.mtl exists in the folder; the object text is handed to the parser in memory, and the
    // path places it beside m.mtl.
    const std::string path = folder.path + "m.obj";
    RunCase(state, [&] {
        Model *model = new Model(1);
        WavefrontParser parser;
        parser.Parse(path.c_str(), obj.c_str(), model);
        const bool ok = model->GetMeshes().GetCount() == 1 && model->GetMeshes().At(0)->material &&
                        model->GetMeshes().At(0)->material->id == StringHash("m59999");
        model->Release();
        return ok;
    });
}

// 2000 objects a0 to a1999 of one triangle each. h.hir is written beside the path given to the
// parser and holds 150000 lines naming a missing mesh, then a1999. Passes only when exactly one
// mesh, a1999, remains.
void BM_Wavefront_150000HierarchyLinesOfAMissingMesh(benchmark::State &state) {
    TempFolder folder;
    std::string obj;
    for (int i = 0; i < 2000; ++i)
        obj += "o a" + std::to_string(i) + "\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n";
    std::string hir;
    for (int i = 0; i < 150000; ++i)
        hir += "- missing\n";
    hir += "- a1999\n";
    folder.Write("h.hir", hir);
    const std::string path = folder.path + "h.obj";
    RunCase(state, [&] {
        Model *model = new Model(1);
        WavefrontParser parser;
        parser.Parse(path.c_str(), obj.c_str(), model);
        const bool ok = model->GetMeshes().GetCount() == 1 && model->GetMeshes().At(0)->id == StringHash("a1999");
        model->Release();
        return ok;
    });
}

void BM_Locale_60000Keys(benchmark::State &state) {
    static const std::string xml = [] {
        std::string s = "<locale>";
        for (int i = 0; i < 60000; ++i)
            s += "<k" + std::to_string(i) + " value='v'/>";
        return s + "</locale>";
    }();
    RunCase(state, [] {
        Locale locale;
        LocaleFromXML reader;
        reader.ParseInto(&locale, xml.c_str());
        // Passes only when all 60000 keys, k0 to k59999, are kept and the last one holds the
        // one-letter value.
        return locale.GetCount() == 60000 && locale.GetByName("k59999").GetLength() == 1;
    });
}

void BM_Resources_45000ItemsAnd45000Aliases(benchmark::State &state) {
    TempFolder folder;
    // One real file, res/a.wav, that all 45000 sound items name.
    mkdir((folder.path + "res").c_str(), 0755);
    folder.Write("res/a.wav", "data");
    std::string xml = "<res><sounds>";
    for (int i = 0; i < 45000; ++i)
        xml += "<item value='a.wav' id='s" + std::to_string(i) + "'/>";
    for (int i = 0; i < 45000; ++i)
        xml += "<alias value='s" + std::to_string(i) + "' id='a" + std::to_string(i) + "'/>";
    xml += "</sounds></res>";
    char previous[4096];
    if (!getcwd(previous, sizeof previous) || chdir(folder.path.c_str()) != 0) {
        state.SkipWithError("no temporary folder");
        return;
    }
    RunCase(state, [&] {
        Resources registry;
        ResourceParser parser(&registry);
        parser.ParseText(xml.c_str());
        // 45000 items and 45000 aliases give 90000 entries, and the last alias, a44999, must be
        // found.
        return registry.GetCount() == 90000 && registry.Find(StringHash("a44999")) != nullptr;
    });
    if (chdir(previous) != 0)
        state.SkipWithError("could not return to the working folder");
}

void BM_Conditions_150000DigitsAnd75000Terms(benchmark::State &state) {
    static const std::string value = [] {
        // 149997 zeros and "800" make 150000 digits, followed by 75000 ",t" terms.
        std::string s = std::string(149997, '0') + "800";
        for (int i = 0; i < 75000; ++i)
            s += ",t";
        return s;
    }();
    g_ScreenMetrics.windowWidth = 1024;
    g_ScreenMetrics.windowHeight = 768;
    // Passes only when the long value evaluates the same as "800" alone.
    RunCase(state, [] { return EvaluateCondition(value.c_str()) == EvaluateCondition("800"); });
}

} // namespace

// Every case runs exactly three iterations and reports its time in milliseconds.
BENCHMARK(BM_Layout_60000NestedIfs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Layout_160000NestedIfsUnderAFalseOne)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Layout_SelfDoublingVariable31Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Layout_50000KeysInOneSection)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Layout_80000Vertices)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Layout_1500Grids)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Layout_40000ItemsAndAnimationItems)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Layout_50000PlacementsOfMissingItems)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Layout_20000ToFrontItems10Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Preprocess_160000Includes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Preprocess_60000DefinesWithoutEnd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Preprocess_120000CharacterMacroNameOver3_5MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Particles_200EmittersOf65536)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Particles_24000EmittersAnd24000ScaleElements)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Particles_KeepOrder65536ToTheLastDeath)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Wavefront_60000MaterialsAnd60000MissingUses)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Wavefront_150000HierarchyLinesOfAMissingMesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Locale_60000Keys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Resources_45000ItemsAnd45000Aliases)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Conditions_150000DigitsAnd75000Terms)->Unit(benchmark::kMillisecond)->Iterations(3);
