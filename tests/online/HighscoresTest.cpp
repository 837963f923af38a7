// Tests of the local high-score tables: names cut to size, ranks on insert, sorting and reading.
#include "online/Highscores.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

// The rows of a table as "score/date/name" texts.
std::vector<std::string> Rows(const QV::HighScoreTable &t) {
    std::vector<std::string> out;
    // Rows are read by index from 0, so the texts come out in table order.
    for (uint32_t i = 0; i < t.GetRowCount(); ++i) {
        const QV::HighScoreEntry &e = t.GetRow(i);
        out.push_back(std::to_string(e.score) + "/" + std::to_string(e.date) + "/" + e.name);
    }
    return out;
}

} // namespace

// An entry built with 5 keeps at most five bytes of a name. Null becomes "You". A double quote is
// stored as an apostrophe and the result is then cut, so "say \"hi\"" gives "say '".
TEST(HighscoresEntry, SetCopiesAndCutsTheName) {
    QV::HighScoreEntry e(5);
    struct Case {
        const char *name;
        const char *stored;
    } cases[] = {{nullptr, "You"}, {"say \"hi\"", "say '"}, {"Ann", "Ann"}, {"abcdefgh", "abcde"}, {"", ""}};
    for (const Case &c : cases) {
        e.Set(7, 9, c.name);
        EXPECT_STREQ(e.name, c.stored) << (c.name ? c.name : "null");
    }
    // The copy is taken while e's name is empty. Setting e afterwards leaves the copy's text
    // alone.
    QV::HighScoreEntry copy(e);
    e.Set(1, 2, "zz");
    QV::HighScoreEntry narrow(2);
    narrow = copy; // keeps its own capacity
    EXPECT_STREQ(copy.name, "");
    copy.Set(3, 4, "Bob");
    // Assignment cuts to the target's own size, so "Bob" in an entry of size 2 reads "Bo".
    narrow = copy;
    EXPECT_EQ(narrow.score, 3u);
    EXPECT_STREQ(narrow.name, "Bo");
}

TEST(HighscoresTable, InsertPlacesAndReportsTheRank) {
    // Placing by index i returns rank i + 1. An index of -1 places by score, higher first, and
    // among equal scores the older date ranks higher.
    QV::HighScoreTable t(10, 16);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(t.Insert(1000 - 100 * i, 1000 + i, "row", i), uint32_t(i) + 1);
    EXPECT_EQ(t.Insert(5, 5, "x", 10), 0u); // index past the end
    // Full table, worst row 100 dated 1009: an equal score with a newer date falls off.
    EXPECT_EQ(t.Insert(100, 2000, "late", -1), 0u);
    EXPECT_EQ(t.GetRow(9).score, 100u);
    EXPECT_EQ(t.Insert(100, 500, "early", -1), 10u); // an older date wins the tie
    EXPECT_STREQ(t.GetRow(9).name, "early");
    EXPECT_EQ(t.Insert(101, 3000, "new", -1), 10u);
    // Trace: after "early" and "new", 101 holds rank 10. "mid" at 650 sits below 1000, 900, 800
    // and 700, so it takes rank 5. That pushes out 101, and the last row becomes 200 dated 1008.
    EXPECT_EQ(t.Insert(650, 3000, "mid", -1), 5u);
    EXPECT_EQ(Rows(t).back(), "200/1008/row");

    uint32_t before = uint32_t(time(nullptr));
    EXPECT_EQ(t.Insert(5000, 0, "now", -1), 1u); // date 0 becomes the current time
    EXPECT_GE(t.GetRow(0).date, before);
}

// Each size from 0 to 39 is filled by index in random order with small scores and dates, so ties
// are common. Afterwards the rows must read in score-then-older-date order.
TEST(HighscoresTable, SortMatchesTheOrderForEverySize) {
    std::mt19937 rng(99);
    for (uint32_t n = 0; n < 40; ++n) {
        QV::HighScoreTable t(n, 4);
        std::vector<std::pair<uint32_t, uint32_t>> rows;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t s = rng() % 5, d = rng() % 4 + 1;
            t.Insert(s, d, "r", int(i));
            rows.push_back({s, d});
        }
        // Score 0 with the largest date loses every tie in a full table, so this insert adds no
        // row.
        t.Insert(0, 0xFFFFFFFF, "", -1);
        std::sort(rows.begin(), rows.end(),
                  [](auto a, auto b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(t.GetRow(i).score, rows[i].first) << n << " " << i;
            EXPECT_EQ(t.GetRow(i).date, rows[i].second) << n << " " << i;
        }
    }
}

TEST(Highscores, ReaderPlacesRowsAndSortsEachTable) {
    QV::HighScores hs(2, 4, 8);
    // Two tables exist, so table index 2 is out of range and the score is refused with 0.
    EXPECT_EQ(hs.AddScore(2, 1, 1, "x", -1), 0u); // table index = count
    // Table 1 keeps four rows. The fifth entry is dropped although it holds the highest score, so
    // entries past the table's size are dropped in file order before sorting. The 20s sort by date
    // (4 before 5), and "&amp;" reads back as "&".
    ASSERT_TRUE(hs.Parse("<highscores><table value=\"1\">"
                         "<entry><score value=\"10\"/><date value=\"5\"/><name value=\"low\"/></entry>"
                         "<entry><score value=\"30\"/><date value=\"5\"/><name value=\"A &amp; B\"/></entry>"
                         "<entry><score value=\"20\"/><date value=\"5\"/><name value=\"mid\"/></entry>"
                         "<entry><score value=\"20\"/><date value=\"4\"/><name value=\"older\"/></entry>"
                         "<entry><score value=\"99\"/><date value=\"5\"/><name value=\"fifth\"/></entry>"
                         "</table><table value=\"7\"><entry><score value=\"1\"/></entry></table></highscores>"));
    EXPECT_EQ(Rows(*hs.GetTable(1)), (std::vector<std::string>{"30/5/A & B", "20/4/older", "20/5/mid", "10/5/low"}));
    EXPECT_EQ(hs.GetTable(0)->GetRow(0).score, 0u);

    QV::StringDyn text;
    // Written and parsed again, table 1 must give the same row texts.
    hs.WriteXml(text);
    QV::HighScores again(2, 4, 8);
    ASSERT_TRUE(again.Parse(text.c_str()));
    EXPECT_EQ(Rows(*again.GetTable(1)), Rows(*hs.GetTable(1)));

    EXPECT_EQ(QV::HighScores::GetGlobal(), nullptr);
    QV::HighScores::SetGlobal(new QV::HighScores(1, 1, 1));
    EXPECT_NE(QV::HighScores::GetGlobal(), nullptr);
    // Resetting to null leaves no global table set after this test.
    QV::HighScores::SetGlobal(nullptr);
}
