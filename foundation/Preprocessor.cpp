// The text preprocessor: "#include" of resource files and "#define" macros with arguments, within size limits.
#include "foundation/Preprocessor.h"

#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/ProtectedText.h"
#include "foundation/Util.h"

#include <cstring>

namespace QV {

namespace {

constexpr char kInclude[] = "#include";
constexpr unsigned kIncludeLength = 8;
constexpr char kDefine[] = "#define";
constexpr unsigned kDefineLength = 7;
constexpr char kEnddef[] = "#enddef";
constexpr unsigned kEnddefLength = 7;
constexpr char kDefnr[] = "$#defnr";
constexpr unsigned kDefnrLength = 7;

constexpr unsigned kNotFound = 0xFFFFFFFFu;

inline bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}
// Directive names end at a blank, a CR or an LF.
inline bool EndsName(char c) {
    return IsBlank(c) || IsLineBreak(c);
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The first occurrence of needle in text[from, length), or kNotFound. Works on explicit lengths so that a NUL in a
// file cannot hide what follows it. memmem's search is linear in the text and the needle together, so a long
// needle made of one repeated character costs no more than a short one.
unsigned Find(const char *text, unsigned length, unsigned from, const char *needle, unsigned needleLength) {
    if (needleLength == 0 || from >= length || length - from < needleLength)
        return kNotFound;
    const void *hit = memmem(text + from, length - from, needle, needleLength);
    return hit ? unsigned(static_cast<const char *>(hit) - text) : kNotFound;
}

// Appends with geometric growth: strings grow in small fixed steps, which would make building a long text by
// many appends quadratic.
void AppendGrowing(StringDyn &s, const char *bytes, unsigned n) {
    uint64_t need = uint64_t(s.GetLength()) + n;
    if (need + 1 > s.GetCapacity()) {
        uint64_t room = uint64_t(s.GetCapacity()) * 2;
        if (room < need)
            room = need;
        if (room > kPreprocessMaxLength && need <= kPreprocessMaxLength)
            room = kPreprocessMaxLength;
        s.Reserve(unsigned(room));
    }
    s.AppendBuffer(bytes, n);
}

// The end of a directive's name that starts at `start` (clamped to the text).
unsigned NameEnd(const char *text, unsigned length, unsigned start) {
    unsigned i = start;
    while (i < length && !EndsName(text[i]))
        ++i;
    return i;
}

// Reads an include file from the resource folder and decodes it. A missing, unreadable or damaged file gives
// nothing, never half-decoded bytes.
void ReadIncludeFile(const StringDyn &name, StringDyn &content) {
    content.Clear();
    if (name.GetLength() == 0)
        return;
    StringDyn path(PathBuilder::Instance().GetPath(name.c_str(), PathKind_Res));
    if (!ReadTextFileCapped(path.c_str(), content, kMaxDataFileBytes) || !DecodeProtectedText(content))
        content.Clear();
}

struct IncludeFrame {
    StringDyn name;
    unsigned end; // one past the inserted text, in the current text
};

// The text while includes are pasted in, as a gap buffer: the finished part (before the scan position) at the
// front of the storage and the part still to be scanned at its back. Pasting a file at the scan position or
// dropping a directive then moves only the bytes concerned, not the whole text.
class IncludeText {
public:
    IncludeText() = default;
    IncludeText(const IncludeText &) = delete;
    IncludeText &operator=(const IncludeText &) = delete;
    ~IncludeText() { delete[] m_data; }

    void Assign(const char *bytes, unsigned n) {
        m_capacity = n;
        m_data = new char[m_capacity != 0 ? m_capacity : 1];
        memcpy(m_data, bytes, n);
        m_done = 0;
        m_rest = 0;
    }
    const char *Rest() const { return m_data + m_rest; }
    unsigned RestLength() const { return m_capacity - m_rest; }
    unsigned Done() const { return m_done; }
    unsigned Length() const { return m_done + RestLength(); }
    // The first n bytes still to scan become finished.
    void Keep(unsigned n) {
        if (m_done != m_rest)
            memmove(m_data + m_done, m_data + m_rest, n);
        m_done += n;
        m_rest += n;
    }
    // The first n bytes still to scan go.
    void Drop(unsigned n) { m_rest += n; }
    // Puts bytes in front of the part still to scan.
    void Paste(const char *bytes, unsigned n) {
        if (n == 0)
            return;
        if (m_rest - m_done < n)
            Grow(n);
        m_rest -= n;
        memcpy(m_data + m_rest, bytes, n);
    }
    void MoveTo(StringDyn &text) const {
        text.Clear();
        text.Reserve(Length() + 1);
        text.AppendBuffer(m_data, m_done);
        text.AppendBuffer(Rest(), RestLength());
    }

private:
    void Grow(unsigned n) {
        const unsigned restLength = RestLength();
        uint64_t capacity = uint64_t(m_capacity) * 2;
        if (capacity < uint64_t(m_done) + restLength + n)
            capacity = uint64_t(m_done) + restLength + n;
        char *grown = new char[size_t(capacity)];
        memcpy(grown, m_data, m_done);
        memcpy(grown + capacity - restLength, Rest(), restLength);
        delete[] m_data;
        m_data = grown;
        m_capacity = unsigned(capacity);
        m_rest = m_capacity - restLength;
    }

    char *m_data = nullptr;
    unsigned m_capacity = 0;
    unsigned m_done = 0; // finished bytes: [0, m_done)
    unsigned m_rest = 0; // bytes still to scan: [m_rest, m_capacity)
};

void ExpandIncludes(StringDyn &text) {
    if (Find(text.c_str(), text.GetLength(), 0, kInclude, kIncludeLength) == kNotFound)
        return;
    // The files whose inserted text the scan is inside, innermost last: one of them including itself again,
    // directly or through others, inserts nothing. Their ends are positions in the whole text.
    IncludeFrame frames[kPreprocessMaxIncludeDepth];
    unsigned depth = 0;
    unsigned includes = 0;
    StringDyn name;
    StringDyn content;
    IncludeText t;
    t.Assign(text.c_str(), text.GetLength());
    for (;;) {
        const unsigned offset = Find(t.Rest(), t.RestLength(), 0, kInclude, kIncludeLength);
        if (offset == kNotFound)
            break;
        const unsigned at = t.Done() + offset;
        while (depth > 0 && frames[depth - 1].end <= at)
            --depth;
        t.Keep(offset);
        const unsigned length = t.Length();
        const char *rest = t.Rest();
        const unsigned restLength = t.RestLength();
        unsigned nameStart = kIncludeLength + 1; // one separator character
        if (nameStart > restLength)
            nameStart = restLength;
        const unsigned nameLength = NameEnd(rest, restLength, nameStart);
        name.AssignBuffer(rest + nameStart, nameLength - nameStart);
        const unsigned nameEnd = at + nameLength;

        bool recursive = false;
        for (unsigned i = 0; i < depth && !recursive; ++i)
            recursive = frames[i].name.Equals(name);
        content.Clear();
        if (!recursive && depth < kPreprocessMaxIncludeDepth && includes < kPreprocessMaxIncludes) {
            ++includes;
            ReadIncludeFile(name, content);
            if (uint64_t(length) - (nameEnd - at) + content.GetLength() > kPreprocessMaxLength)
                content.Clear();
        }

        // The directive from its '#' to the end of its name gives way to the file's text.
        t.Drop(nameLength);
        t.Paste(content.c_str(), content.GetLength());

        unsigned removed = nameEnd - at;
        for (unsigned i = 0; i < depth; ++i) {
            unsigned end = frames[i].end > nameEnd ? frames[i].end - removed : at;
            frames[i].end = end + content.GetLength();
        }
        if (content.GetLength() != 0) {
            frames[depth].name.AssignString(name);
            frames[depth].end = at + content.GetLength();
            ++depth;
        }
        // Scanning goes on at the start of the inserted text, so included files may include further files.
    }
    t.MoveTo(text);
}

// Cuts the definitions out of the text (copying it onto itself) and collects them in order.
void CollectDefines(StringDyn &text, Array<define *, DeletePolicy_Delete> &defines) {
    unsigned length = text.GetLength();
    if (length == 0)
        return;
    char *s = text.GetBuffer();
    unsigned r = 0;
    unsigned w = 0;
    bool enddefSearched = false;
    unsigned nextEnddef = kNotFound; // what the last search for "#enddef" found
    while (r < length) {
        if (length - r < kDefineLength || memcmp(s + r, kDefine, kDefineLength) != 0) {
            s[w++] = s[r++];
            continue;
        }
        unsigned nameStart = r + kDefineLength + 1;
        if (nameStart > length)
            nameStart = length;
        unsigned nameEnd = NameEnd(s, length, nameStart);
        unsigned bodyStart = nameEnd;
        while (bodyStart < length && EndsName(s[bodyStart]))
            ++bodyStart;

        // A macro without a name would match at every position: its directive is removed but it is not kept.
        define *macro = nullptr;
        if (nameEnd > nameStart) {
            macro = new define;
            macro->name.AssignBuffer(s + nameStart, nameEnd - nameStart);
        }
        // The text from the read position on is still the original (the copy only writes behind it), so the last
        // search result stays good for every later definition up to the "#enddef" it found: many definitions
        // without an end do not search the rest of the text again each.
        if (!enddefSearched || (nextEnddef != kNotFound && nextEnddef < bodyStart)) {
            nextEnddef = Find(s, length, bodyStart, kEnddef, kEnddefLength);
            enddefSearched = true;
        }
        const unsigned enddef = nextEnddef;
        if (enddef == kNotFound) {
            // No end: the macro keeps an empty body and only the directive and its name go.
            r = bodyStart;
        } else {
            // The body's last line break goes: the two characters before "#enddef" are both dropped when both
            // are CR or LF, one character when only one of them is (so "x\n\t#enddef" keeps "x\n"). Never more
            // than the body holds.
            unsigned drop = 0;
            if (enddef >= 1 && IsLineBreak(s[enddef - 1]))
                ++drop;
            if (enddef >= 2 && IsLineBreak(s[enddef - 2]))
                ++drop;
            unsigned bodyEnd = enddef - drop < bodyStart ? bodyStart : enddef - drop;
            if (macro)
                macro->body.AssignBuffer(s + bodyStart, bodyEnd - bodyStart);
            r = enddef + kEnddefLength;
            // The character right after "#enddef" is copied unexamined.
            if (r < length)
                s[w++] = s[r++];
        }
        if (macro && defines.Add(macro) == 0)
            delete macro;
    }
    text.SetLength(w);
}

struct ArgumentSpan {
    unsigned start;
    unsigned end;
};

// Reads the arguments of a use whose '(' is at `open`. Returns the end of the use (one past its ')', or the end
// of the text when the ')' is missing) and the number of arguments; at most kPreprocessMaxArguments are kept.
unsigned SplitArguments(const char *s, unsigned length, unsigned open, ArgumentSpan *args, unsigned *count) {
    *count = 0;
    bool inQuotes = false;
    unsigned argStart = open + 1;
    unsigned useEnd = length;
    bool closed = false;
    auto addArgument = [&](unsigned start, unsigned end) {
        // An argument in single quotes loses them; any other keeps its quotes and blanks.
        if (start < end && s[start] == '\'') {
            ++start;
            end = end - 1 >= start ? end - 1 : start;
        }
        if (*count < kPreprocessMaxArguments)
            args[*count] = ArgumentSpan{start, end};
        ++*count;
    };
    unsigned i = argStart;
    for (; i < length; ++i) {
        char c = s[i];
        if ((c == '"' || c == '\'') && s[i - 1] != '\\') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && (c == ',' || c == ')')) {
            addArgument(argStart, i);
            argStart = i + 1;
            if (c == ')') {
                closed = true;
                useEnd = i + 1;
                break;
            }
        }
    }
    if (!closed)
        addArgument(argStart < length ? argStart : length, length);
    return useEnd;
}

// Builds the body of one use into `out`: argument references and the running number replaced left to right.
// The character after each replaced reference is copied unexamined. False when the result would pass the limit.
bool SubstituteBody(const StringDyn &body, const char *s, const ArgumentSpan *args, unsigned count,
                    unsigned runningNumber, StringDyn &out) {
    out.Clear();
    const char *b = body.c_str();
    unsigned length = body.GetLength();
    unsigned i = 0;
    char number[16];
    while (i < length) {
        const char *inserted = nullptr;
        unsigned insertedLength = 0;
        unsigned referenceLength = 0;
        if (b[i] == '$' && i + 1 < length && IsDigit(b[i + 1])) {
            unsigned n = unsigned(b[i + 1] - '0');
            referenceLength = 2;
            if (count > 10 && i + 2 < length && IsDigit(b[i + 2])) {
                n = n * 10 + unsigned(b[i + 2] - '0');
                referenceLength = 3;
            }
            if (n < count && n < kPreprocessMaxArguments) {
                inserted = s + args[n].start;
                insertedLength = args[n].end - args[n].start;
            }
        } else if (length - i >= kDefnrLength && memcmp(b + i, kDefnr, kDefnrLength) == 0) {
            insertedLength = unsigned(snprintf(number, sizeof number, "%u", runningNumber));
            inserted = number;
            referenceLength = kDefnrLength;
        }
        if (referenceLength == 0) {
            // Plain text up to the next '$' goes over in one piece.
            const void *dollar = memchr(b + i + 1, '$', length - i - 1);
            unsigned next = dollar ? unsigned(static_cast<const char *>(dollar) - b) : length;
            AppendGrowing(out, b + i, next - i);
            i = next;
            continue;
        }
        if (uint64_t(out.GetLength()) + insertedLength + (length - i) > kPreprocessMaxLength)
            return false;
        AppendGrowing(out, inserted, insertedLength);
        i += referenceLength;
        if (i < length) {
            AppendGrowing(out, b + i, 1);
            ++i;
        }
    }
    return true;
}

// ExpandDefine with the run's limits. Sets *stop when a limit was reached; the text then keeps the uses
// replaced so far.
unsigned ExpandDefineBounded(StringDyn &text, const define &macro, unsigned &runningNumber, bool *stop,
                             unsigned long long *work) {
    const char *name = macro.name.c_str();
    unsigned nameLength = macro.name.GetLength();
    if (nameLength == 0)
        return 0;
    const char *s = text.c_str();
    unsigned length = text.GetLength();
    // Each search costs the text it passes and the name it looks for.
    *work += uint64_t(length) + nameLength;
    if (*work > kPreprocessMaxWork) {
        *stop = true;
        return 0;
    }
    unsigned at = Find(s, length, 0, name, nameLength);
    if (at == kNotFound)
        return 0;

    StringDyn out;
    StringDyn use;
    ArgumentSpan args[kPreprocessMaxArguments];
    unsigned pos = 0;
    unsigned count = 0;
    for (; at != kNotFound; at = Find(s, length, pos, name, nameLength)) {
        unsigned useEnd = at + nameLength;
        const StringDyn *replacement = &macro.body;
        if (useEnd < length && s[useEnd] == '(') {
            unsigned argCount = 0;
            useEnd = SplitArguments(s, length, useEnd, args, &argCount);
            if (!SubstituteBody(macro.body, s, args, argCount, runningNumber, use)) {
                *stop = true;
                break;
            }
            replacement = &use;
        }
        *work += uint64_t(replacement->GetLength()) + nameLength;
        if (*work > kPreprocessMaxWork ||
            uint64_t(out.GetLength()) + (at - pos) + replacement->GetLength() + (length - useEnd) >
                kPreprocessMaxLength) {
            *stop = true;
            break;
        }
        AppendGrowing(out, s + pos, at - pos);
        AppendGrowing(out, replacement->c_str(), replacement->GetLength());
        pos = useEnd;
        ++count;
        ++runningNumber;
    }
    if (count != 0) {
        AppendGrowing(out, s + pos, length - pos);
        text.AssignString(out);
    }
    return count;
}

} // namespace

unsigned ExpandDefine(StringDyn &text, const define &macro, unsigned &runningNumber) {
    bool stop = false;
    unsigned long long work = 0;
    return ExpandDefineBounded(text, macro, runningNumber, &stop, &work);
}

void Preprocess(StringDyn &text) {
    ExpandIncludes(text);
    Array<define *, DeletePolicy_Delete> defines;
    CollectDefines(text, defines);
    if (defines.GetCount() == 0)
        return;
    bool stop = false;
    unsigned long long work = 0;
    for (unsigned pass = 0; pass < kPreprocessMaxPasses && !stop; ++pass) {
        unsigned replaced = 0;
        for (unsigned i = 0; i < defines.GetCount() && !stop; ++i) {
            unsigned runningNumber = 0;
            replaced += ExpandDefineBounded(text, *defines.At(i), runningNumber, &stop, &work);
        }
        if (replaced == 0)
            break;
    }
}

} // namespace QV
