// The text preprocessor that layout files and particle effect files pass through before they are parsed as XML:
// "#include" pastes in files of the resource folder, "#define" ... "#enddef" defines macros, and every use of a
// macro is replaced by its body (with "$0".."$9" arguments and the running number "$#defnr") until nothing changes.
// It knows nothing of XML: a macro name is replaced wherever its characters occur.
#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

namespace QV {

// One macro: its name and its body. Owned by the macro table of one preprocessing run.
struct define {
    StringDyn name;
    StringDyn body;
};

// Limits that keep a file which includes itself, or macros that contain their own names, from running forever:
// past them the run stops and the text keeps what it has reached.
constexpr unsigned kPreprocessMaxIncludeDepth = 16;           // nested includes
constexpr unsigned kPreprocessMaxIncludes = 1024;             // includes in one run
constexpr unsigned kPreprocessMaxLength = 1u << 22;           // bytes of text (4 MB)
constexpr unsigned kPreprocessMaxPasses = 64;                 // expansion passes
constexpr unsigned kPreprocessMaxArguments = 20;              // arguments of one use; further ones are dropped
constexpr unsigned long long kPreprocessMaxWork = 1ull << 28; // bytes scanned and inserted by the expansions of one run

// Rewrites the text in place: includes, then definitions, then expansion passes until a pass replaces nothing.
void Preprocess(StringDyn &text);

// Replaces every use of the macro in the text, from the start, continuing after each inserted text. The running
// number is what "$#defnr" prints; it goes up by one per use. Returns the number of replacements.
unsigned ExpandDefine(StringDyn &text, const define &macro, unsigned &runningNumber);

} // namespace QV
