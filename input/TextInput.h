// The text the player types into an editable layout item. The host hands over each typed character; the layouts
// choose the field that receives typing and poll once per drawn frame for the item with the edit focus.
#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace QV {

// The last character typed while the window is active (the last one wins); word is 0 from the host.
void TextInput_SetPendingChar(char ch, uint32_t word);
// id > 0 starts editing that field, 0 ends editing, id < 0 is ignored. Switching to another field drops the
// pending character and the Enter press that may have started the edit.
void TextInput_SetField(int id);
// The entry text, set when editing starts (the item's current text).
void TextInput_SetText(const char *text);
// Applies the pending character: 0 with no field or nothing typed; 46 for Backspace (the last character removed);
// 13 for Enter (end of entry); a printable character is appended and returned; any other character is returned
// unchanged. out receives the entry text while a field is active.
int TextInput_Poll(StringDyn &out);

} // namespace QV
