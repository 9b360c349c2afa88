#include "document/TypeAssist.h"

#include "caml/DirectiveBlanking.h"
#include "caml/LibraryValues.h"
#include "caml/ToplevelUnit.h"
#include "panes/CInput.h"
#include "toplevel/DocumentToplevel.h"
#include "toplevel/core/Distributions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

namespace ombrexa {

namespace {

bool isWordUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'\'' || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

// The folder of the OCaml standard library, as the compiler tells it.
std::string ocamlLibraryFolder(const std::string& compiler) {
    static std::map<std::string, std::string> folders;
    const auto found = folders.find(compiler);
    if (found != folders.end()) return found->second;
    std::string folder;
    if (!compiler.empty()) {
        QProcess where;
        // As for the check: the compiler's own library, whatever toplevel ran.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("OCAMLLIB"));
        environment.remove(QStringLiteral("CAMLLIB"));
        where.setProcessEnvironment(environment);
        where.start(QString::fromStdString(compiler), {QStringLiteral("-where")});
        if (where.waitForFinished(5000) && where.exitCode() == 0)
            folder = where.readAllStandardOutput().trimmed().toStdString();
    }
    if (folder.empty()) folder = "/usr/lib/ocaml";
    folders.emplace(compiler, folder);
    return folder;
}

const std::vector<CompletionEntry>& libraryValues(ToplevelKind kind, const std::string& folder) {
    static std::map<std::pair<int, std::string>, std::vector<CompletionEntry>> read;
    const auto key = std::pair(int(kind), folder);
    auto found = read.find(key);
    if (found == read.end())
        found = read.emplace(key, kind == ToplevelKind::OCaml ? ocamlLibraryValues(folder)
                                                               : camlLightLibraryValues(folder))
                    .first;
    return found->second;
}

// The Caml Light library of the installation the document's toplevel would
// start: the remembered one, else the first of the usual places that has one.
std::string camlLightLibraryFolder(const StartContext& context) {
    std::vector<std::string> folders;
    const std::string remembered =
        readDistributionFile(context.settingsFolder, ToplevelKind::CamlLight);
    if (!remembered.empty()) folders.push_back(remembered);
    for (const std::string& folder : camlLightCandidates(context.programFolder))
        folders.push_back(folder);
    for (const std::string& folder : folders) {
        const std::string library = folder + "/lib/caml-light";
        std::error_code ignored;
        if (std::filesystem::exists(library + "/stdlib.zo", ignored)) return library;
    }
    return {};
}

// The typing helper: beside the program (the build tree), or else in the
// installation's library folder, beside the editor plugin. Empty when neither
// has it.
std::string typingHelper() {
    const QString program = QCoreApplication::applicationDirPath();
    for (const QString& place :
         {program, program + QStringLiteral("/" OMBREXA_HELPERS_FROM_PROGRAM)}) {
        const QFileInfo helper(place + QStringLiteral("/ombrexa-typer"));
        if (helper.isExecutable())
            return QFile::encodeName(helper.absoluteFilePath()).toStdString();
    }
    return {};
}

// The document's text as the check reads it, in UTF-8 with "\n" line ends
// (the Scintilla control's units are already bytes), its directives blanked;
// for the compiler, its phrases are made one unit typed as the toplevel types
// them, while the typing helper takes them one by one as they stand. Each
// byte remembers the document position it stands for.
PreparedText preparedForCheck(const std::u16string& text, bool bytesOnly,
                              BackgroundCheck::Reader reader) {
    // As they stand, each unit is its own position.
    const bool asTheyStand = reader == BackgroundCheck::Reader::Helper;
    std::vector<Pos> unitOrigin;
    const std::u16string unit = asTheyStand ? text : toplevelUnit(text, unitOrigin);
    const auto originOf = [&](std::size_t i) {
        return asTheyStand ? i : std::size_t(unitOrigin[i]);
    };
    PreparedText prepared;
    std::string& bytes = prepared.bytes;
    std::vector<std::size_t>& origin = prepared.origin;
    bytes.reserve(unit.size() + (bytesOnly ? 0 : unit.size() / 8));
    origin.reserve(bytes.capacity() + 1);
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const std::size_t before = bytes.size();
        const std::size_t from = originOf(i);
        char32_t c = unit[i];
        if (bytesOnly) {
            bytes += char(c & 0xFF);
        } else {
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < unit.size() && unit[i + 1] >= 0xDC00 &&
                unit[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (unit[++i] - 0xDC00);
            if (c == u'\r')
                bytes += '\n';
            else if (c < 0x80)
                bytes += char(c);
            else if (c < 0x800) {
                bytes += char(0xC0 | (c >> 6));
                bytes += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                bytes += char(0xE0 | (c >> 12));
                bytes += char(0x80 | ((c >> 6) & 0x3F));
                bytes += char(0x80 | (c & 0x3F));
            } else {
                bytes += char(0xF0 | (c >> 18));
                bytes += char(0x80 | ((c >> 12) & 0x3F));
                bytes += char(0x80 | ((c >> 6) & 0x3F));
                bytes += char(0x80 | (c & 0x3F));
            }
        }
        origin.insert(origin.end(), bytes.size() - before, from);
    }
    origin.push_back(originOf(unit.size()));
    bytes = blankDirectives(std::move(bytes));
    return prepared;
}

} // namespace

TypeAssist::TypeAssist(CInput& input, DocumentToplevel& session, StartContext& context,
                       std::function<ToplevelKind()> documentKind)
    : input(input), session(session), context(context), documentKind(std::move(documentKind)) {
    setCompiler(QStandardPaths::findExecutable(QStringLiteral("ocamlc")).toStdString());
    pauseTimer.setSingleShot(true);
    connect(&pauseTimer, &QTimer::timeout, this, [this] { startCheck(); });
    pollTimer.setInterval(10);
    connect(&pollTimer, &QTimer::timeout, this, [this] { pollCheck(); });
}

TypeAssist::~TypeAssist() = default;

void TypeAssist::setCompiler(std::string command) {
    check.reset();
    compiler = std::move(command);
    if (!compiler.empty()) check = std::make_unique<BackgroundCheck>(compiler, typingHelper());
    checkedEdits.reset();
    seenEdits = ~std::uint64_t(0);
}

void TypeAssist::setCheckEnabled(bool on) {
    enabled = on;
    if (on) {
        seenEdits = ~std::uint64_t(0);
        // The text as it was checked last: its error shows again at once.
        showError();
        return;
    }
    stopChecking();
}

void TypeAssist::stopChecking() {
    if (check) check->cancel();
    pauseTimer.stop();
    pollTimer.stop();
    if (input.checkMark()) input.setCheckMark(std::nullopt);
}

bool TypeAssist::checksThisDocument() const {
    return enabled && check && documentKind() == ToplevelKind::OCaml &&
           input.textLength() <= largestCheckedText;
}

bool TypeAssist::checkCurrent() const {
    return checkedEdits && *checkedEdits == input.editCount();
}

void TypeAssist::follow() {
    if (!checksThisDocument()) {
        // Grown past what is checked, or no longer OCaml: what was found no
        // longer holds.
        stopChecking();
        return;
    }
    const std::uint64_t edits = input.editCount();
    if (edits != seenEdits) {
        seenEdits = edits;
        // Typing resumed: the run under way stands for an older text.
        if (check->running()) {
            check->cancel();
            pollTimer.stop();
        }
        if (!checkCurrent()) pauseTimer.start(pauseMilliseconds);
    }
    // What was sent since is no longer "before sending".
    if (session.sentUpTo() != sentSeen) {
        sentSeen = session.sentUpTo();
        showError();
    }
}

void TypeAssist::startCheck() {
    if (!checksThisDocument() || checkCurrent()) return;
    input.detectChange();
    runningEdits = input.editCount();
    check->start(
        [text = input.getText(), bytesOnly = input.usesBytes()](BackgroundCheck::Reader reader) {
            return preparedForCheck(text, bytesOnly, reader);
        });
    pollTimer.start();
}

void TypeAssist::pollCheck() {
    if (!check) return;
    std::optional<CheckOutcome> outcome = check->take();
    if (!outcome) {
        if (!check->running()) pollTimer.stop();
        return;
    }
    pollTimer.stop();
    if (!outcome->ran) return;
    checkedEdits = runningEdits;
    types = std::move(outcome->types);
    errors.clear();
    if (outcome->error) errors.push_back(std::move(*outcome->error));
    errors.insert(errors.end(), std::make_move_iterator(outcome->laterErrors.begin()),
                  std::make_move_iterator(outcome->laterErrors.end()));
    showError();
}

void TypeAssist::showError() {
    if (errors.empty() || !checkCurrent() || !checksThisDocument()) {
        if (errors.empty() || !checkCurrent()) input.setCheckMark(std::nullopt);
        return;
    }
    // Only the text not yet sent is checked before sending: the toplevel
    // answers for the rest, and the first error after it is the one shown.
    const auto unsent = std::find_if(errors.begin(), errors.end(), [&](const CheckError& error) {
        return Pos(error.start) >= session.sentUpTo();
    });
    if (unsent == errors.end()) {
        input.setCheckMark(std::nullopt);
        return;
    }
    input.setCheckMark(ErrorMark{Pos(unsent->start), Pos(unsent->end), false,
                                 QString::fromStdString(unsent->message).toStdU16String(), 0});
}

std::u16string TypeAssist::wordAt(Pos position, Pos& start) {
    const Pos line = input.lineFromPos(position);
    const Pos lineBegin = input.lineStart(line);
    const Pos length = input.textLength();
    // The caret's line only: a long text costs nothing more.
    const Pos nextLine = input.lineStart(line + 1);
    const Pos lineEnd = nextLine > lineBegin && nextLine <= length ? nextLine : length;
    const std::u16string text = input.getTextRange(lineBegin, lineEnd - lineBegin);
    std::size_t at = std::min<std::size_t>(position - lineBegin, text.size());
    std::size_t from = at;
    while (from > 0 && isWordUnit(text[from - 1])) --from;
    while (at < text.size() && isWordUnit(text[at])) ++at;
    start = lineBegin + Pos(from);
    return text.substr(from, at - from);
}

std::u16string TypeAssist::typeAt(Pos position) {
    input.detectChange();
    Pos wordStart = 0;
    const std::u16string word = wordAt(position, wordStart);
    if (checksThisDocument() && checkCurrent()) {
        const TypeSpan* span = innermostTypeAt(types, std::size_t(position));
        if (span) {
            const Pos from = Pos(span->start);
            const Pos to = Pos(span->end);
            std::u16string label = input.getTextRange(from, std::min<Pos>(to - from, 41));
            if (to - from > 40 || label.find_first_of(u"\r\n") != std::u16string::npos)
                label = word.empty() ? u"-" : word;
            return label + u" : " + QString::fromStdString(span->type).toStdU16String();
        }
    }
    if (word.empty()) return {};
    const std::u16string type = session.answerTypes.typeOf(word);
    if (type.empty()) return {};
    return word + u" : " + type;
}

std::u16string TypeAssist::hoverTip(Pos position) {
    const std::optional<ErrorMark>& mark = input.checkMark();
    if (mark && position >= mark->start && position <= std::max(mark->end, mark->start + 1))
        return u"Erreur avant envoi\u00A0:\n" + mark->message;
    return typeAt(position);
}

std::shared_ptr<const CompletionCandidates> TypeAssist::completionCandidates() {
    auto candidates = std::make_shared<CompletionCandidates>();
    const ToplevelKind kind = documentKind();
    // Names the answers gave come first: they carry their types.
    for (const DefinedName& defined : session.answerTypes.all())
        candidates->add(defined.name, defined.type);
    for (const std::u16string& keyword : languageKeywords(kind)) candidates->add(keyword);
    for (std::u16string& word : identifiersOf(input.getText(), kind))
        candidates->add(std::move(word));
    const std::string folder =
        kind == ToplevelKind::OCaml ? ocamlLibraryFolder(compiler) : camlLightLibraryFolder(context);
    if (!folder.empty()) candidates->addAll(libraryValues(kind, folder));
    return candidates;
}

} // namespace ombrexa
