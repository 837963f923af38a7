// The queue of typed characters and the editable field that takes one of them per drawn frame.
#include "input/TextInput.h"

#include "foundation/TextEncoding.h"
#include "platform/Window.h"

namespace QV {

namespace {

StringDyn g_entryText;
int g_activeField = 0;

// The typed characters not yet polled, oldest first: a ring of fixed size, never reallocated.
uint32_t g_queue[TextInput_QueueCapacity];
unsigned g_queueHead = 0; // the oldest character
unsigned g_queueCount = 0;
// The Tabs among the queued characters, and the Tabs queued whose key has not come: those taken from the queue
// first (keys come in the order typed), then the newest of those still queued.
unsigned g_queuedTabs = 0;
unsigned g_tabKeysDue = 0;

bool IsTab(uint32_t ch) {
    return ch == '\t' || ch == TextInput_ShiftTab;
}

void ClearQueue() {
    // A Tab dropped unread moves nothing, so its key, when it comes, moves the focus itself.
    g_tabKeysDue = g_tabKeysDue > g_queuedTabs ? g_tabKeysDue - g_queuedTabs : 0;
    g_queuedTabs = 0;
    g_queueHead = 0;
    g_queueCount = 0;
}

// The oldest queued character, removed from the queue; 0 when nothing is queued.
uint32_t TakeQueued() {
    if (g_queueCount == 0)
        return 0;
    const uint32_t ch = g_queue[g_queueHead];
    g_queueHead = (g_queueHead + 1) % TextInput_QueueCapacity;
    --g_queueCount;
    if (IsTab(ch))
        --g_queuedTabs;
    return ch;
}

// The result of Backspace: what the layouts read as "delete".
const int BackspaceResult = 46;

} // namespace

bool TextInput_IsTextCharacter(uint32_t ch) {
    if (ch < 0x20u || ch == 0x7Fu || (ch >= 0x80u && ch <= 0x9Fu))
        return false;
    return !(ch >= 0xD800u && ch <= 0xDFFFu) && ch <= 0x10FFFFu;
}

void TextInput_SetPendingChar(uint32_t ch, uint32_t word) {
    (void)word;
    // A zero byte would read as "nothing typed"; a full queue keeps what it has.
    if (ch == 0 || g_queueCount == TextInput_QueueCapacity)
        return;
    g_queue[(g_queueHead + g_queueCount) % TextInput_QueueCapacity] = ch;
    ++g_queueCount;
    if (IsTab(ch)) {
        ++g_queuedTabs;
        ++g_tabKeysDue;
    }
}

void TextInput_SetField(int id) {
    if (id < 0)
        return;
    if (id != 0 && id != g_activeField) {
        ClearQueue();
        // Reading the asynchronous state clears its "pressed since" mark, so the Enter that started the edit does
        // not end it.
        Platform::ReadAsyncKeyState(Platform::AsyncKey_Enter);
    }
    g_activeField = id;
}

void TextInput_SetFieldKeepingTyped(int id) {
    if (id > 0)
        g_activeField = id;
}

uint32_t TextInput_PeekChar() {
    return g_queueCount == 0 ? 0 : g_queue[g_queueHead];
}

uint32_t TextInput_TakeChar() {
    return TakeQueued();
}

bool TextInput_IsEditing() {
    return g_activeField > 0;
}

bool TextInput_TabWaitsForItsKey() {
    // Every queued Tab still waits for its key, the oldest one too.
    return g_queueCount > 0 && IsTab(g_queue[g_queueHead]) && g_tabKeysDue >= g_queuedTabs;
}

TextInput_TabChar TextInput_TakeTabKey() {
    if (g_tabKeysDue == 0)
        return TextInput_TabChar::None;
    // More Tabs wait for their key than are queued: the oldest of them, this key's, was taken.
    const bool taken = g_tabKeysDue > g_queuedTabs;
    --g_tabKeysDue;
    return taken ? TextInput_TabChar::Taken : TextInput_TabChar::Queued;
}

void TextInput_NoKeyThisFrame() {
    g_tabKeysDue = 0;
}

void TextInput_DropUnclaimed() {
    if (g_activeField <= 0)
        ClearQueue();
}

void TextInput_SetText(const char *text) {
    g_entryText = text ? text : "";
}

int TextInput_Poll(StringDyn &out) {
    if (g_activeField <= 0)
        return 0;
    const uint32_t ch = TakeQueued();
    out = g_entryText;
    if (ch == 0)
        return 0;
    if (ch == 8) {
        const unsigned length = g_entryText.GetLength();
        g_entryText.RemoveLast(length - Utf8LastCharStart(g_entryText.c_str(), length));
        out = g_entryText;
        return BackspaceResult;
    }
    if (ch == 10 || ch == 13)
        return 13;
    if (TextInput_IsTextCharacter(ch) && AppendUtf8(g_entryText, ch)) {
        out = g_entryText;
        return int(ch);
    }
    return int(ch);
}

} // namespace QV
