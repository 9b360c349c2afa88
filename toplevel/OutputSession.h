#pragma once

#include "base/AppSettings.h"
#include "base/PaneTypes.h"

#include <cstddef>
#include <string>

namespace ombrexa {

// What the output pane needs of the session whose phrases it echoes. The pane
// draws the echoes from the session's queue and keeps their records itself;
// everything else about the toplevel stays with the session.
class OutputSession {
  public:
    virtual ~OutputSession() = default;

    // Phrase i of the queue, in the input pane's convention: the text of its
    // echo. Only asked for phrases the pane has echoed.
    virtual std::u16string echoedPhrase(std::size_t index) const = 0;
    // Phrases are queued and not written yet: output may gather out of sight.
    virtual bool phrasesWaiting() const = 0;
    // The output mode the pane is drawn in, and the record of a new one.
    virtual OutputMode outputMode() const = 0;
    virtual void recordOutputMode(OutputMode mode) = 0;
    // The toplevel still runs: clearing the pane keeps its phrases.
    virtual bool isRunning() = 0;
    // The pane was emptied with no toplevel running: every phrase is
    // forgotten, its records with it.
    virtual void outputCleared() = 0;
    // The pane was cleared while the toplevel runs: [0, cut) of the output
    // went, the phrases stay.
    virtual void outputCut(Pos cut) = 0;
    // The output gathered out of sight has just been shown.
    virtual void markShownAnswers() = 0;
    // A double click at the output position; false when no message is there.
    virtual bool goToMessageAt(Pos outputPosition) = 0;
};

} // namespace ombrexa
