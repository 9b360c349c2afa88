#include "panes/EditorControl.h"

#include "panes/TextEditControl.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace ombrexa {

// Which control a run uses:
// - the Scintilla control when the plugin file "ombrexa-scintilla.so" loads,
//   from the program's own folder (the build tree) or else from the
//   installation's library folder;
// - the text-edit control otherwise;
// - the text-edit control always when the environment variable OMBREXA_EDITOR
//   is "textedit", whether the plugin is there or not (for users who prefer it,
//   and for tests of the program without the plugin).
// The choice is made at the first call and kept for the whole run.

namespace {

using CreateFunction = EditorControl* (*)(QWidget*);

// The plugin's entry, or nullptr when the plugin is absent or does not load.
// Loaded once; never unloaded, since its widgets live until the end of the run.
CreateFunction scintillaEntry() {
    static const CreateFunction entry = [] {
        const QString program = QCoreApplication::applicationDirPath();
        const QString places[] = {program,
                                  program + QStringLiteral("/" OMBREXA_HELPERS_FROM_PROGRAM)};
        static QLibrary library;
        for (const QString& place : places) {
            const QString path = place + QStringLiteral("/ombrexa-scintilla.so");
            if (!QFileInfo::exists(path)) continue;
            // One that does not load leaves the next place its chance.
            library.setFileName(path);
            if (auto create = reinterpret_cast<CreateFunction>(
                    library.resolve("ombrexaCreateScintillaControl")))
                return create;
        }
        return CreateFunction(nullptr);
    }();
    return entry;
}

} // namespace

bool usesScintilla() {
    static const bool uses = qgetenv("OMBREXA_EDITOR") != "textedit" && scintillaEntry() != nullptr;
    return uses;
}

std::unique_ptr<EditorControl> createEditorControl(QWidget* parent) {
    return usesScintilla() ? createScintillaControl(parent) : createTextEditControl(parent);
}

std::unique_ptr<EditorControl> createTextEditControl(QWidget* parent) {
    return std::make_unique<TextEditControl>(parent);
}

std::unique_ptr<EditorControl> createScintillaControl(QWidget* parent) {
    const CreateFunction entry = scintillaEntry();
    return entry ? std::unique_ptr<EditorControl>(entry(parent)) : nullptr;
}

} // namespace ombrexa
