#pragma once

#include "base/TextCodec.h"
#include "panes/CInput.h"
#include "panes/EditorControl.h"
#include "panes/PaneHost.h"
#include "tests/gui/FakeDialogs.h"
#include "toplevel/COutput.h"
#include "toplevel/DocumentToplevel.h"
#include "toplevel/ToplevelHost.h"
#include "toplevel/core/Distributions.h"
#include "toplevel/core/ToplevelProcess.h"

#include <QFont>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

using namespace ombrexa;

// The document window as the panes and the toplevel session see it: settings
// that a test sets, commands it can read back, questions it answers.
class ToplevelTestHost : public PaneHost, public ToplevelHost {
  public:
    ToplevelTestHost()
        : context{.settingsFolder = folder.filePath("settings").toStdString(),
                  .programFolder = folder.path().toStdString(),
                  .dialogs = answers} {}

    // PaneHost.
    int tabSize() const override { return tabs; }
    bool syntaxColouring() const override { return true; }
    QFont inputFont() const override { return QFont("Monospace", 10); }
    QFont outputFont() const override { return QFont("Monospace", 10); }
    std::vector<Colour> inputColourSlots() const override {
        return {0,        0x008000, 0x800000, 0x808000, 0x0000FF,
                0x800080, 0x008080, 0xC0FFC0, 0xFFE0C0, 0x00FFFF};
    }
    std::vector<Colour> outputColourSlots() const override { return {0, echoColour, 0x0000FF}; }
    Colour selectionBackground() const override { return 0xB47D64; }
    bool darkMode() const override { return dark; }
    void paneFocused(CRichEdit* pane) override { focused = pane; }
    void undoLabelsChanged() override {}
    void sendFromKeypad() override {}

    // ToplevelHost.
    std::string documentPath() const override { return path; }
    ToplevelKind preferredToplevelKind() const override { return kind; }
    Dialogs& dialogs() override { return answers; }
    StartContext& startContext() override { return context; }
    void enableCommand(int id, bool enabled) override { commands[id] = enabled; }
    OutputMode outputMode() const override { return mode; }
    void setOutputModeSetting(OutputMode newMode) override { mode = newMode; }

    // Every start launches the stand-in toplevel in the given mode, wherever
    // the probing looks.
    void useStandIn(const std::string& standInMode, const std::string& argument = {}) {
        context.launcher = [standInMode, argument](ToplevelProcess& process, const LaunchCommand&) {
            LaunchCommand command;
            command.argv = {std::string(OMBREXA_BIN_DIR) + "/stand_in_toplevel", standInMode};
            if (!argument.empty()) command.argv.push_back(argument);
            return launch(process, command);
        };
    }

    int tabs = 3;
    bool dark = false;
    Colour echoColour = 0x008000;
    CRichEdit* focused = nullptr;
    std::string path = "Sans titre 1";
    ToplevelKind kind = ToplevelKind::OCaml;
    OutputMode mode = OutputMode::Abridged;
    std::map<int, bool> commands;
    FakeDialogs answers;
    QTemporaryDir folder;
    StartContext context;
};

// A document window's two panes and toplevel session; tick() is the window's
// 5 ms timer, started by a test that lets the event loop run.
struct ToplevelDocument {
    explicit ToplevelDocument(std::unique_ptr<EditorControl> inputControl = nullptr,
                              std::unique_ptr<EditorControl> outputControl = nullptr)
        : input(&host, std::move(inputControl)), output(&host, std::move(outputControl)),
          session(host, input, output) {
        QObject::connect(&tick, &QTimer::timeout, [this] { session.serviceToplevel(); });
    }

    void startTicking() { tick.start(5); }

    // Puts text in the input pane (line ends "\n" in the text) and the caret
    // or the selection on [start, end).
    void type(const std::u16string& text, Pos start, Pos end) {
        input.replaceRange(0, input.textLength(), paneText(input, text), 0);
        input.setSelection(start, end);
    }
    void type(const std::u16string& text) { type(text, Pos(text.size()), Pos(text.size())); }

    // The output pane's text as a person reads it, with "\n" line ends; what
    // gathered out of sight is shown first, as every reading of the pane does.
    std::u16string outputText() {
        output.showGathered();
        return humanText(output, output.getText());
    }

    static std::u16string paneText(CRichEdit& pane, const std::u16string& text) {
        if (pane.usesBytes()) return widenBytes(encodeText(text, TextEncoding::Utf8));
        return text;
    }
    static std::u16string humanText(CRichEdit& pane, std::u16string text) {
        if (pane.usesBytes()) text = decodeBytes(narrowUnits(text), TextEncoding::Utf8);
        for (char16_t& unit : text)
            if (unit == u'\r') unit = u'\n';
        return text;
    }

    ToplevelTestHost host;
    CInput input;
    COutput output;
    DocumentToplevel session;
    QTimer tick;
};
