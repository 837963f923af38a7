// The queue of typed characters and the editable field that takes one of them per drawn frame.
#include "input/TextInput.h"

#include "platform/Window.h"

namespace QV {

namespace {

StringDyn g_entryText;
int g_activeField = 0;

// The typed characters not yet polled, oldest first: a ring of fixed size, never reallocated.
unsigned char g_queue[TextInput_QueueCapacity];
unsigned g_queueHead = 0; // the oldest character
unsigned g_queueCount = 0;

void ClearQueue() {
    g_queueHead = 0;
    g_queueCount = 0;
}

// The oldest queued character, removed from the queue; 0 when nothing is queued.
unsigned char TakeQueued() {
    if (g_queueCount == 0)
        return 0;
    const unsigned char ch = g_queue[g_queueHead];
    g_queueHead = (g_queueHead + 1) % TextInput_QueueCapacity;
    --g_queueCount;
    return ch;
}

// The result of Backspace: what the layouts read as "delete".
const int BackspaceResult = 46;

} // namespace

void TextInput_SetPendingChar(char ch, uint32_t word) {
    (void)word;
    // A zero byte would read as "nothing typed"; a full queue keeps what it has.
    if (ch == 0 || g_queueCount == TextInput_QueueCapacity)
        return;
    g_queue[(g_queueHead + g_queueCount) % TextInput_QueueCapacity] = (unsigned char)ch;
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

char TextInput_PeekChar() {
    return g_queueCount == 0 ? 0 : char(g_queue[g_queueHead]);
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
    const unsigned char ch = TakeQueued();
    out = g_entryText;
    if (ch == 0)
        return 0;
    if (ch == 8) {
        if (g_entryText.GetLength() > 0)
            g_entryText.RemoveLast(1);
        out = g_entryText;
        return BackspaceResult;
    }
    if (ch == 10 || ch == 13)
        return 13;
    if (ch >= 32 && ch <= 126) {
        g_entryText.AppendChar((char)ch);
        out = g_entryText;
        return ch;
    }
    return ch;
}

} // namespace QV
