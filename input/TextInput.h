// The text the player types into an editable layout item. The host hands over each typed character; the layouts
// choose the field that receives typing and poll once per drawn frame for the item with the edit focus.
#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace QV {

// How many typed characters wait for the text entry at most. Characters typed while it is full are dropped, so the
// ones kept stay in the order they were typed.
constexpr unsigned TextInput_QueueCapacity = 256;

// Queues a character typed while the window is active; each poll takes the oldest one, so characters typed faster
// than the frames are drawn wait their turn. word is 0 from the host and not used.
void TextInput_SetPendingChar(char ch, uint32_t word);
// id > 0 starts editing that field, 0 ends editing, id < 0 is ignored. Switching to another field drops every
// queued character and the Enter press that may have started the edit.
void TextInput_SetField(int id);
// Starts editing field id (> 0) because a character was typed while it had the keyboard focus: the queued characters
// stay, so the one that started the edit is the first written into the field.
void TextInput_SetFieldKeepingTyped(int id);
// The oldest queued character without taking it; 0 when nothing is queued.
char TextInput_PeekChar();
// Drops every queued character when no field is active. The layouts call it once per drawn frame, after a character
// typed on a field with the keyboard focus had its chance to start editing it, so that typing no field took is not
// written into a field the focus reaches later.
void TextInput_DropUnclaimed();
// The entry text, set when editing starts (the item's current text).
void TextInput_SetText(const char *text);
// Takes the oldest queued character and applies it: 0 with nothing queued; 46 for Backspace (the last character
// removed); 13 for Enter (end of entry); a printable character is appended and returned; any other character is
// returned unchanged. With no field active it returns 0 and leaves the queue and out alone. out receives the entry
// text while a field is active.
int TextInput_Poll(StringDyn &out);

} // namespace QV
