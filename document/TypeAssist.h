#pragma once

#include "base/PaneTypes.h"
#include "base/ToplevelKind.h"
#include "caml/Completion.h"
#include "toplevel/core/TypeCheck.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrexa {

class CInput;
class DocumentToplevel;
struct StartContext;

// The types and the completion of one document window. Types come from the
// toplevel's answers (both toplevels) and, for an OCaml document when the
// compiler is installed, from a background check of the whole text: run on a
// thread once typing has paused, cancelled as soon as it resumes. The check
// also finds the first error of the text not yet sent, which the input pane
// marks with a dotted underline until the text is fixed or sent.
class TypeAssist : public QObject {
  public:
    TypeAssist(CInput& input, DocumentToplevel& session, StartContext& context,
               std::function<ToplevelKind()> documentKind);
    ~TypeAssist() override;

    // The document's tick, after the input pane detected its changes: an edit
    // cancels the check under way and waits for the next pause.
    void follow();
    // "name : type" for the expression or the name at the position; empty
    // when no type is known there.
    std::u16string typeAt(Pos position);
    // The tooltip over a position: the check's error there, else its type.
    std::u16string hoverTip(Pos position);
    // Keywords, the document's identifiers, the answers' names and the
    // standard library's values, for the completion list.
    std::shared_ptr<const CompletionCandidates> completionCandidates();

    // The background check may be turned off (nothing runs, no mark shows).
    void setCheckEnabled(bool on);
    bool checkEnabled() const { return enabled; }
    // Whether the compiler was found.
    bool checkAvailable() const { return !compiler.empty(); }
    // The compiler's command; tests point it elsewhere. Empty turns the check off.
    void setCompiler(std::string command);
    // The check's types stand for the text as it is now.
    bool checkCurrent() const;
    bool checkRunning() const { return check && check->running(); }
    std::size_t cancelledChecks() const { return check ? check->cancelledRuns() : 0; }
    // How long typing must pause before a check starts.
    int pauseMilliseconds = 400;
    // A longer text is not checked: the compiler would take minutes over it,
    // and its types, a hundred bytes for each expression, would fill the
    // memory (a 20 MB file: half a gigabyte). 40 000 lines of usual code.
    Pos largestCheckedText = Pos(2) << 20;

  private:
    bool checksThisDocument() const;
    // Nothing runs or waits to run, and no mark shows.
    void stopChecking();
    void startCheck();
    void pollCheck();
    void showError();
    std::u16string wordAt(Pos position, Pos& start);

    CInput& input;
    DocumentToplevel& session;
    StartContext& context;
    std::function<ToplevelKind()> documentKind;
    std::string compiler;
    bool enabled = true;
    std::unique_ptr<BackgroundCheck> check;
    QTimer pauseTimer;
    QTimer pollTimer;
    std::uint64_t seenEdits = ~std::uint64_t(0);
    // The edit count of the text the running check, and the last outcome, stand for.
    std::uint64_t runningEdits = 0;
    std::optional<std::uint64_t> checkedEdits;
    // The last outcome, in pane positions.
    std::vector<TypeSpan> types;
    // The check's errors in document order: the first of each phrase in error.
    std::vector<CheckError> errors;
    Pos sentSeen = 0;
};

} // namespace ombrexa
