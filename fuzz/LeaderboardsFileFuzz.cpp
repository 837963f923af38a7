// Reads arbitrary bytes as "leaderboards.dat" through the whole load path (the container, the CRC-32 or the end of a
// file saved before it, the completeness and row checks), writes the result back as a save does and reads that
// again: the written text must pass every check, and what was loaded must come back whole, row for row.
#include "foundation/AppIdentity.h"
#include "foundation/ProtectedText.h"
#include "online/Leaderboards.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    if (size > QV::LeaderboardsXML::kMaxFileBytes)
        return 0; // the load refuses such a file before reading it
    // The game's own key, so that files the game saved decode as they do at its start.
    QV::SetProtectedTextKey(QV::AppIdentity.containerKey);
    QV::StringDyn text;
    text.AssignBuffer(reinterpret_cast<const char *>(data), unsigned(size));

    QV::Leaderboards first(nullptr);
    AddTables(first);
    QV::LeaderboardsXML reader(&first);
    // Anything the container takes (and plain text, which it passes as it is) goes through the text checks; what
    // they refuse keeps the rows that passed, as a damaged file does.
    if (QV::DecodeProtectedText(text)) {
        QV::StringDyn why;
        reader.ReadFileText(text, &why);
    }
    QV::StringDyn written;
    reader.BuildFileText(written);

    QV::Leaderboards second(nullptr);
    AddTables(second);
    QV::LeaderboardsXML again(&second);
    QV::StringDyn why;
    if (!again.ReadFileText(written, &why))
        abort(); // the game's own save would be set aside at the next start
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
