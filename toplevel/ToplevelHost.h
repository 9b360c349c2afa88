#pragma once

#include "base/AppSettings.h"

#include <optional>
#include <string>

namespace ombrexa {

class Dialogs;
struct StartContext;

// What a document's toplevel session needs of its document window.
class ToplevelHost {
  public:
    virtual ~ToplevelHost() = default;

    // The document's path (UTF-8), or its title while it has none; an extension
    // "oml" in any letter case makes its toplevel an OCaml one.
    virtual std::string documentPath() const = 0;
    // The preferred kind from the preferences: 1 OCaml, anything else Caml Light.
    virtual ToplevelKind preferredToplevelKind() const = 0;
    virtual Dialogs& dialogs() = 0;
    // The program-wide context of toplevel starts; it outlives every document
    // window, so that its flags carry from one start to the next.
    virtual StartContext& startContext() = 0;
    // Enables or grays one of the commands 40063-40066.
    virtual void enableCommand(int id, bool enabled) = 0;
    // The output mode the document's output pane is drawn in (40071-40073).
    virtual OutputMode outputMode() const = 0;
    // Records the document's new output mode; the active window also shows it
    // in the menu and keeps it in the preferences.
    virtual void setOutputModeSetting(OutputMode mode) = 0;
    // The busy sign: the seconds a phrase has waited for its answer, once it
    // has waited half a second, and nothing once the prompt is back.
    virtual void showBusy(std::optional<int> seconds) { (void)seconds; }
};

} // namespace ombrexa
