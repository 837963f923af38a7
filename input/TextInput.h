// The text the player types into an editable layout item. The host hands over each typed character; the layouts
// choose the field that receives typing and poll once per drawn frame for the item with the edit focus.
#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace QV {

// How many typed characters wait for the text entry at most. Characters typed while it is full are dropped, so the
// ones kept stay in the order they were typed.
constexpr unsigned TextInput_QueueCapacity = 256;

// What the host queues for Shift+Tab (Tab itself is 9): a code above Unicode, so that no typed character has it and
// the field being edited learns in which direction it is left.
constexpr uint32_t TextInput_ShiftTab = 0x110009u;

// Whether a typed character is text that an entry takes: any character from the blank up except DEL, the C1
// controls (0x80 to 0x9F), the surrogate halves and values above 0x10FFFF.
bool TextInput_IsTextCharacter(uint32_t ch);

// Queues a character (a Unicode code point; Backspace 8, Enter 13) typed while the window is active; each poll
// takes the oldest one, so characters typed faster than the frames are drawn wait their turn. word is 0 from the
// host and not used.
void TextInput_SetPendingChar(uint32_t ch, uint32_t word);
// id > 0 starts editing that field, 0 ends editing, id < 0 is ignored. Switching to another field drops every
// queued character and the Enter press that may have started the edit.
void TextInput_SetField(int id);
// Starts editing field id (> 0) because a character was typed while it had the keyboard focus: the queued characters
// stay, so the one that started the edit is the first written into the field.
void TextInput_SetFieldKeepingTyped(int id);
// The oldest queued character without taking it; 0 when nothing is queued.
uint32_t TextInput_PeekChar();
// Takes the oldest queued character off the queue and gives it (0 when none is queued).
uint32_t TextInput_TakeChar();
// Drops every queued character when no field is active. The layouts call it once per drawn frame, after a character
// typed on a field with the keyboard focus had its chance to start editing it, so that typing no field took is not
// written into a field the focus reaches later.
void TextInput_DropUnclaimed();
// The entry text (UTF-8), set when editing starts (the item's current text).
void TextInput_SetText(const char *text);
// Takes the oldest queued character and applies it: 0 with nothing queued; 46 for Backspace (the last character,
// all bytes of its UTF-8 sequence, removed); 13 for Enter (end of entry); a text character is appended in UTF-8 and
// returned; any other character is returned unchanged. With no field active it returns 0 and leaves the queue and
// out alone. out receives the entry text while a field is active.
int TextInput_Poll(StringDyn &out);

} // namespace QV
