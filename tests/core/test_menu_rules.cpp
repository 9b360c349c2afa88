/*
 * Tests the menu rules against FakeMenu, a CommandUi that stores every enable, check and relabel
 * in maps keyed by command id, along with the two status-bar parts. FakeMenu starts from the
 * enabled and checked flags of the command table's popups. This lets a test tell the states a rule
 * sets from those it leaves as the resource had them. Each test builds a fresh menu, applies one
 * or two rules (initial state, output mode, encoding, active document or no document) and reads
 * the maps back.
 */
#include "document/core/MenuRules.h"
#include "resources/CommandTable.h"

#include <gtest/gtest.h>

#include <map>

using namespace ombrexa;

namespace {

// A menu as the rules leave it, starting from the resource's initial state.
struct FakeMenu : CommandUi {
    // Reading a missing id through operator[] gives false or empty text, so an id the resource and
    // the rules never touch reads as disabled and unchecked.
    std::map<int, bool> enabled, checked;
    std::map<int, std::u16string> text;
    // Part 0 receives the cursor position text and part 1 the document state, as the
    // active-document test shows; any other part index would fall outside the array.
    std::u16string status[2];

    FakeMenu() {
        for (const auto& popup : menuPopups())
            for (const auto& item : popup.items)
                if (item.id != 0) {
                    enabled[item.id] = item.initiallyEnabled;
                    checked[item.id] = item.initiallyChecked;
                }
    }
    void enableCommand(int id, bool e) override { enabled[id] = e; }
    void checkCommand(int id, bool c) override { checked[id] = c; }
    // Relabelling also sets the enable flag, so a rule that renames Undo or Redo decides at the
    // same time whether it can be chosen.
    void setCommandText(int id, const std::u16string& t, bool e) override {
        enabled[id] = e;
        text[id] = t;
    }
    void setStatusText(int part, const std::u16string& t) override { status[part] = t; }
};

// Defaults for an OCaml toplevel, which the first test expects to leave the OCaml item checked and
// Caml Light unchecked.
AppSettings defaults() {
    AppSettings s;
    setDefaults(s, ToplevelKind::OCaml);
    return s;
}

} // namespace

// Each preference is set to a value whose mark or label can be read back below, including some
// that differ from the resource's initial checks.
TEST(MenuRules, InitialStateFollowsThePreferences) {
    FakeMenu menu;
    AppSettings s = defaults();
    s.tabIndent = true;
    s.paneLayout = PaneLayout::OutputOnly;
    s.encoding = TextEncoding::Mac;
    s.startAtOnce = false;
    s.verticalBar = false;
    applyInitialMenuState(menu, s);

    for (int id : {IdNew, IdOpen, IdPageSetup, IdQuit, IdTabIndent, IdBarOrientation,
                   IdEncodingAuto, IdDeferredStart, IdColourNumbers, IdInputFont})
        EXPECT_TRUE(menu.enabled[id]) << id;
    // With no document open, every command that acts on a document or the toplevel stays disabled.
    for (int id :
         {IdInclude, IdClose, IdSave, IdPrint, IdPrintPreview, IdUndo, IdRedo, IdCut, IdCopy,
          IdPaste, IdFind, IdReplace, IdIndent, IdSend, IdInterrupt, IdStop, IdClearOutput})
        EXPECT_FALSE(menu.enabled[id]) << id;
    EXPECT_TRUE(menu.checked[IdTabIndent]);
    EXPECT_TRUE(menu.checked[IdOutputOnly]);
    EXPECT_FALSE(menu.checked[IdBothPanes]);
    EXPECT_TRUE(menu.checked[IdEncodingMac]);
    EXPECT_FALSE(menu.checked[IdEncodingWin]); // the resource had Win checked
    EXPECT_TRUE(menu.checked[IdOCaml]);
    EXPECT_FALSE(menu.checked[IdCamlLight]);
    EXPECT_TRUE(menu.checked[IdDeferredStart]); // shows the opposite of startAtOnce
    // verticalBar false gives the label that offers to switch from horizontal to vertical.
    EXPECT_EQ(menu.text[IdBarOrientation], u"Cloison horizontale → verticale");
    EXPECT_EQ(menu.status[0], u"");
    EXPECT_EQ(menu.status[1], u"");
}

TEST(MenuRules, CurrentOutputModeIsCheckedAndGrayed) {
    // OutputMode(mode) casts the command id straight to the mode, so these three ids must equal
    // the mode values.
    for (int mode : {IdOutputSimple, IdOutputAbridged, IdOutputComplete}) {
        FakeMenu menu;
        // For each mode, that mode's item ends up checked and disabled, and the other two are
        // unchecked and enabled.
        applyOutputModeState(menu, OutputMode(mode));
        for (int id : {IdOutputSimple, IdOutputAbridged, IdOutputComplete}) {
            EXPECT_EQ(menu.checked[id], id == mode) << mode << " " << id;
            EXPECT_EQ(menu.enabled[id], id != mode) << mode << " " << id;
        }
    }
}

TEST(MenuRules, AutoGraysTheFourEncodingsAndReleasesThem) {
    FakeMenu menu;
    applyEncodingState(menu, TextEncoding::Utf8, true);
    // The loop counts on the encoding ids running consecutively from IdEncodingUnix to
    // IdEncodingUtf8. Under auto all four are disabled, and only the given encoding stays checked.
    for (int id = IdEncodingUnix; id <= IdEncodingUtf8; ++id) {
        EXPECT_FALSE(menu.enabled[id]) << id;
        EXPECT_EQ(menu.checked[id], id == IdEncodingUtf8);
    }
    EXPECT_TRUE(menu.checked[IdEncodingAuto]);
    // Switching auto off with the same encoding enables the four items again and clears the auto
    // mark.
    applyEncodingState(menu, TextEncoding::Utf8, false);
    for (int id = IdEncodingUnix; id <= IdEncodingUtf8; ++id)
        EXPECT_TRUE(menu.enabled[id]) << id;
    EXPECT_FALSE(menu.checked[IdEncodingAuto]);
}

TEST(MenuRules, ActiveDocumentStateFollowsTheDocument) {
    struct Case {
        bool selectionEmpty, inputActive, running, outputEmpty;
        bool cut, copy, interrupt, clear;
    };
    // The rows show the rules: Cut needs a selection in the input pane, Copy needs any selection,
    // Interrupt and Stop follow a running toplevel, and Clear output is enabled when the output
    // has text or the toplevel runs (row four clears an empty output).
    const std::vector<Case> cases = {
        {true, true, false, true, false, false, false, false},
        {false, true, false, false, true, true, false, true},
        {false, false, true, false, false, true, true, true},
        {true, false, true, true, false, false, true, true},
    };
    for (const auto& c : cases) {
        FakeMenu menu;
        DocumentMenuView view;
        view.selectionEmpty = c.selectionEmpty;
        view.inputPaneActive = c.inputActive;
        view.toplevelRunning = c.running;
        view.outputEmpty = c.outputEmpty;
        // undoKind 2 is expected to name the undone action in the label ("Annuler Couper").
        // redoKind 0 keeps the bare "Rétablir" label and disables Redo.
        view.undoKind = 2;
        view.redoKind = 0;
        // With auto off, the encoding items stay enabled and the view's encoding, Win, is the
        // checked one.
        view.autoEncoding = false;
        view.encoding = TextEncoding::Win;
        view.positionText = u"Entrée:   Ligne 1 Colonne 1";
        view.stateText = u"Sans titre 1  (nouveau fichier)";
        applyDocumentMenuState(menu, view);
        EXPECT_EQ(menu.enabled[IdCut], c.cut);
        EXPECT_EQ(menu.enabled[IdCopy], c.copy);
        EXPECT_EQ(menu.enabled[IdInterrupt], c.interrupt);
        EXPECT_EQ(menu.enabled[IdStop], c.interrupt);
        EXPECT_EQ(menu.enabled[IdClearOutput], c.clear);
        EXPECT_TRUE(menu.enabled[IdSend]);
        for (int id : {IdInclude, IdClose, IdSave, IdSaveAs, IdSaveRtf, IdPrint, IdPrintPreview,
                       IdPaste, IdSelectAll, IdFind, IdReplace, IdIndent})
            EXPECT_TRUE(menu.enabled[id]) << id;
        EXPECT_EQ(menu.text[IdUndo], u"Annuler Couper\tCtrl+Z");
        EXPECT_TRUE(menu.enabled[IdUndo]);
        EXPECT_EQ(menu.text[IdRedo], u"Rétablir\tCtrl+Y");
        EXPECT_FALSE(menu.enabled[IdRedo]);
        EXPECT_TRUE(menu.enabled[IdEncodingUnix]);
        EXPECT_TRUE(menu.checked[IdEncodingWin]);
        EXPECT_EQ(menu.status[0], u"Entrée:   Ligne 1 Colonne 1");
        EXPECT_EQ(menu.status[1], u"Sans titre 1  (nouveau fichier)");
    }
}

// The document state goes on first, so applyNoDocumentState has to undo it: the Undo label returns
// to its bare text and both status parts are emptied.
TEST(MenuRules, NoDocumentLeftGraysTheDocumentCommandsAndEmptiesTheStatusBar) {
    FakeMenu menu;
    DocumentMenuView view;
    view.selectionEmpty = false;
    view.undoKind = 1;
    view.positionText = u"x";
    applyDocumentMenuState(menu, view);
    applyNoDocumentState(menu);
    for (int id :
         {IdInclude, IdClose,  IdSave, IdSaveAs,    IdSaveRtf, IdPrint,      IdPrintPreview,
          IdUndo,    IdRedo,   IdCut,  IdCopy,      IdPaste,   IdSelectAll,  IdFind,
          IdReplace, IdIndent, IdSend, IdInterrupt, IdStop,    IdClearOutput})
        EXPECT_FALSE(menu.enabled[id]) << id;
    // New and Open must stay usable when no document is left.
    EXPECT_TRUE(menu.enabled[IdNew]);
    EXPECT_TRUE(menu.enabled[IdOpen]);
    EXPECT_EQ(menu.text[IdUndo], u"Annuler\tCtrl+Z");
    EXPECT_EQ(menu.text[IdRedo], u"Rétablir\tCtrl+Y");
    EXPECT_EQ(menu.status[0], u"");
    EXPECT_EQ(menu.status[1], u"");
}
