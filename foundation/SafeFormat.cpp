// Printing with a format from data: each conversion checked against the arguments given and cut to the buffer.
#include "foundation/SafeFormat.h"

#include <cstdio>
#include <cstring>

namespace QV {

namespace {

// Longest accepted conversion: '%', flags, three width digits, '.', three precision digits, "ll", the letter.
constexpr size_t MaxConversionText = 24;

void CopyPlain(char *out, size_t size, const char *text) {
    if (size == 0)
        return;
    size_t n = text ? strlen(text) : 0;
    // The text is cut to size - 1 bytes so that there is room for the terminator.
    if (n >= size)
        n = size - 1;
    if (n)
        memcpy(out, text, n);
    out[n] = '\0';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool SafeFormatArgs(char *out, size_t size, const char *format, const SafeFormatArg *args, unsigned count) {
    // Without room for even a terminator, nothing is written.
    if (!out || size == 0)
        return false;
    if (!format) {
        out[0] = '\0';
        return false;
    }
    size_t used = 0;
    unsigned next = 0;
    // Appends n bytes, cut at the end of the buffer.
    auto append = [&](const char *text, size_t n) {
        // The buffer is full when only the terminator's byte is left; later text is dropped but
        // parsing continues.
        if (used + 1 >= size)
            return;
        if (n > size - 1 - used)
            n = size - 1 - used;
        memcpy(out + used, text, n);
        used += n;
    };
    for (const char *p = format; *p;) {
        if (*p != '%') {
            const char *q = p;
            while (*q && *q != '%')
                ++q;
            append(p, size_t(q - p));
            p = q;
            continue;
        }
        // "%%" prints one percent sign and uses no argument.
        if (p[1] == '%') {
            append("%", 1);
            p += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion, with numbers of at most three digits and no '*'.
        char piecefmt[MaxConversionText + 8];
        size_t n = 0;
        const char *q = p + 1;
        piecefmt[n++] = '%';
        // At most seven flag characters are kept, so piecefmt cannot overflow before the digits.
        while (*q && strchr("-+ #0", *q) && n < 8)
            piecefmt[n++] = *q++;
        for (int digits = 0; IsDigit(*q); ++digits) {
            // A fourth width digit makes the conversion unacceptable, so the whole format is
            // copied as plain text.
            if (digits == 3) {
                CopyPlain(out, size, format);
                return false;
            }
            piecefmt[n++] = *q++;
        }
        if (*q == '.') {
            piecefmt[n++] = *q++;
            for (int digits = 0; IsDigit(*q); ++digits) {
                if (digits == 3) {
                    CopyPlain(out, size, format);
                    return false;
                }
                piecefmt[n++] = *q++;
            }
        }
        // The length the text asks for is replaced by the one of the argument given.
        while (*q == 'h' || *q == 'l')
            ++q;
        const char conversion = *q;
        // An unknown letter, a '%' at the end of the format or a missing argument each give the
        // plain-text fallback.
        if (!conversion || !strchr("diuxXocfFeEgGs", conversion) || next >= count) {
            CopyPlain(out, size, format);
            return false;
        }
        const SafeFormatArg &arg = args[next++];
        char piece[512];
        int written = -1;
        if (strchr("diuxXoc", conversion)) {
            // Integer conversions accept only integer arguments; a float or a string here gives
            // the fallback.
            if (arg.kind != SafeFormatArg::Signed && arg.kind != SafeFormatArg::Unsigned) {
                CopyPlain(out, size, format);
                return false;
            }
            if (conversion == 'c') {
                piecefmt[n++] = 'c';
                piecefmt[n] = '\0';
                written =
                    snprintf(piece, sizeof(piece), piecefmt, int(arg.kind == SafeFormatArg::Signed ? arg.i : arg.u));
            } else {
                // "ll" is inserted so that the printf call receives exactly the 64-bit value
                // passed.
                piecefmt[n++] = 'l';
                piecefmt[n++] = 'l';
                piecefmt[n++] = conversion;
                piecefmt[n] = '\0';
                // For d and i an unsigned argument is converted to long long. The other integer
                // conversions take a signed argument as its unsigned bit pattern, so -1 under %x
                // prints ffffffffffffffff.
                if (conversion == 'd' || conversion == 'i')
                    written = snprintf(piece, sizeof(piece), piecefmt,
                                       arg.kind == SafeFormatArg::Signed ? arg.i : (long long)arg.u);
                else
                    written = snprintf(piece, sizeof(piece), piecefmt,
                                       arg.kind == SafeFormatArg::Unsigned ? arg.u : (unsigned long long)arg.i);
            }
        } else if (conversion == 's') {
            if (arg.kind != SafeFormatArg::Text) {
                CopyPlain(out, size, format);
                return false;
            }
            piecefmt[n++] = 's';
            piecefmt[n] = '\0';
            // A null string prints as empty.
            written = snprintf(piece, sizeof(piece), piecefmt, arg.s ? arg.s : "");
        } else {
            double value;
            // Float conversions also accept integer arguments, converted to double.
            if (arg.kind == SafeFormatArg::Float)
                value = arg.d;
            else if (arg.kind == SafeFormatArg::Signed)
                value = double(arg.i);
            else if (arg.kind == SafeFormatArg::Unsigned)
                value = double(arg.u);
            else {
                CopyPlain(out, size, format);
                return false;
            }
            piecefmt[n++] = conversion;
            piecefmt[n] = '\0';
            written = snprintf(piece, sizeof(piece), piecefmt, value);
        }
        // snprintf returns the untruncated length, so the piece is capped at 511 bytes, the part
        // actually in the buffer.
        if (written > 0)
            append(piece, size_t(written) < sizeof(piece) ? size_t(written) : sizeof(piece) - 1);
        // The next scan resumes after the conversion letter.
        p = q + 1;
    }
    // used is at most size - 1, so the terminator always fits.
    out[used] = '\0';
    return true;
}

} // namespace QV
