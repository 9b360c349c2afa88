#pragma once

#include "base/Dialogs.h"

#include <QDialog>

#include <vector>

class QTreeWidget;

namespace ombrexa {

// The start-up list of the recovery copies an ended run left behind: each
// copy's name, the time it was written and the start of its text, with a box
// to tick. "Récupérer la sélection" opens the ticked copies, "Tout récupérer"
// all of them, "Supprimer la sélection" deletes the ticked ones after a
// confirmation, "Ignorer" (or closing the dialog) keeps them all for the next
// start.
class RecoveryDialog : public QDialog {
    Q_OBJECT
  public:
    RecoveryDialog(const std::vector<RecoveryOffer>& offers, QWidget* owner);

    // The user's choice once the dialog has ended; Ignore until then.
    RecoveryChoice choice() const { return chosen; }

  private:
    void finish(RecoveryChoice::Action action, bool all);
    std::vector<bool> ticked() const;

    QTreeWidget* list;
    RecoveryChoice chosen;
};

} // namespace ombrexa
