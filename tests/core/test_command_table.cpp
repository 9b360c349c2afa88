/*
 * Checks the command table behind the menus and the toolbar. Every menu id must appear once,
 * commandPopup must map each id to the expected popup, and chosen items must carry given shortcuts
 * and texts. The menu texts, plus labels from the menu rules and the undo history, are converted
 * to UTF-16 and passed to typographyFaults, after that checker is tried on samples. A last test
 * rejects key fields holding anything but key names.
 */
#include "resources/CommandTable.h"

#include "document/core/MenuRules.h"
#include "panes/core/UndoHistory.h"
#include "tests/support/Typography.h"
#include "toplevel/core/PhraseProtocol.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace ombrexa;

// Items with id 0 are skipped; insert returning false flags an id seen before.
TEST(CommandTable, HoldsEveryCommandOnceAndNumbersPopupsConsecutively) {
    std::set<int> ids;
    for (const auto& popup : menuPopups())
        for (const auto& item : popup.items) {
            if (item.id != 0) {
                EXPECT_TRUE(ids.insert(item.id).second) << item.id;
            }
        }
    // 90 ids, of which the eight recent-file slots have no row.
    EXPECT_EQ(ids.size(), 90u - 8u);
    struct Range {
        int first, last, popup;
    };
    // Each range maps consecutive ids to the popup index that commandPopup must return. The ranges
    // are not ordered by popup: ids 40081 and 40082 go back to popup 5 after popup 9.
    const Range ranges[] = {{40001, 40018, 0}, {40019, 40032, 1}, {40033, 40044, 2},
                            {40045, 40057, 3}, {40058, 40062, 4}, {40063, 40067, 5},
                            {40068, 40070, 6}, {40071, 40073, 7}, {40074, 40075, 8},
                            {40076, 40079, 9}, {40081, 40082, 5}, {40083, 40084, 1},
                            {40090, 40092, 1}, {40100, 40100, 2}, {40101, 40102, 1}};
    for (const auto& r : ranges)
        for (int id = r.first; id <= r.last; ++id)
            EXPECT_EQ(commandPopup(id), r.popup) << id;
    // Ids below the first range or in the gaps between ranges must give -1.
    EXPECT_EQ(commandPopup(40000), -1);
    EXPECT_EQ(commandPopup(40085), -1);
    EXPECT_EQ(commandPopup(40093), -1);
    EXPECT_EQ(findMenuItem(IdTypeAtCaret)->key, "Ctrl+T");
    EXPECT_EQ(findMenuItem(IdComplete)->key, "Ctrl+Space");
    EXPECT_EQ(commandPopup(40103), -1);
    EXPECT_EQ(findMenuItem(IdIndentAll)->key, "Ctrl+Shift+J");
    EXPECT_FALSE(findMenuItem(IdIndentAll)->help.empty());
    EXPECT_EQ(findMenuItem(IdNextError)->key, "F4");
    EXPECT_EQ(findMenuItem(IdPreviousError)->key, "Shift+F4");
    EXPECT_EQ(commandPopup(IdPrintPreview), 0);
}

TEST(CommandTable, ToolbarHasNineteenButtonsAndFourSeparators) {
    int buttons = 0, separators = 0;
    // A zero entry counts as a separator, any other id as a button.
    for (int id : toolbarEntries())
        (id == 0 ? separators : buttons)++;
    EXPECT_EQ(buttons, 19);
    EXPECT_EQ(separators, 4);
    EXPECT_EQ(findMenuItem(IdSend)->text, "&Envoyer\tCtrl+Entrée");
    EXPECT_EQ(findMenuItem(IdInclude)->text, "&Inclure...\tCtrl+I");
}

// Decodes UTF-8 by hand. The lead byte gives the sequence length: below 0x80 one byte, below 0xE0
// two, below 0xF0 three, else four. The mask keeps the lead's payload bits, and each continuation
// byte adds six more. For example, 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
std::u16string utf16(std::string_view utf8) {
    std::u16string text;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        text += static_cast<char16_t>(code);
        i += std::size_t(length);
    }
    return text;
}

// Every text of the menus, and the texts the menu rules and the undo history
// put in them, in French typography.
TEST(CommandTable, TextsFollowFrenchTypography) {
    std::vector<std::u16string> texts;
    for (const auto& popup : menuPopups()) {
        texts.push_back(utf16(popup.title));
        for (const auto& item : popup.items)
            if (item.id != 0) texts.push_back(utf16(item.text));
    }
    // Adds texts built by code rather than stored in the table: both bar orientations, and the
    // undo and redo labels of each listed kind.
    for (bool vertical : {false, true})
        texts.push_back(barOrientationText(vertical));
    for (UndoKind kind : {UndoKind::None, UndoKind::Typing, UndoKind::Cut, UndoKind::Paste,
                          UndoKind::Indent, UndoKind::Include, UndoKind::Replace}) {
        texts.push_back(undoLabel(kind));
        texts.push_back(redoLabel(kind));
    }
    // checkMessage is indexed from 0 until it returns a null pointer, which ends the list.
    for (int message = 0; checkMessage(message); ++message)
        texts.push_back(checkMessage(message));
    // typographyFaults returns one string per fault, so an empty vector means the text passes.
    for (const std::u16string& text : texts)
        EXPECT_EQ(typographyFaults(text), std::vector<std::string>{})
            << std::string(text.begin(), text.end());

    // The checker itself: each rule catches its fault.
    const struct {
        const char16_t* text;
        std::size_t faults;
    } samples[] = {
        {u"Caml a quitté !", 1},       {u"Caml a quitté!", 1},
        {u"Nombre d'espaces :", 1},     {u"Cloison verticale -> horizontale", 1},
        {u"Documentation de OCaml", 1}, {u"Documentation de Caml-light", 1},
        {u"Annuler\tctrl+Z", 1},        {u"Entrée:   Ligne 1", 2},
        {u"Caml a quitté\u00A0!", 0},   {u"https://caml.inria.fr", 0},
    };
    // The sample with two faults shows that faults are counted one by one; the last two samples
    // must give none.
    for (const auto& sample : samples)
        EXPECT_EQ(typographyFaults(sample.text).size(), sample.faults)
            << std::string(sample.text, sample.text + std::char_traits<char16_t>::length(sample.text));
}

// A key field holds keys only: a text slipped into it by a shifted initialiser would
// become a meaningless shortcut and leave its own field empty.
TEST(CommandTable, KeyFieldsHoldKeysOnly) {
    // Accepts only letters, digits, '+', ';', space and '-', with no double space and fewer than
    // 40 characters; an empty field passes, so items without a shortcut are accepted.
    const auto isKeyList = [](std::string_view keys) {
        for (char c : keys)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == ';' || c == ' ' ||
                  c == '-'))
                return false;
        return keys.find("  ") == std::string_view::npos && keys.size() < 40;
    };
    for (const auto& popup : menuPopups())
        for (const auto& item : popup.items) {
            EXPECT_TRUE(isKeyList(item.key)) << item.id << ": " << item.key;
            EXPECT_TRUE(isKeyList(item.alsoKeys)) << item.id << ": " << item.alsoKeys;
        }
}
