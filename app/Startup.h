#pragma once

#include "app/core/CommandLine.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QApplication;

namespace ombrexa {

class CFrame;
class SingleInstance;
struct UserFolders;

// The whole life of the process: single instance, the "init" question, the
// main frame, the files named on the command line and the message loop.
// line: the arguments as parseCommandLine read them, asking for a run.
// Returns the exit code.
int runOmbrexa(QApplication& app, const CommandLine& line);

// "init" alone after the program's name offers to delete the preferences file
// (in preferencesFolder) before anything reads it; ask answers the question.
// Returns whether the file was deleted.
bool offerResetOnInit(const QStringList& arguments, const std::optional<QString>& preferencesFolder,
                      const std::function<bool()>& ask);

// The preferences and the recovery copies in their folders (made when
// missing), taken over once from where earlier versions kept them in the
// settings folder: the preferences file is copied when the new one does not
// exist yet; the recovery copies move only when takeRecovery is set (this
// process holds the lock: the copies of a running instance stay where it
// looks for them) and the new folder holds none.
UserFolders userFoldersTakenOver(const QString& settingsFolder, bool takeRecovery);

// A second start that comes while the quit asks its questions is refused (it
// then opens its files itself, and says so): taken, they would be closed with
// the rest a moment later. A quit the user cancels takes second starts again.
void refuseHandOffsWhileQuitting(CFrame& frame, SingleInstance& instance);

} // namespace ombrexa
