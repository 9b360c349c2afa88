#pragma once

#include "panes/EditorControl.h"

#include <memory>
#include <ostream>

using namespace ombrexa;

class QWidget;

// The two edit controls, for the tests that run the same cases on both.
struct ControlKind {
    const char* name;
    std::unique_ptr<EditorControl> (*make)(QWidget*);
};

inline void PrintTo(const ControlKind& kind, std::ostream* out) {
    *out << kind.name;
}

inline const ControlKind controlKinds[] = {
    {"TextEdit", createTextEditControl},
    {"Scintilla", createScintillaControl},
};
