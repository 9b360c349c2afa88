#include "base/TextCodec.h"
#include "caml/RtfWriter.h"
#include "caml/SyntaxColourer.h"
#include "panes/CInput.h"
#include "panes/EditorControl.h"
#include "panes/InputColourer.h"
#include "panes/PaneHost.h"
#include "panes/core/UndoHistory.h"
#include "tests/gui/ControlKinds.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace ombrexa;

namespace {

constexpr Colour keywordColour = 0x0000FF;
constexpr Colour stringColour = 0x800000;
constexpr Colour commentColour = 0x008000;
constexpr Colour numberColour = 0x808000;
constexpr Colour phraseBackground = 0x00C0FFC0;
constexpr Colour tailBackground = 0x00FFE0C0;
constexpr Colour matchedBackground = 0x00FFFF;

class ColourHost : public PaneHost {
  public:
    int tabSize() const override { return 4; }
    bool syntaxColouring() const override { return true; }
    QFont inputFont() const override { return QFont("Monospace", 10); }
    QFont outputFont() const override { return QFont("Monospace", 10); }
    std::vector<Colour> inputColourSlots() const override {
        return {0x000000, 0x008000, 0x800000,         0x808000,       keywordColour,
                0x800080, 0x008080, phraseBackground, tailBackground, matchedBackground};
    }
    std::vector<Colour> outputColourSlots() const override { return {0, 0x80, 0xFF}; }
    Colour selectionBackground() const override { return 0xB47D64; }
    bool darkMode() const override { return false; }
    void paneFocused(CRichEdit*) override {}
    void undoLabelsChanged() override {}
    void sendFromKeypad() override {}
};

class InputColouring : public ::testing::TestWithParam<ControlKind> {
  protected:
    void SetUp() override {
        std::unique_ptr<EditorControl> control = GetParam().make(nullptr);
        if (!control) GTEST_SKIP() << "no Scintilla plugin in this build";
        pane = std::make_unique<CInput>(&host, std::move(control));
        pane->widget()->resize(600, 400);
        pane->widget()->show();
        pane->undoHistory.resumeRecording();
    }

    std::u16string P(const std::u16string& text) const {
        if (pane->usesBytes()) return widenBytes(encodeText(text, TextEncoding::Utf8));
        std::u16string converted = text;
        for (auto& unit : converted)
            if (unit == u'\n') unit = u'\r';
        return converted;
    }
    std::u16string P(const char* utf8) const { return P(QString::fromUtf8(utf8).toStdU16String()); }

    // One document tick's colouring work.
    void tick() {
        pane->detectChange();
        pane->refreshColouring();
    }
    void typeText(const char* text) {
        for (const char* c = text; *c; ++c) {
            QTest::keyClick(pane->widget(), *c);
            tick();
        }
    }

    // What the view shows after a tick: each character in the colour of its
    // token's slot, the phrase background under the current phrase and none
    // elsewhere (line ends, which show no background, and a flash aside).
    void expectShownColours(const std::string& label) {
        const SyntaxColourer& ranges = pane->syntaxColourer().ranges();
        const Pos length = pane->textLength();
        const Pos first = pane->editorControl().firstVisiblePos();
        const Pos last = std::min(pane->editorControl().lastVisiblePos(), length);
        const std::u16string text = pane->getText();
        const auto flash = pane->syntaxColourer().flashShown();
        for (Pos p = first; p < last; ++p) {
            const ColourRange range = *ranges.rangeAt(p);
            ASSERT_EQ(pane->editorControl().textColourAt(p),
                      pane->colourTable[std::size_t(range.slot)])
                << label << " at " << p;
            if (text[p] == u'\r' || text[p] == u'\n') continue;
            if (flash && flash->first <= p && p < flash->second) continue;
            const bool inPhrase = pane->phraseStart <= p && p < pane->phraseEnd;
            ASSERT_EQ(pane->editorControl().backColourAt(p),
                      inPhrase ? std::optional<Colour>(pane->phraseColour()) : std::nullopt)
                << label << " at " << p;
        }
    }

    ColourHost host;
    std::unique_ptr<CInput> pane;
};

std::vector<ColourRange> freshRanges(const std::u16string& paneText, bool bytes) {
    ByteColourerText text(lexerText(paneText, bytes));
    SyntaxColourer colourer(text);
    if (text.textLength() > 0) colourer.update(0, 0, text.textLength(), false);
    return colourer.ranges();
}

} // namespace

// Edits by the program and keys typed by the user, with ticks between them now
// and then: the colourer ends with the ranges a fresh one finds on the text,
// and after each tick the view shows the colours of the ranges.
TEST_P(InputColouring, RandomEditsEndAsAFreshColouringWould) {
    const std::vector<const char*> fragments = {
        "let ",  "x",    " = ", "\"", "(*", "*)",  "(",     ")",   "'", "'a'", "\\",
        "\\\"",  "`",    " ",   "\n", ";;", "in ", "begin", "end", "é", "€",   "if a then b else c",
        "'\\n'", "0x1F",
    };
    std::mt19937 random(11);
    for (int step = 0; step < 400; ++step) {
        const Pos length = pane->textLength();
        const Pos at = length ? random() % (length + 1) : 0;
        const unsigned what = random() % 10;
        if (what < 2) {
            pane->setSelection(at, at);
            QTest::keyClick(pane->widget(), "ab\"(*) "[random() % 7]);
        } else if (what < 4 && length > 0) {
            // Whole characters only: a cut UTF-8 sequence is not text.
            const std::u16string text = pane->getText();
            Pos end = std::min<Pos>(length, at + random() % 5);
            Pos from = at;
            if (pane->usesBytes()) {
                while (from > 0 && (text[from] & 0xC0) == 0x80 && text[from] >= 0xFF80)
                    --from;
                while (end < length && (text[end] & 0xC0) == 0x80 && text[end] >= 0xFF80)
                    ++end;
            }
            pane->replaceRange(from, end - from, u"", 0);
        } else {
            const std::u16string text = pane->getText();
            Pos from = at;
            if (pane->usesBytes())
                while (from > 0 && from < length && (text[from] & 0xC0) == 0x80 &&
                       text[from] >= 0xFF80)
                    --from;
            pane->replaceRange(from, 0, P(fragments[random() % fragments.size()]), 0);
        }
        if (random() % 3 == 0) {
            tick();
            expectShownColours("step " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
    }
    tick();
    const std::vector<ColourRange> got = pane->syntaxColourer().ranges().ranges();
    const std::vector<ColourRange> want = freshRanges(pane->getText(), pane->usesBytes());
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].start, want[i].start) << i;
        ASSERT_EQ(got[i].end, want[i].end) << i;
        ASSERT_EQ(got[i].kind, want[i].kind) << i;
        ASSERT_EQ(got[i].inString, want[i].inString) << i;
        ASSERT_EQ(got[i].commentDepth, want[i].commentDepth) << i;
        ASSERT_EQ(got[i].slot, want[i].slot) << i;
    }
}

TEST_P(InputColouring, TypedTokensShowTheirColours) {
    typeText("let s = \"a b\" (* c *) 12");
    const struct {
        Pos at;
        Colour colour;
    } expected[] = {{0, keywordColour},  {2, keywordColour}, {4, 0x000000},
                    {9, stringColour},   {12, stringColour}, {14, commentColour},
                    {19, commentColour}, {22, numberColour}};
    for (const auto& e : expected)
        EXPECT_EQ(pane->editorControl().textColourAt(e.at), e.colour) << "at " << e.at;
    // The phrase background stays under the colours.
    EXPECT_EQ(pane->editorControl().backColourAt(0), tailBackground);

    // A quote typed at the start turns everything after it into string text.
    pane->setSelection(0, 0);
    typeText("\"");
    EXPECT_EQ(pane->editorControl().textColourAt(1), stringColour);
    EXPECT_EQ(pane->editorControl().textColourAt(23), stringColour);
}

// A key typed at the start of a run of blanks: comparing the texts places
// the change at the end of the run, out of reach of the re-lexing, while the
// control put the new character, in its default colour, where it was typed.
TEST_P(InputColouring, ABlankTypedBeforeOthersTakesTheirColour) {
    const struct {
        const char* text;
        Pos caret;
        Colour colour;
    } cases[] = {
        {"(* a      b *)", 4, commentColour},
        {"let s = \"a      b\"", 10, stringColour},
    };
    for (const auto& c : cases) {
        pane->replaceRange(0, pane->textLength(), P(c.text), 0);
        tick();
        pane->setSelection(c.caret, c.caret);
        typeText(" ");
        for (Pos p = c.caret; p < c.caret + 7; ++p)
            EXPECT_EQ(pane->editorControl().textColourAt(p), c.colour) << c.text << " at " << p;
    }
}

// The opener of a typed closer shows the matched background for a moment,
// while typing goes on; then its phrase background comes back.
TEST_P(InputColouring, FlashesTheOpenerWithoutHoldingTheKeyboard) {
    pane->syntaxColourer().flashMilliseconds = 150;
    typeText("x;; (a + b");
    EXPECT_FALSE(pane->syntaxColourer().flashShown());
    typeText(")");
    ASSERT_TRUE(pane->syntaxColourer().flashShown());
    EXPECT_EQ(*pane->syntaxColourer().flashShown(), (std::pair<Pos, Pos>{4, 5}));
    EXPECT_EQ(pane->editorControl().backColourAt(4), matchedBackground);
    // Typing during the flash is handled at once, and the flash stays.
    typeText(" c");
    EXPECT_EQ(pane->getText(), P("x;; (a + b) c"));
    EXPECT_EQ(pane->editorControl().backColourAt(4), matchedBackground);
    QTest::qWait(400);
    EXPECT_FALSE(pane->syntaxColourer().flashShown());
    EXPECT_EQ(pane->editorControl().backColourAt(4), tailBackground);
    EXPECT_FALSE(pane->editorControl().backColourAt(0)) << "the first phrase has none";

    // A closer that arrives by paste flashes nothing.
    QApplication::clipboard()->setText(QStringLiteral(")"));
    pane->setSelection(0, 0);
    typeText("(");
    pane->setSelection(2, 2);
    pane->pasteClipboard();
    tick();
    EXPECT_FALSE(pane->syntaxColourer().flashShown());
}

TEST_P(InputColouring, ColouringOffPaintsEveryTokenInThePlainColour) {
    typeText("let x = 1");
    pane->useMonochrome();
    pane->syntaxColourer().invalidateAll();
    pane->syntaxColourer().requestRecolour();
    pane->refreshColouring();
    EXPECT_EQ(pane->editorControl().textColourAt(0), 0x000000u);
    EXPECT_EQ(pane->editorControl().textColourAt(8), 0x000000u);
    pane->loadColours();
    pane->syntaxColourer().invalidateAll();
    pane->syntaxColourer().requestRecolour();
    pane->refreshColouring();
    EXPECT_EQ(pane->editorControl().textColourAt(0), keywordColour);
    EXPECT_EQ(pane->editorControl().textColourAt(8), numberColour);
}

TEST_P(InputColouring, ExportsItsTextAsRtf) {
    QTemporaryDir folder;
    pane->replaceRange(0, 0, P("let s = \"é€\""), 0);
    tick();
    const QString target = folder.filePath(QStringLiteral("out.rtf"));
    ASSERT_TRUE(pane->exportRtf(target));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string want = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1036{\\fonttbl{\\f0\\fnil"
                             "\\fcharset0Monospace;}}{\\colortbl ;\\red0\\green0\\blue0"
                             ";\\red0\\green128\\blue0;\\red0\\green0\\blue128;\\red0\\green128"
                             "\\blue128;\\red255\\green0\\blue0;\\red128\\green0\\blue128"
                             ";\\red128\\green128\\blue0;}\\viewkind4\\uc1\\pard\n"
                             "\\cf5\\f0\\fs20 \\cf5 let\\cf1  s \\cf7 =\\cf1  \\cf3 \"\xE9"
                             "\\uc1\\u8364*\"\\cf0\\par\n}";
    EXPECT_EQ(file.readAll().toStdString(), want);

    // A target that cannot be written: refused, and nothing left behind.
    EXPECT_FALSE(pane->exportRtf(folder.filePath(QStringLiteral("missing/out.rtf"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("missing"))));
}

// A text of several stretches is written whole, as a fresh colouring of the
// same source writes it, though a stretch may end inside a character (the
// padding puts the unit 65536 of the Scintilla pane inside a "€").
TEST_P(InputColouring, ExportsALongTextWholeWithItsCharactersUnbroken) {
    const auto sourceWithPadding = [](std::size_t padding) {
        std::u16string source = u"(*" + std::u16string(padding, u' ') + u"*)\n";
        while (source.size() < 200000)
            source += u"let s = \"é€\";; (* x *) 12\n";
        return source;
    };
    std::size_t padding = 0;
    if (pane->usesBytes())
        while (padding < 40 && (P(sourceWithPadding(padding))[65536] < 0xFF80 ||
                                P(sourceWithPadding(padding))[65536] > 0xFFBF))
            ++padding;
    const std::u16string source = sourceWithPadding(padding);
    pane->replaceRange(0, 0, P(source), 0);
    tick();
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("long.rtf"));
    ASSERT_TRUE(pane->exportRtf(target));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    RtfStyle style;
    style.fontName = host.inputFont().family().toStdU16String();
    style.halfPoints = rtfHalfPoints(host.inputFont().pointSizeF());
    style.colourTable = pane->colourTable;
    style.colourCount = pane->colourCount;
    const std::string want = rtfOfSource(source, style);
    const std::string got = file.readAll().toStdString();
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "first difference at byte "
                             << std::mismatch(got.begin(), got.end(), want.begin()).first -
                                    got.begin();
}

// A long text: the view shows the right colours wherever it goes, also after a
// comment opened at the top while the end is shown, and the colourer holds only
// what lies around the view.
TEST_P(InputColouring, ALongTextShowsItsColoursWhereverTheViewGoes) {
    std::string source;
    while (source.size() < 200000)
        source += "let s = \"a (* b\" in (* \"q\" *) f [| 1; 2 |];;\n"
                  "begin if a then (b) else c end;; (* (* x *) *) 0x1F\n";
    pane->replaceRange(0, 0, P(source.c_str()), 0);
    pane->setSelection(0, 0);
    tick();
    expectShownColours("top");
    const Pos length = pane->textLength();
    // Ranges only around the view (each at least a byte long), a checkpoint
    // every few KB of what was lexed.
    const auto expectHeldAroundTheView = [&](const std::string& label) {
        const SyntaxColourer& colourer = pane->syntaxColourer().ranges();
        const Pos shown =
            pane->editorControl().lastVisiblePos() - pane->editorControl().firstVisiblePos();
        EXPECT_LE(colourer.heldRangeCount(), shown + 4 * SyntaxColourer::Tuning{}.windowMargin)
            << label;
        EXPECT_LE(colourer.checkpointCount(),
                  colourer.lexedEnd() / SyntaxColourer::Tuning{}.checkpointSpacing + 1)
            << label;
    };
    expectHeldAroundTheView("top");
    EXPECT_LT(pane->syntaxColourer().ranges().lexedEnd(), length / 10) << "the rest not lexed";
    for (const Pos at : {length, length / 2, Pos(0), length - 3000}) {
        pane->setSelection(at, at);
        tick();
        expectShownColours("caret at " + std::to_string(at));
        if (HasFatalFailure()) return;
        expectHeldAroundTheView("caret at " + std::to_string(at));
    }

    pane->setSelection(length, length);
    tick();
    pane->replaceRange(0, 0, P("(*"), 0);
    tick();
    expectShownColours("comment opened at the top");
    EXPECT_EQ(pane->editorControl().textColourAt(pane->editorControl().firstVisiblePos() + 1),
              commentColour);
    pane->replaceRange(0, 2, u"", 0);
    tick();
    expectShownColours("comment gone");

    // Colouring turned off at the end, then on at the top: the text shown
    // elsewhere takes the new colours when the view comes to it.
    pane->useMonochrome();
    pane->syntaxColourer().invalidateAll();
    pane->syntaxColourer().requestRecolour();
    pane->refreshColouring();
    expectShownColours("monochrome at the end");
    pane->setSelection(0, 0);
    tick();
    expectShownColours("monochrome at the top");
    EXPECT_EQ(pane->editorControl().textColourAt(0), 0x000000u);
    pane->loadColours();
    pane->syntaxColourer().invalidateAll();
    pane->syntaxColourer().requestRecolour();
    pane->refreshColouring();
    expectShownColours("coloured at the top");
    pane->setSelection(length, length);
    tick();
    expectShownColours("coloured at the end");
    EXPECT_EQ(pane->editorControl().textColourAt(pane->textLength() - 3), numberColour) << "0x1F";
}

INSTANTIATE_TEST_SUITE_P(Controls, InputColouring, ::testing::ValuesIn(controlKinds),
                         [](const ::testing::TestParamInfo<ControlKind>& info) {
                             return std::string(info.param.name);
                         });
