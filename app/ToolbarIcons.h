#pragma once

#include <QIcon>

namespace ombrexa {

// The toolbar image of a command: the icon theme's standard one for it, or the
// program's own picture. Null for a command that has no toolbar button.
QIcon toolbarIcon(int commandId);

// The main window's icon and the document windows' icon.
QIcon applicationIcon();
QIcon documentIcon();

} // namespace ombrexa
