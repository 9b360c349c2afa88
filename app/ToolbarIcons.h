#pragma once

#include <QIcon>

// The toolbar image of a command, drawn by the program itself.
QIcon toolbarIcon(int commandId);

// The main window's icon and the document windows' icon.
QIcon applicationIcon();
QIcon documentIcon();
