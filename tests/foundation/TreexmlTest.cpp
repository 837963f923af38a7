// Tests of the XML reader: the events of a table of documents, random texts read at once and byte by byte, limits.
#include "foundation/Treexml.h"
#include "foundation/StringHash.h"
#include "foundation/XmlEscape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Writes every event as a short line: "S name a=1 b=2", "E name", "T text", "D".
class RecordingReader : public QV::SimpleXML {
public:
    // Each event adds one record ending in '|', so a whole document is checked as one string.
    std::string events;

    bool OnStartElement(const QV::StringDyn &name, const QV::StringPairs &attributes) override {
        events += "S ";
        events += name.c_str();
        // Attributes are written in the order the StringPairs holds them, so the table's expected
        // strings also fix that order.
        for (unsigned i = 0; i < attributes.GetCount(); ++i) {
            events += ' ';
            events += attributes.At(i)->name.c_str();
            events += '=';
            events += attributes.At(i)->value.c_str();
        }
        events += '|';
        return true;
    }
    bool OnEndElement(const QV::StringDyn &name) override {
        events += "E ";
        events += name.c_str();
        events += '|';
        return true;
    }
    bool OnText(const QV::StringDyn &text) override {
        events += "T ";
        // The text is copied by its length rather than up to a NUL.
        events.append(text.c_str(), text.GetLength());
        events += '|';
        return true;
    }
    // "D|" appears in a record only when the handler is called. The table shows that an unclosed
    // root never gets it.
    bool OnDocumentEnd() override {
        events += "D|";
        return true;
    }
};

// name labels a failure; events is the expected record in RecordingReader's form.
struct XmlCase {
    const char *name;
    const char *document;
    const char *events;
};

// Every row is traced through the reader. For example, in &#322;, 322 is 256 + 66, so its low
// eight bits give 'B'; &#x41; and &bogus; add nothing, which leaves "ABC". A row with empty events
// stops before the start tag's event is written.
const XmlCase kCases[] = {
    {"leading garbage is ignored", "junk > text<r a='1'/>", "S r a=1|E r|D|"},
    {"entity in a value decodes, in text it stays", "<r v=\"fish &amp; chips\">fish &amp; chips</r>",
     "S r v=fish & chips|T fish &amp; chips|E r|D|"},
    {"all named entities", "<r v='&lt;&gt;&amp;&quot;&apos;'/>", "S r v=<>&\"'|E r|D|"},
    {"numeric entity keeps the low eight bits, code 0 adds nothing", "<r v='&#65;&#322;&#0;&#x41;&bogus;C'/>",
     "S r v=ABC|E r|D|"},
    {"line break in a value becomes a blank", "<r v='a\nb\r\nc\rd\te'/>", "S r v=a b c d e|E r|D|"},
    {"empty root element", "<r/>", "S r|E r|D|"},
    {"nothing after the root end is read", "<r></r><s/>trailing", "S r|E r|D|"},
    {"processing instruction and document type skipped", "<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<r></r>",
     "S r|E r|D|"},
    {"comment inside an element gives no event", "<r><!-- a <b> -- c --></r>", "S r|E r|D|"},
    {"comment before the root", "<!-- head --><r/>", "S r|E r|D|"},
    {"CDATA gives its raw contents", "<r><![CDATA[a<b>&amp;]]></r>", "S r|T a<b>&amp;|E r|D|"},
    {"either quote, the other inside", "<r a='say \"hi\"' b=\"it's\"/>", "S r a=say \"hi\" b=it's|E r|D|"},
    {"whitespace between elements is text", "<r>\n <a/>\r\n</r>", "S r|T \n |S a|E a|T \n|E r|D|"},
    {"nested elements and attributes", "<root><item id=\"1\" name=\"x y\">t</item><item id='2'></item></root>",
     "S root|S item id=1 name=x y|T t|E item|S item id=2|E item|E root|D|"},
    {"self-closing child with attributes", "<r><a b='1' c = \"2\" /></r>", "S r|S a b=1 c=2|E a|E r|D|"},
    {"attributes over several lines", "<r\n  a='1'\r\n\tb='2'\n/>", "S r a=1 b=2|E r|D|"},
    {"unclosed document has no document end", "<r><a>", "S r|S a|"},
    {"ampersand without semicolon swallows the rest", "<r a=\"x&y\"/></r>", ""},
    {"quote that never closes swallows the rest", "<r a=\"xyz/></r>", ""},
    {"stray end tag neither ends nor breaks the document", "</x><r><a/></r>", "E x|S r|S a|E a|E r|D|"},
    {"empty text is no document", "", ""},
};

TEST(Treexml, Parse_ReportsEventsOfDocumentTable) {
    for (const XmlCase &c : kCases) {
        RecordingReader reader;
        // Parse returns true for every row, even an unclosed or empty document. Completeness is
        // shown only by the document end event.
        EXPECT_TRUE(reader.Parse(c.document)) << c.name;
        EXPECT_EQ(reader.events, c.events) << c.name;
    }
}

// The reader hands the machine one character at a time, exactly as Parse does apart from taking runs of collected
// characters in one go; both must report the same events for any text.
class CharByCharReader : public RecordingReader {
public:
    // Line ends are folded before Step, as in Parse. A CR becomes LF and sets m_pendingCR, so an
    // LF directly after it is dropped. CR LF and a lone CR thus each reach the machine as one LF.
    void Feed(const char *text) {
        Parse(""); // starts a document afresh
        // Feeding stops at SimpleXML_Done, because nothing after the root's end is read.
        for (const char *p = text; *p && m_state != QV::SimpleXML_Done; ++p) {
            char c = *p;
            if (c == '\r') {
                m_pendingCR = 1;
                c = '\n';
            } else if (c == '\n' && m_pendingCR) {
                m_pendingCR = 0;
                continue;
            } else {
                m_pendingCR = 0;
            }
            // When Step returns false, reading ends without the document end, as in Parse.
            if (!Step(c))
                return;
        }
        if (m_state == QV::SimpleXML_Done)
            OnDocumentEnd();
    }
};

TEST(Treexml, Parse_RandomTextsGiveTheEventsOfCharacterByCharacterReading) {
    const char *pieces[] = {"<",       ">",        "/",     "=",         "\"",   "'",
                            "&",       ";",        "!",     "-",         "[",    "]",
                            "?",       "E",        " ",     "\t",        "\r",   "\n",
                            "a",       "bc",       "#65",   "<r x='1'>", "</r>", "<a b=\"2\"/>",
                            "<!--",    "-->",      "&amp;", "<![CDATA[", "]]>",  "<!DOCTYPE r>",
                            "<?xml?>", "\r\n",     "<item", " name",     "=\"v", "w\"",
                            "/>",      "text run", "<E-x>", "</E-x>"};
    // A fixed seed makes every run build the same 3000 documents of 0 to 39 pieces.
    std::mt19937 rng(2024);
    for (int round = 0; round < 3000; ++round) {
        std::string doc;
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i)
            doc += pieces[rng() % (sizeof pieces / sizeof *pieces)];
        // Each document is read both with and without keep-blanks, since the flag changes how
        // values are collected.
        for (bool keep : {false, true}) {
            RecordingReader whole;
            CharByCharReader single;
            whole.SetKeepBlanks(keep);
            single.SetKeepBlanks(keep);
            whole.Parse(doc.c_str());
            single.events.clear();
            single.Feed(doc.c_str());
            ASSERT_EQ(whole.events, single.events) << "document: " << doc;
        }
    }
}

TEST(Treexml, Parse_NullTextFails) {
    RecordingReader reader;
    // Null text fails and reports no event.
    EXPECT_FALSE(reader.Parse(nullptr));
    EXPECT_EQ(reader.events, "");
}

TEST(Treexml, Parse_KeepBlanksLeavesLineBreaksInValues) {
    RecordingReader reader;
    reader.SetKeepBlanks(true);
    // CR LF and a lone CR still reach the value as one LF each.
    reader.Parse("<r v='a\nb\r\nc\rd\te'/>");
    // Compared with the table row, LF and tab stay in the value here instead of becoming blanks.
    EXPECT_EQ(reader.events, "S r v=a\nb\nc\nd\te|E r|D|");
}

TEST(Treexml, Parse_SameReaderStartsEachDocumentAfresh) {
    RecordingReader reader;
    for (const XmlCase &c : kCases) {
        // Leave the machine in the middle of a value, an entity and a comment before each document.
        for (const char *broken : {"<r a=\"x&y", "<r a='open", "<r><!-- never ends", "<r>\r"}) {
            // Each broken text leaves the machine in a partial state. "<r>\r" leaves a pending CR,
            // which would swallow a leading LF of the next document if it carried over.
            reader.Parse(broken);
            // The broken text's partial records are cleared, so only the next document's events
            // are compared.
            reader.events.clear();
            reader.Parse(c.document);
            EXPECT_EQ(reader.events, c.events) << c.name << " after " << broken;
        }
    }
}

TEST(Treexml, Reset_FreesStorageAndReaderStillWorks) {
    RecordingReader reader;
    reader.Parse("<r name='a long value that needs storage of its own'/>");
    // Reset must leave the reader able to parse again, with no state of the earlier document left.
    reader.Reset();
    reader.events.clear();
    reader.Parse("<r a='1'/>");
    EXPECT_EQ(reader.events, "S r a=1|E r|D|");
}

TEST(Treexml, Handlers_SeeAttributeLookupByNameIgnoringCase) {
    struct Reader : QV::SimpleXML {
        std::string value;
        bool OnStartElement(const QV::StringDyn &name, const QV::StringPairs &attributes) override {
            // The element is picked by comparing StringHash values. "value" is then looked up by
            // length with case ignored, so the attribute VALUE matches and its entities arrive
            // decoded.
            if (QV::StringHash(name.c_str()) == QV::StringHash("key"))
                value = attributes.GetValueLen("value", 5).c_str();
            return true;
        }
    } reader;
    reader.Parse("<settings><key VALUE=\"a &amp; b &lt;c&gt;\"/></settings>");
    EXPECT_EQ(reader.value, "a & b <c>");
}

TEST(Treexml, Parse_ReadsBackEscapedValuesUnchanged) {
    // What the writers escape, the reader must give back byte for byte, whatever the keep-blanks flag says.
    const char *values[] = {"Tom & Jerry", "<b>\"quoted\" & 'single'</b>", "tab\tline\nreturn\r end", "&amp;", ""};
    for (bool keepBlanks : {false, true}) {
        for (const char *value : values) {
            // The escaped value is written inside double quotes. Then a second element follows so
            // that reading goes on past it.
            QV::StringDyn doc("<settings><username value=\"");
            QV::AppendXmlEscaped(doc, value);
            doc.Append("\"/><sound value='1'/></settings>");
            RecordingReader reader;
            reader.SetKeepBlanks(keepBlanks);
            reader.Parse(doc.c_str());
            // The value must come back byte for byte, with tab, LF and CR intact. The value
            // "&amp;" must not be decoded a second time.
            EXPECT_EQ(reader.events, std::string("S settings|S username value=") + value +
                                         "|E username|S sound value=1|E sound|E settings|D|")
                << doc.c_str();
        }
    }
}

} // namespace

TEST(Treexml, Parse_TellsACompleteDocumentFromOneThatStopsInside) {
    // read: how much of the text the parse read, which stops at the root's end (what follows is never read).
    struct Case {
        const char *text;
        bool complete;
        size_t read;
    } cases[] = {
        {"<a><b x=\"1\"/></a>", true, 17},
        {"<a/>", true, 4},
        {"<a/>\n<b/>", true, 4},
        {"<?xml version=\"1.0\"?><a></a> trailing", true, 28},
        {"", false, 0},
        {"just text", false, 9},
        {"<a><b x=\"1\"/>", false, 13},
        {"<a><b x=\"1", false, 10},
        {"<a><!-- comment", false, 15},
        {"<a></b>", true, 7}, // end tags are not matched by name: any one ends the root
    };
    // One reader serves every case, so each Parse must reset both the completeness and the read
    // length.
    RecordingReader reader;
    for (const Case &c : cases) {
        reader.Parse(c.text);
        EXPECT_EQ(reader.IsDocumentComplete(), c.complete) << c.text;
        EXPECT_EQ(reader.GetReadLength(), c.read) << c.text;
    }
    // A complete document does not carry over to the next, truncated one.
    reader.Parse("<a></a>");
    reader.Parse("<a>");
    EXPECT_FALSE(reader.IsDocumentComplete());
}
