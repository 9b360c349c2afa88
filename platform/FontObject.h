#pragma once

#include "base/AppSettings.h"

#include <QFont>

#include <memory>

namespace ombrexa {

// A font shared by the preferences and the document windows. The two default
// objects are made once per run and never let go before its end; any other
// object lives while the preferences or an open window hold it.
struct FontObject {
    FontSpec spec;
    QFont font;
    bool isDefault = false;
};

using FontRef = std::shared_ptr<FontObject>;

// Made from a face, a size in points, bold and italic. An empty face lets the
// system choose the font.
FontRef makeFontObject(const FontSpec& spec);
// Made from a font dialog's choice; the size keeps whole points (10.5 -> 10).
FontRef makeFontObject(const QFont& chosen);
// The input (0) or output (1) default object of the run.
FontRef defaultFontObject(int which);

} // namespace ombrexa
