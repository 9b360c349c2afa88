#pragma once

#include <QIcon>

// The toolbar image of a command, drawn by the program itself.
QIcon toolbarIcon(int commandId);
