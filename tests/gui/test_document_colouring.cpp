/*
 * Tests that syntax colouring follows the dark-mode and colouring switches and per-token colour
 * choices, and that the active document exports to RTF. The fixture shows a frame over a temporary
 * settings folder, with fake dialogs that record questions and take queued answers. newDocument
 * creates a window through IdNew, types the text and ticks it. colourAt then reads the editor's
 * colour at a character offset. Settings change either through frame commands or by editing the
 * frame's preferences and then calling applySetting on one window.
 */
#include "FakeDialogs.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "panes/InputColourer.h"
#include "platform/QtText.h"
#include "resources/CommandIds.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

struct ColouredDocuments : ::testing::Test {
    QTemporaryDir dir;
    // The trailing slash lets tests append file names directly.
    QString folder = dir.path() + u'/';
    FakeDialogs dialogs;
    std::unique_ptr<CFrame> frame;

    void SetUp() override {
        frame = std::make_unique<CFrame>(dialogs, folder, ToplevelKind::OCaml);
        frame->settings.startAtOnce = false;
        frame->resize(900, 700);
        frame->show();
    }
    void TearDown() override {
        frame->quitting = true;
        frame.reset();
    }
    CChildFrame* newDocument(const QString& text) {
        frame->dispatchCommand(IdNew);
        // Processing events lets the new sub-window become active before activeDocument reads it.
        QCoreApplication::processEvents();
        CChildFrame* document = frame->activeDocument();
        QTest::keyClicks(document->inputPane().widget(), text);
        // The tick makes the window take the typed text, so colours can be read right after.
        document->tick();
        return document;
    }
    static Colour colourAt(CChildFrame* document, Pos position) {
        return document->inputPane().editorControl().textColourAt(position);
    }
};

} // namespace

TEST_F(ColouredDocuments, DarkModeAndTheColouringSwitchRepaintEveryWindow) {
    // In "let x = 1", offset 0 is in the keyword, 4 is the plain identifier and 8 is the number.
    CChildFrame* a = newDocument(QStringLiteral("let x = 1"));
    CChildFrame* b = newDocument(QStringLiteral("let y = 2"));
    const Colour lightKeyword = AppSettings::defaultLightColours()[Keywords];
    const Colour darkKeyword = AppSettings::defaultDarkColours()[Keywords];
    EXPECT_EQ(colourAt(a, 0), lightKeyword);
    EXPECT_EQ(colourAt(b, 8), AppSettings::defaultLightColours()[Numbers]);

    frame->dispatchCommand(IdDarkMode);
    // b is the active window because it was created last.
    EXPECT_EQ(colourAt(b, 0), darkKeyword) << "the active window at once";
    a->tick();
    EXPECT_EQ(colourAt(a, 0), darkKeyword) << "the others on their tick";
    EXPECT_EQ(colourAt(a, 4), AppSettings::defaultDarkColours()[PlainText]);

    frame->dispatchCommand(IdSyntaxColouring);
    // With colouring off, keywords and numbers share one colour; toggling again restores the
    // scheme.
    EXPECT_EQ(colourAt(b, 0), 0xFFFFFFu) << "monochrome is white in the dark scheme";
    EXPECT_EQ(colourAt(b, 8), 0xFFFFFFu);
    frame->dispatchCommand(IdSyntaxColouring);
    EXPECT_EQ(colourAt(b, 0), darkKeyword);
}

TEST_F(ColouredDocuments, ATokenColourRepaintsThatWindowsTokens) {
    // Offset 9 is the "a" inside the string literal and offset 15 is the "c" inside the comment.
    CChildFrame* document = newDocument(QStringLiteral("let s = \"a\" (* c *)"));
    frame->settings.colourOfMode(Keywords) = rgb(1, 2, 3);
    frame->settings.colourOfMode(Comments) = rgb(4, 5, 6);
    // The frame's colour dialog has set the preferences; the window takes them.
    document->applySetting(IdColourKeywords);
    document->applySetting(IdColourComments);
    EXPECT_EQ(colourAt(document, 0), rgb(1, 2, 3));
    EXPECT_EQ(colourAt(document, 15), rgb(4, 5, 6));
    // Strings were not reapplied, so they keep the default light colour.
    EXPECT_EQ(colourAt(document, 9), AppSettings::defaultLightColours()[Strings]);
}

TEST_F(ColouredDocuments, SaveAsRtfProposesTheNameAndSaysWhenItCannotWrite) {
    // A name with two dots checks that only the last extension is dropped from the proposed name.
    QFile source(folder + QStringLiteral("prog.v2.ml"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("let x = 1;;\n");
    source.close();
    frame->openPath(source.fileName());
    CChildFrame* document = frame->activeDocument();
    ASSERT_NE(document, nullptr);

    dialogs.saveAnswers = {utf8(folder + QStringLiteral("prog.rtf"))};
    frame->dispatchCommand(IdSaveRtf);
    ASSERT_EQ(dialogs.saveDialogs.size(), 1u);
    const FileDialogSpec& spec = dialogs.saveDialogs.back();
    EXPECT_EQ(spec.initialName, "prog.v2");
    EXPECT_EQ(spec.defaultExtension, u"rtf");
    ASSERT_FALSE(spec.filters.empty());
    EXPECT_EQ(spec.filters[0].description, u"Fichiers RTF (*.rtf)");
    EXPECT_EQ(spec.filters[0].patterns, u"*.rtf");
    QFile rtf(folder + QStringLiteral("prog.rtf"));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    const QByteArray written = rtf.readAll();
    EXPECT_TRUE(written.startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(written.contains("\\cf5 let")) << written.constData();
    EXPECT_TRUE(dialogs.warnings.empty());
    // The document keeps its path and state.
    EXPECT_EQ(document->file().path(), source.fileName());
    EXPECT_FALSE(document->isModified());

    // Cancelled: nothing happens. Unwritable: said so, nothing left.
    frame->dispatchCommand(IdSaveRtf);
    // The queued answer was used by the first export, so this dialog is cancelled and nothing is
    // written.
    EXPECT_TRUE(dialogs.warnings.empty());
    // The missing parent folder makes the write fail; the checks below expect it not to be
    // created.
    dialogs.saveAnswers = {utf8(folder + QStringLiteral("missing/prog.rtf"))};
    frame->dispatchCommand(IdSaveRtf);
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(dialogs.warnings[0].rfind(u"Impossible d'enregistrer le fichier RTF\u00A0!", 0), 0u);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("missing")));
}
