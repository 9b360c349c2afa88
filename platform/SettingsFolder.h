#pragma once

#include <QString>

#include <optional>

namespace ombrexa {

// The per-user folder of the program's own files (distribution and hand-off
// files, the lock when the runtime folder cannot hold it), ending with "/".
// Created on demand, owner-only; nullopt when there is no such place or it
// cannot be created, with error (when given) set to the errno of the call
// that failed.
std::optional<QString> settingsFolder(int* error = nullptr);

// Where the settings folder is, whether or not it exists (empty when the
// system gives no place for it).
QString settingsFolderPath();

// Why the program cannot keep its files in the folder (an errno value, or 0
// when it can): the folder is missing, or this user may not write in it.
int settingsFolderProblem(const QString& folder);

// Makes the folder and whatever is missing above it, each new one owner-only;
// 0 when it is there, else the errno of the call that failed.
int makeOwnFolder(const QString& folder);

// Where the preferences file and the recovery copies go, each ending with "/":
// the preferences are configuration ($XDG_CONFIG_HOME/ombrexa/), the copies
// are state that the user need not keep ($XDG_STATE_HOME/ombrexa/). Empty
// when the system gives no place.
QString preferencesFolderPath();
QString stateFolderPath();

// The preferences file of an earlier version, copied once to where it goes
// now: only when the new file does not exist. Copies owner-only; true when it
// copied.
bool copyFileOnce(const QString& from, const QString& to);

// The files of an earlier version's folder moved to where they go now: only
// when the new folder holds no file; the old folder goes once emptied. How
// many files moved.
int moveFilesOnce(const QString& fromFolder, const QString& toFolder);

} // namespace ombrexa
