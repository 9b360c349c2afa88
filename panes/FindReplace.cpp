#include "panes/FindReplace.h"

#include "base/Dialogs.h"
#include "panes/CRichEdit.h"
#include "panes/TextSearch.h"

#include <QString>

namespace ombrexa {

std::u16string replacementCountText(std::size_t count) {
    if (count == 0) return u"Aucun remplacement";
    if (count == 1) return u"1 remplacement";
    return QString::number(count).toStdU16String() + u" remplacements";
}

FindReplace::FindReplace(FindReplaceHost& host) : host(host) {}

FindReplace::~FindReplace() {
    delete current.data();
}

void FindReplace::openFindDialog() {
    open(false);
}

void FindReplace::openReplaceDialog() {
    open(true);
}

void FindReplace::open(bool replace) {
    CRichEdit* target = host.findTarget();
    if (!target) return;
    host.enableFindCommands(replace, !replace);
    if (current && current->isReplaceDialog() == replace) {
        current->show();
        current->raise();
        current->activateWindow();
        return;
    }
    if (current) {
        destroyDialogs();
    } else {
        shared = FindRecord{};
        // Down from the caret: a search started at the top of the text finds
        // what follows it.
        shared.flags = FindDown;
        shared.findWhat = target->selectedText().substr(0, FindRecord::maxTextLength);
    }
    current = new FindDialog(shared, replace, host.findDialogOwner(),
                             [this](FindAction action) { handle(action); });
    current->show();
    current->raise();
    current->activateWindow();
}

void FindReplace::destroyDialogs() {
    if (!current) return;
    FindDialog* gone = current;
    current = nullptr;
    gone->hide();
    // The dialog may be the one whose button is being handled.
    gone->deleteLater();
}

void FindReplace::handle(FindAction action) {
    if (action == FindAction::Closing) {
        host.enableFindCommands(true, true);
        destroyDialogs();
        return;
    }
    CRichEdit* target = host.findTarget();
    if (!target) return;
    switch (action) {
    case FindAction::FindNext:
        reportSearch(target->findNext(shared.findWhat, shared.flags), shared.flags);
        break;
    case FindAction::Replace:
        reportSearch(target->replaceFromDialog(shared.findWhat, shared.replaceWith, shared.flags),
                     shared.flags);
        break;
    case FindAction::ReplaceAll:
        reportReplacements(
            target->replaceAllFromDialog(shared.findWhat, shared.replaceWith, shared.flags));
        break;
    case FindAction::Closing:
        break;
    }
}

void FindReplace::findAgain(bool down) {
    if (shared.findWhat.empty()) {
        openFindDialog();
        return;
    }
    CRichEdit* target = host.findTarget();
    if (!target) return;
    const unsigned flags = down ? shared.flags | FindDown : shared.flags & ~unsigned(FindDown);
    reportSearch(target->findNext(shared.findWhat, flags), flags);
}

// Said in the dialog, which the user is looking at, and in the status bar,
// which stays once the dialog is closed.
void FindReplace::reportReplacements(std::size_t count) {
    const std::u16string text = replacementCountText(count);
    if (current) current->showOutcome(text);
    host.showFindStatus(text);
}

void FindReplace::reportSearch(FindOutcome outcome, unsigned flags) {
    switch (outcome) {
    case FindOutcome::Found:
        if (current) current->showOutcome(u"");
        break;
    case FindOutcome::Wrapped: {
        // The selection jumped to the other end: the user must not take it for
        // the next occurrence on the way.
        const std::u16string text =
            flags & FindDown ? u"Recherche reprise au début" : u"Recherche reprise à la fin";
        if (current) current->showOutcome(text);
        host.showFindStatus(text);
        break;
    }
    case FindOutcome::NotFound:
        if (current) current->showOutcome(u"");
        host.findDialogs().searchEndBox(u"Recherche achevée");
        break;
    }
}

} // namespace ombrexa
