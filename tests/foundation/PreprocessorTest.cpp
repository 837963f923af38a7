// Tests of the text preprocessor: includes and macros as written, and self-growing macros stopped at the limit.
#include "foundation/Preprocessor.h"
#include "foundation/ProtectedText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using QV::StringDyn;

namespace {

struct IncludeFile {
    const char *name;
    std::string text;
};

// Runs each case in a fresh working folder whose res/ holds the case's include files, since includes are read
// from the resource folder relative to the working folder.
class Preprocessor : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_previous = cwd;
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_preprocess.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        std::filesystem::create_directory(m_folder / "res");
        ASSERT_EQ(chdir(m_folder.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(m_previous.c_str()), 0);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void WriteIncludes(const std::vector<IncludeFile> &files) {
        std::error_code ignored;
        for (auto &entry : std::filesystem::directory_iterator(m_folder / "res"))
            std::filesystem::remove(entry.path(), ignored);
        for (const IncludeFile &f : files) {
            FILE *file = fopen((m_folder / "res" / f.name).c_str(), "wb");
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(fwrite(f.text.data(), 1, f.text.size(), file), f.text.size());
            fclose(file);
        }
    }

    std::string Run(const std::string &text) {
        StringDyn s;
        s.AssignBuffer(text.data(), text.size());
        QV::Preprocess(s);
        return std::string(s.c_str(), s.GetLength());
    }

    std::string m_previous;
    std::filesystem::path m_folder;
};

std::string Protected(const std::string &text, bool damage) {
    StringDyn s;
    s.AssignBuffer(text.data(), text.size());
    QV::EncodeProtectedText(s, true);
    std::string out(s.c_str(), s.GetLength());
    if (damage)
        out[out.size() - 9] = out[out.size() - 9] == '0' ? '1' : '0'; // the checksum's last digit
    return out;
}

} // namespace

TEST_F(Preprocessor, RewritesTextsAsTheirDirectivesSay) {
    struct Case {
        const char *what;
        std::string text;
        std::vector<IncludeFile> files;
        std::string expected;
    } cases[] = {
        {"include keeps what follows the name", "A#include inc.txt\nB", {{"inc.txt", "X"}}, "AX\nB"},
        {"missing include inserts nothing", "A#include none.txt\nB", {}, "A\nB"},
        {"included files include further files",
         "[#include a.txt\n]",
         {{"a.txt", "a(#include b.txt\n)"}, {"b.txt", "b"}},
         "[a(b\n)\n]"},
        {"protected include is decoded", "<#include p.txt\n>", {{"p.txt", Protected("secret", false)}}, "<secret\n>"},
        {"damaged include inserts nothing", "<#include p.txt\n>", {{"p.txt", Protected("secret", true)}}, "<\n>"},
        {"file including itself stops at itself",
         "#include self.txt\n",
         {{"self.txt", "s#include self.txt\n"}},
         "s\n\n"},
        {"two files including each other stop",
         "#include a.txt\n",
         {{"a.txt", "a#include b.txt\n"}, {"b.txt", "b#include a.txt\n"}},
         "ab\n\n\n"},
        {"include at the end of the text", "abc#include", {}, "abc"},

        {"body loses its trailing line break", "#define X hello\n#enddef\nX world", {}, "\nhello world"},
        {"CR LF before #enddef drops both", "#define C one \r\n#enddef.C", {}, ".one "},
        {"two line breaks before #enddef are dropped, a third stays", "#define C one\n\n\n#enddef.C", {}, ".one\n"},
        {"a line break then a blank drops the blank", "#define X x\n\t#enddef[X]", {}, "[x\n]"},
        {"a line break before the last character drops that character", "#define X a\nb#enddef[X]", {}, "[a\n]"},
        {"a lone CR drops one", "#define X ab\r#enddef[X]", {}, "[ab]"},
        {"no line break keeps the body", "#define X a b#enddef[X]", {}, "[a b]"},
        {"a line break before the body still drops its one character", "#define X\na#enddef[X]", {}, "[]"},
        {"character after #enddef is not examined",
         "#define A 1#enddef#define B 2#enddef A B",
         {},
         "#define B 2#enddef 1 B"},
        {"running number counts the uses", "#define N <$#defnr>#enddef N() N() N()", {}, " <0> <1> <2>"},
        {"a use without arguments inserts the body as it is", "#define N <$#defnr$0>#enddef N", {}, " <$#defnr$0>"},
        {"name inside a longer word is replaced", "#define ab X#enddef|cabd", {}, "|cXd"},
        {"single quotes group and vanish", "#define F [$0]#enddef F('a,b')", {}, " [a,b]"},
        {"double quotes group and stay", "#define F [$0]#enddef F(\"a,b\")", {}, " [\"a,b\"]"},
        {"missing argument is removed", "#define F [$0 $1]#enddef F(x)", {}, " [x ]"},
        {"reference right after another stays", "#define F [$0$1]#enddef F(x,y)", {}, " [x$1]"},
        {"references with a blank between", "#define F [$0 $1]#enddef F(x,y)", {}, " [x y]"},
        {"blanks stay in arguments", "#define F [$1]#enddef F(a, b )", {}, " [ b ]"},
        {"macro in a body expands in a later pass", "#define B b#enddef #define A [B]#enddef A", {}, "  [b]"},
        {"missing ) takes the rest of the text", "#define F <$0>#enddef xF(abc", {}, " x<abc>"},
        {"missing #enddef leaves an empty macro", "#define E rest of tExt", {}, "rest of txt"},
        {"empty macro name is dropped", "#define  body#enddef x", {}, " x"},
        {"#define at the end of the text", "abc#define", {}, "abc"},
        {"two-digit references past ten arguments",
         "#define F $0|$10|$11|$19|$20#enddef F(a0,a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11,a12,a13,a14,a15,a16,a17,a18,"
         "a19,a20,a21)",
         {},
         " a0|a10|a11|a19|"},
        {"mutually recursive macros stop", "#define A B#enddef #define B A#enddef A", {}, "  A"},
    };
    for (const Case &c : cases) {
        WriteIncludes(c.files);
        EXPECT_EQ(Run(c.text), c.expected) << c.what;
    }
}

TEST_F(Preprocessor, SelfGrowingMacrosEndWithinTheLimit) {
    const std::string wide(64, 'A');
    const std::string texts[] = {
        "#define A AA#enddef A",                   // doubles each pass: one replacement per byte of the limit
        "#define A " + wide + "#enddef A",         // multiplies each pass
        "#define A xAx#enddef A",                  // grows a little each pass, until the pass limit
        "#define A A$#defnr#enddef A()",           // the running number keeps growing the use
        "#define A A(" + wide + ")$0#enddef A(1)", // each use brings more uses in its argument
    };
    for (const std::string &t : texts) {
        std::string out = Run(t);
        EXPECT_LE(out.size(), QV::kPreprocessMaxLength) << t;
        EXPECT_NE(out.find('A'), std::string::npos) << t;
    }
}

TEST(PreprocessorExpandDefine, CountsUsesAndAdvancesTheRunningNumber) {
    QV::define macro;
    macro.name = "M";
    macro.body = "$#defnr";
    StringDyn text("M()-M(x)-M");
    unsigned running = 5;
    EXPECT_EQ(QV::ExpandDefine(text, macro, running), 3u);
    EXPECT_EQ(running, 8u);
    EXPECT_STREQ(text.c_str(), "5-6-$#defnr");

    QV::define unnamed;
    unnamed.body = "x";
    EXPECT_EQ(QV::ExpandDefine(text, unnamed, running), 0u);
    EXPECT_STREQ(text.c_str(), "5-6-$#defnr");
}

TEST_F(Preprocessor, ManyDirectivesGiveWhatEachOneGives) {
    // Texts of many directives (a hostile file has 160 000 includes or 60 000 definitions without an end): the
    // result is what applying the rules directive by directive gives.
    WriteIncludes({{"inc.txt", "x"}});
    const unsigned includes = 3000;
    std::string text;
    std::string expected;
    for (unsigned i = 0; i < includes; ++i) {
        text += "#include inc.txt\n";
        // Past the include limit a directive only goes.
        expected += i < QV::kPreprocessMaxIncludes ? "x\n" : "\n";
    }
    text += "#include missing.txt |";
    expected += " |";
    EXPECT_EQ(Run(text), expected);

    // Definitions without an end keep empty bodies; only their directives and names go.
    const unsigned defines = 5000;
    text.clear();
    expected.clear();
    for (unsigned i = 0; i < defines; ++i) {
        text += "#define M" + std::to_string(i) + " v\n";
        expected += "v\n";
    }
    EXPECT_EQ(Run(text), expected);
    // With an end at the very end, the first definition takes everything up to it.
    EXPECT_EQ(Run("#define A a\n" + text + "#enddef|A"), "|a\n" + text.substr(0, text.size() - 1));
}

TEST_F(Preprocessor, LongMacroNamesAreFoundWhereverTheyStand) {
    // A name of many equal characters over a text of the same characters: matches are found as a plain search
    // finds them, however long the name.
    const std::string name = std::string(20000, 'a') + "b";
    const std::string filler(200000, 'a');
    const std::string text = "#define " + name + " X#enddef " + filler + name + filler + name;
    EXPECT_EQ(Run(text), " " + filler + "X" + filler + "X");
}
