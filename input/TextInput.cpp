#include "input/TextInput.h"

#include "platform/Window.h"

namespace QV {

namespace {

StringDyn g_entryText;
unsigned char g_pendingChar = 0;
uint32_t g_pendingWord = 0;
int g_activeField = 0;

// The result of Backspace: what the layouts read as "delete".
const int BackspaceResult = 46;

} // namespace

void TextInput_SetPendingChar(char ch, uint32_t word) {
    g_pendingChar = (unsigned char)ch;
    g_pendingWord = word;
}

void TextInput_SetField(int id) {
    if (id < 0)
        return;
    if (id != 0 && id != g_activeField) {
        g_pendingChar = 0;
        // Reading the asynchronous state clears its "pressed since" mark, so the Enter that started the edit does
        // not end it.
        Platform::ReadAsyncKeyState(Platform::AsyncKey_Enter);
    }
    g_activeField = id;
}

void TextInput_SetText(const char *text) {
    g_entryText = text ? text : "";
}

int TextInput_Poll(StringDyn &out) {
    const unsigned char ch = g_pendingChar;
    g_pendingChar = 0;
    g_pendingWord = 0;
    if (g_activeField <= 0)
        return 0;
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
