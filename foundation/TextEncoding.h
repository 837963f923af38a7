// Text encodings and cleaning used by the protected-text container, the online score protocol and text entry:
// Base64 in its standard and URL-safe forms, the blanking of quotes and control characters in user text, and the
// character steps of UTF-8 text (names are typed, stored and cut as whole characters).
#pragma once

#include "foundation/String.h"
#include "platform/Utf8.h"

#include <cstdint>

namespace QV {

// Appends the standard Base64 text (RFC 4648 alphabet, '=' padding) of n bytes to out.
void Base64Encode(StringDyn &out, const unsigned char *bytes, unsigned n);

// Replaces out with the bytes that the Base64 text decodes to. Decoding stops at the first '=' (the unfinished
// group gives one byte less than the characters it has read) or at the end of the text (an unfinished group
// is dropped). Characters outside the alphabet are not skipped: they decode as the value 255.
void Base64Decode(StringDyn &out, const char *text);

// Turns standard Base64 into its URL-safe form in place: '+' becomes '-', '/' becomes '_'; '=' stays.
void MakeUrlSafeBase64(StringDyn &text);

// Replaces every `from` with `to`, in place.
void ReplaceChar(StringDyn &text, char from, char to);
// Replaces every character with a code from 1 to 31 with `to`, in place.
void ReplaceControlChars(StringDyn &text, char to);
// Makes user text safe to put into an XML attribute or a query: quotes, apostrophes and control characters become
// blanks. Nothing is removed, so the length stays.
void SanitizeText(StringDyn &text);
// The character steps below read characters as DecodeUtf8Char (platform/Utf8.h) does: a malformed byte or cut-short
// sequence is one character, and no character takes more than kMaxUtf8CharBytes bytes.

// Cuts UTF-8 text to its first maxChars characters (at most maxChars * kMaxUtf8CharBytes bytes). Shorter text stays.
void CutUtf8Chars(StringDyn &text, unsigned maxChars);

// The number of characters in the first `bytes` bytes of UTF-8 text (each malformed byte is one).
unsigned CountUtf8Chars(const char *text, unsigned bytes);
// The bytes that the first maxChars characters of UTF-8 text take (all `bytes` when it has fewer characters): at
// most maxChars * kMaxUtf8CharBytes.
unsigned Utf8PrefixBytes(const char *text, unsigned bytes, unsigned maxChars);
// Where the last character of UTF-8 text starts: the length without it (0 for empty text).
unsigned Utf8LastCharStart(const char *text, unsigned bytes);
// Appends the UTF-8 sequence of a code point. A value that is no character (a surrogate half, above 0x10FFFF)
// appends nothing and gives false.
bool AppendUtf8(StringDyn &out, uint32_t code);

} // namespace QV
