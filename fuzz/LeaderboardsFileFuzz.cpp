// Reads arbitrary text as "leaderboards.dat" (after the container is taken off), writes the result back and reads
// that again: what was written must come back whole, row for row.
#include "online/Leaderboards.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void AddTables(QV::Leaderboards &lb) {
    const uint32_t types[] = {1, 0, 4, 5};
    for (uint32_t id = 0; id < 4; ++id) {
        QV::Leaderboard_Table *t = lb.AddTable(id, "T", "u", types[id], id == 1 ? 0 : 8);
        if (types[id] >= 4)
            t->AddDefaultEntries("a", 1.5, "b", 2.5, nullptr);
        else
            t->AddDefaultEntries("a", 100, "b", 200, nullptr);
    }
    for (uint32_t id = 0; id < 3; ++id)
        lb.AddAchievement(id, "n", "d", "o");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');

    QV::Leaderboards first(nullptr);
    AddTables(first);
    QV::LeaderboardsXML reader(&first);
    reader.ParseText(text.data());
    QV::StringDyn written;
    first.WriteXml(written);

    QV::Leaderboards second(nullptr);
    AddTables(second);
    QV::LeaderboardsXML again(&second);
    again.ParseText(written.c_str());
    for (unsigned i = 0; i < first.GetTableCount(); ++i)
        if (first.GetTableAt(i)->GetLocalCount() != second.GetTableAt(i)->GetLocalCount())
            abort(); // a saved row did not survive being read back
    if (!(first.GetOnlineId() == second.GetOnlineId()) || !(first.GetPlayerName() == second.GetPlayerName()))
        abort();
    for (unsigned i = 0; i < first.GetAchievementCount(); ++i)
        if (first.GetAchievementAt(i)->IsAchieved() != second.GetAchievementAt(i)->IsAchieved())
            abort();
    return 0;
}
