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

void ClearQueue() {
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

uint32_t TextInput_TakeChar() {
    return TakeQueued();
}

uint32_t TextInput_PeekChar() {
    return g_queueCount == 0 ? 0 : g_queue[g_queueHead];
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
