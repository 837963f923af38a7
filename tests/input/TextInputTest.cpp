// Tests of text entry: typed characters applied one per poll, and which field keeps or drops them.
#include "input/TextInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Typed {
    uint32_t ch;
    int result;
    const char *text;
};

class TextInput : public ::testing::Test {
protected:
    void SetUp() override {
        QV::TextInput_SetField(0);
        QV::TextInput_SetText("");
        QV::TextInput_DropUnclaimed();
    }
    void TearDown() override { QV::TextInput_SetField(0); }
};

TEST_F(TextInput, Poll_AppliesEachTypedCharacter) {
    struct Case {
        const char *name;
        const char *start;
        std::vector<Typed> typed;
    };
    const Case cases[] = {
        {"type, erase, type", "", {{'a', 'a', "a"}, {'b', 'b', "ab"}, {8, 46, "a"}, {'c', 'c', "ac"}}},
        {"backspace on empty", "", {{8, 46, ""}, {8, 46, ""}}},
        {"enter ends entry", "name", {{13, 13, "name"}, {10, 13, "name"}}},
        {"tab and other controls are returned", "x", {{9, 9, "x"}, {27, 27, "x"}, {127, 127, "x"}, {0x85, 0x85, "x"}}},
        // Every character the host hands over is written as UTF-8; Backspace takes its whole sequence.
        {"accented letters",
         "Zo",
         {{0xEB, 0xEB, "Zo\xC3\xAB"}, {' ', ' ', "Zo\xC3\xAB "}, {8, 46, "Zo\xC3\xAB"}, {8, 46, "Zo"}}},
        {"three and four bytes",
         "",
         {{0x20AC, 0x20AC, "\xE2\x82\xAC"},
          {0x1F426, 0x1F426, "\xE2\x82\xAC\xF0\x9F\x90\xA6"},
          {8, 46, "\xE2\x82\xAC"},
          {8, 46, ""}}},
        {"no character: returned, not written", "a", {{0xD800, 0xD800, "a"}, {0x110000, 0x110000, "a"}}},
        {"a stray continuation byte is one character", "a\x80", {{8, 46, "a"}}},
        // Malformed text (a hand-edited name) as counted everywhere: each Backspace takes one malformed character,
        // never the letter before it with it.
        {"a stray byte after a letter", "a\xC3\xA9\x80", {{8, 46, "a\xC3\xA9"}, {8, 46, "a"}}},
        {"a stray byte after a three-byte letter", "\xE2\x82\xAC\x80\x80", {{8, 46, "\xE2\x82\xAC\x80"}}},
        {"an overlong form is two characters", "a\xC0\xAF", {{8, 46, "a\xC0"}, {8, 46, "a"}}},
        {"a sequence cut short is one character", "a\xF0\x9F\x98", {{8, 46, "a"}}},
    };
    for (const Case &c : cases) {
        QV::TextInput_SetField(1);
        QV::TextInput_SetText(c.start);
        for (const Typed &t : c.typed) {
            QV::TextInput_SetPendingChar(t.ch, 0);
            QV::StringDyn out;
            EXPECT_EQ(QV::TextInput_Poll(out), t.result) << c.name << " char " << t.ch;
            EXPECT_STREQ(out.c_str(), t.text) << c.name << " char " << t.ch;
        }
        // Nothing pending: 0 and the text as it is.
        QV::StringDyn out;
        EXPECT_EQ(QV::TextInput_Poll(out), 0);
        QV::TextInput_SetField(0);
    }
}

// Without a field a poll changes nothing; typing that no field claimed is dropped by DropUnclaimed, which leaves an
// active field's queue alone.
TEST_F(TextInput, NoActiveField_PollLeavesTypingAloneDropUnclaimedEmptiesTheQueue) {
    QV::TextInput_SetPendingChar('q', 0);
    QV::StringDyn out("untouched");
    EXPECT_EQ(QV::TextInput_Poll(out), 0);
    EXPECT_STREQ(out.c_str(), "untouched");
    EXPECT_EQ(QV::TextInput_PeekChar(), uint32_t('q'));
    QV::TextInput_DropUnclaimed();
    EXPECT_EQ(QV::TextInput_PeekChar(), 0u);

    QV::TextInput_SetField(1);
    QV::TextInput_SetPendingChar('r', 0);
    QV::TextInput_DropUnclaimed(); // a field is active: kept
    EXPECT_EQ(QV::TextInput_Poll(out), 'r');
    EXPECT_STREQ(out.c_str(), "r");
}

// A field started by typing keeps the queue, so the character that started it is written first; peeking takes
// nothing.
TEST_F(TextInput, SetFieldKeepingTyped_WritesTheCharacterThatStartedTheEdit) {
    for (const char *p = "ab\r"; *p; ++p)
        QV::TextInput_SetPendingChar(*p, 0);
    EXPECT_EQ(QV::TextInput_PeekChar(), uint32_t('a'));
    EXPECT_EQ(QV::TextInput_PeekChar(), uint32_t('a'));
    QV::TextInput_SetFieldKeepingTyped(1);
    QV::TextInput_SetText("x");
    QV::StringDyn out;
    EXPECT_EQ(QV::TextInput_Poll(out), 'a');
    EXPECT_EQ(QV::TextInput_Poll(out), 'b');
    EXPECT_EQ(QV::TextInput_Poll(out), 13);
    EXPECT_STREQ(out.c_str(), "xab");
    QV::TextInput_SetFieldKeepingTyped(0); // not a field: nothing changes
    QV::TextInput_SetPendingChar('c', 0);
    EXPECT_EQ(QV::TextInput_Poll(out), 'c');
}

TEST_F(TextInput, SetField_NewFieldDropsPendingSameFieldKeepsIt) {
    QV::TextInput_SetField(1);
    QV::TextInput_SetPendingChar('a', 0);
    QV::TextInput_SetField(1); // the same field: kept
    QV::StringDyn out;
    EXPECT_EQ(QV::TextInput_Poll(out), 'a');

    QV::TextInput_SetPendingChar(13, 0); // the Enter that starts editing another field
    QV::TextInput_SetField(2);
    EXPECT_EQ(QV::TextInput_Poll(out), 0);

    QV::TextInput_SetPendingChar('b', 0);
    QV::TextInput_SetField(-1); // ignored: field 2 stays active
    EXPECT_EQ(QV::TextInput_Poll(out), 'b');
    EXPECT_STREQ(out.c_str(), "ab");
}

// Several characters typed before one poll: each poll takes the oldest, so none is lost and the order holds;
// Backspace and Enter inside the burst act in their place.
TEST_F(TextInput, Poll_TakesABurstInOrderOnePerPoll) {
    struct Case {
        const char *name;
        const char *start;
        const char *burst;
        std::vector<int> results;
        const char *text;
    };
    const Case cases[] = {
        {"letters and digits", "", "ab9", {'a', 'b', '9', 0}, "ab9"},
        {"backspace in the middle", "x", "ab\bc", {'a', 'b', 46, 'c', 0}, "xac"},
        {"enter ends the entry, the rest waits", "", "ab\rcd", {'a', 'b', 13, 'c', 'd', 0}, "abcd"},
    };
    for (const Case &c : cases) {
        QV::TextInput_SetField(1);
        QV::TextInput_SetText(c.start);
        for (const char *p = c.burst; *p; ++p)
            QV::TextInput_SetPendingChar(*p, 0);
        QV::StringDyn out;
        for (size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(QV::TextInput_Poll(out), c.results[i]) << c.name << " poll " << i;
        EXPECT_STREQ(out.c_str(), c.text) << c.name;
        QV::TextInput_SetField(0);
    }
}

// A field that ends on Enter drops what was typed after it: the layouts stop polling, and the next field that starts
// editing, or the layouts' drop of unclaimed typing, clears the queue.
TEST_F(TextInput, EndedOrNewField_DropsTheWholeQueue) {
    QV::StringDyn out;
    QV::TextInput_SetField(1);
    for (const char *p = "ab\rcd"; *p; ++p)
        QV::TextInput_SetPendingChar(*p, 0);
    EXPECT_EQ(QV::TextInput_Poll(out), 'a');
    QV::TextInput_SetField(0);
    QV::TextInput_SetField(2);
    EXPECT_EQ(QV::TextInput_Poll(out), 0);
    EXPECT_STREQ(out.c_str(), "a");

    for (const char *p = "xyz"; *p; ++p)
        QV::TextInput_SetPendingChar(*p, 0);
    QV::TextInput_SetField(0);
    QV::TextInput_DropUnclaimed();
    QV::TextInput_SetFieldKeepingTyped(2);
    EXPECT_EQ(QV::TextInput_Poll(out), 0) << "typing without a field was dropped";
}

// More characters than the queue holds: the first ones are kept in order, the rest dropped; once polled, the queue
// takes characters again.
TEST_F(TextInput, FullQueue_KeepsTheFirstCharactersAndDropsTheRest) {
    const unsigned capacity = QV::TextInput_QueueCapacity;
    QV::TextInput_SetField(1);
    for (unsigned i = 0; i < capacity + 20; ++i)
        QV::TextInput_SetPendingChar(char('a' + i % 26), 0);
    QV::StringDyn out;
    for (unsigned i = 0; i < capacity; ++i)
        ASSERT_EQ(QV::TextInput_Poll(out), 'a' + int(i % 26)) << "poll " << i;
    EXPECT_EQ(QV::TextInput_Poll(out), 0);
    EXPECT_EQ(out.GetLength(), capacity);
    QV::TextInput_SetPendingChar('!', 0);
    EXPECT_EQ(QV::TextInput_Poll(out), '!');
    EXPECT_EQ(out.GetLength(), capacity + 1);
}

} // namespace
