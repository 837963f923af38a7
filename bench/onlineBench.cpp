// Online benchmarks: reading a "leaderboards.dat" whose one table holds 46 000 rows, the largest of the hostile
// files that once took seconds. The table keeps its best rows up to its cap; the figure is the time per file and
// per row read.
#include "foundation/Settings.h"
#include "online/Leaderboard.h"
#include "online/Leaderboards.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace QV;

namespace {

constexpr unsigned kRows = 46000;

void AddTables(Leaderboards &boards) {
    const char *names[] = {"Easy", "Normal", "Hard"};
    const char *urls[] = {"SkimwingEasy", "SkimwingNormal", "SkimwingHard"};
    for (uint32_t id = 0; id < 3; ++id)
        boards.AddTable(id, names[id], urls[id], 1, 64);
}

// The file's text: every row of table 1 with its own name, a built-in date (kept as it is by the reader) and a
// correct check value, so that every row is read and ranked.
const std::string &HugeTableText() {
    static std::string text;
    if (!text.empty())
        return text;
    Settings settings;
    Leaderboards boards(&settings);
    AddTables(boards);
    Leaderboard_Table *table = boards.GetTable(1);
    text = "<leaderboard>";
    for (unsigned i = 0; i < kRows; ++i) {
        Leaderboard_Score score;
        score.value = 1 + (uint64_t(i) * 7919u) % kRows;
        score.date = Leaderboard_DateBuiltIn;
        const std::string name = "p" + std::to_string(i);
        Leaderboard_TableEntry entry(table);
        entry.Set(score, name.c_str(), 64);
        text += "<entry value=\"1\"><score value=\"" + std::to_string(score.value) + "\"/><date value=\"" +
                std::to_string(score.date) + "\"/><name value=\"" + name + "\"/><hash value=\"" +
                std::to_string(entry.GetCheck()) + "\"/></entry>";
    }
    text += "<player value=\"Ann\"/></leaderboard>";
    return text;
}

void BM_LeaderboardsFileWith46000Rows(benchmark::State &state) {
    const std::string &text = HugeTableText();
    Settings settings;
    unsigned kept = 0;
    uint64_t best = 0;
    for (auto _ : state) {
        Leaderboards boards(&settings);
        AddTables(boards);
        LeaderboardsXML reader(&boards);
        reader.ParseText(text.c_str());
        kept = boards.GetTable(1)->GetLocalCount();
        best = kept ? boards.GetTable(1)->GetEntry(1, true)->GetScore().value : 0;
        benchmark::DoNotOptimize(kept);
    }
    // The state measured: the table full, holding the best row of the file.
    if (kept != Leaderboard_Table::kMaxLocalEntries || best != kRows) {
        state.SkipWithError("the table did not keep its best rows up to its cap");
        return;
    }
    state.counters["rows"] = kRows;
    state.counters["per_row"] =
        benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LeaderboardsFileWith46000Rows)->Unit(benchmark::kMillisecond);

} // namespace
