// Parses arbitrary bytes as a reply of the score service and then reads every online row the game could show:
// the lists stay bounded and sorted, and replies never touch the local rows.
#include "foundation/TextEncoding.h"
#include "online/Leaderboards.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');

    // No settings: no service address, so a fetch that the reads below trigger never leaves the process.
    QV::Leaderboards lb(nullptr);
    const char *urls[] = {"A", "B", "C", "D"};
    const uint32_t types[] = {1, 2, 4, 5};
    for (uint32_t id = 0; id < 4; ++id) {
        QV::Leaderboard_Table *t = lb.AddTable(id, urls[id], urls[id], types[id], 16);
        // Built-in values are read by the table's type: doubles for the float tables.
        if (types[id] >= 4)
            t->AddDefaultEntries("x", 1.0, nullptr);
        else
            t->AddDefaultEntries("x", 1, nullptr);
    }
    lb.AddAchievement(0, "n", "d", "A");
    lb.AddAchievement(1, "n", "d", "B");
    lb.SetTimeRange(1);

    QV::LeaderboardsXML reader(&lb);
    reader.ParseReply(text.data());
    if (lb.GetOnlineId().GetLength() > QV::Leaderboards::kMaxNameChars * QV::kMaxUtf8CharBytes)
        abort();
    for (unsigned i = 0; i < lb.GetTableCount(); ++i) {
        QV::Leaderboard_Table *t = lb.GetTableAt(i);
        if (t->GetLocalCount() != 1 || t->GetOnlineCount() > QV::Leaderboard_Table::kMaxOnlineEntries)
            abort();
        QV::Leaderboard_TableEntry *previous = nullptr;
        for (unsigned r = 1; r <= QV::Leaderboard_Table::kMaxOnlineEntries + 1; ++r) {
            QV::Leaderboard_TableEntry *e = t->GetEntry(r, false);
            if (!e)
                break;
            QV::Leaderboard_Score::SetCompareType(t->GetValueType());
            if (previous && QV::Leaderboard_Score::Compare(previous->GetScore(), e->GetScore()) < 0)
                abort(); // out of order
            previous = e;
        }
    }
    return 0;
}
