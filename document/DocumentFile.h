#pragma once

#include "base/Dialogs.h"
#include "base/FileAccess.h"

#include <QString>

namespace ombrexa {

class CChildFrame;
class CMDIFrame;

// The dialog of "&Ouvrir...", "&Inclure..." and "En&registrer sous...": Caml sources,
// default extension "ml".
FileDialogSpec openSourceDialog();

// A document's file, owned by its window: the path it is known by ("Sans
// titre N" until it has one) and the file commands that read the text from it
// or write the text to it — opening, "&Inclure...", saving and the RTF copy.
class DocumentFile {
  public:
    DocumentFile(CChildFrame& document, CMDIFrame& frame);

    // Opens a source file in a new window, or brings forward the window that
    // has it open; the frame has checked the extension.
    static void open(CMDIFrame* frame, const QString& path);

    // The file's path, or the untitled document's name.
    const QString& path() const { return filePath; }
    // No file yet: saving asks where.
    bool isNew() const { return untitled; }
    // An untitled document under the given name.
    void nameUntitled(const QString& name);
    // The document belongs to this file from now on, written or not.
    void placeAt(const QString& path);
    // The name its window shows: the file's name, with " (N)" after it for the
    // Nth window of the same file (two recovered texts of one file).
    QString shownName() const;
    void setWindowNumber(int n) { windowNumber = n; }

    // Reads the file into the input pane and starts its toplevel when the
    // preferences say so. zeroBytes, when given, tells whether the text holds
    // zero bytes.
    FileResult loadFrom(const QString& path, bool* zeroBytes = nullptr);
    // "&Inclure...": a chosen file's text at the end, sent to a running toplevel.
    void include();
    // True once the text is in its file; false when it failed or was cancelled.
    bool save();
    bool saveAs();
    // "Enre&gistrer au format RTF...": the text with its colours, to a chosen file.
    void saveRtf();

  private:
    bool writeTo(const QString& path);
    // After a save: the copy has served, the history starts over.
    void saved();

    CChildFrame& document;
    CMDIFrame& frame;
    QString filePath;
    bool untitled = false;
    int windowNumber = 1;
};

} // namespace ombrexa
