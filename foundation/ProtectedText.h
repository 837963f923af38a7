// The protected text container: a text, optionally LZ-compressed, scrambled under a key, escaped so that it holds
// no NUL byte, then a checksum and the marker "QVTXT1++" ('-' last when compressed). Every text file reader
// decodes through it (plain files pass unchanged); the leaderboard file and the online queries are written with it.
#pragma once

#include "foundation/String.h"

namespace QV {

// Sets the scramble key: a NUL-terminated text that must outlive its use (the game passes the container key of
// its identity table at start; the online requests swap in their own key for one request and restore it).
// The pointer is kept, not copied. A null or empty key scrambles with the byte chain alone.
void SetProtectedTextKey(const char *key);
// The current scramble key (never null: "" when none was set).
const char *GetProtectedTextKey();

// Turns the string in place into the container. With `compress` the text is LZ-compressed first.
// False, and the string unchanged, only when memory runs out.
bool EncodeProtectedText(StringDyn &text, bool compress);

// Turns a container in place back into its text. A string without the marker (or of 8 bytes or fewer) is left
// unchanged and counts as success. False when the container is damaged: the checksum does not match or cannot be
// read (too short to hold one); the string is then emptied so that no half-decoded bytes reach a parser.
bool DecodeProtectedText(StringDyn &text);

// A newly malloc'ed scrambled copy of n bytes under the current key (release with free); null when memory runs
// out. The data is walked from its end and the key from its start, each byte chained to the scrambled byte after it.
unsigned char *ScrambleBytes(const unsigned char *bytes, unsigned n);

// Reverses ScrambleBytes in place under the current key.
void DescrambleBytes(unsigned char *bytes, unsigned n);

// The string becomes the escaped form of n bytes (0x00 -> FF FD, 0xFF -> FF FE); returns the checksum
// (sum of the bytes times their number, mod 2^32). The string is emptied when memory runs out.
unsigned EscapeBytes(StringDyn &out, const unsigned char *bytes, unsigned n);

// Unescapes the string in place and returns the checksum of the unescaped bytes.
unsigned UnescapeBytes(StringDyn &text);

} // namespace QV
