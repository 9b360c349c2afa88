/*
 * Runs the external ocp-indent program on a whole text to learn the indentation of a range of
 * lines. It pipes the text to the program's standard input and waits for it to end, giving it at
 * most timeoutMs to start and timeoutMs to finish. A successful run gives its standard output as
 * the answer's columns. Any failure gives a short message instead, with ok left false.
 */
#include "document/OcpIndent.h"

#include <QProcess>
#include <QStandardPaths>

namespace ombrexa {

namespace {

// Builds a failed answer: ok stays false, columns stays empty and only the message is set.
OcpIndentAnswer failure(const QString& text) {
    OcpIndentAnswer answer;
    answer.error = text.toStdU16String();
    return answer;
}

} // namespace

OcpIndentAnswer runOcpIndent(const std::string& text, std::size_t firstLine, std::size_t lastLine,
                             const QString& folder, int timeoutMs) {
    // The program is looked up on the PATH each time, so a missing one fails at once with a
    // message and nothing is started.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ocp-indent"));
    if (program.isEmpty()) return failure(QStringLiteral("ocp-indent introuvable"));

    QProcess process;
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    // The lines are passed 1-based: firstLine 0 and lastLine 9 give "--lines=1-10".
    process.start(program, {QStringLiteral("--numeric"),
                            QStringLiteral("--lines=%1-%2").arg(firstLine + 1).arg(lastLine + 1)});
    if (!process.waitForStarted(timeoutMs))
        return failure(QStringLiteral("ocp-indent introuvable"));
    process.write(text.data(), qint64(text.size()));
    process.closeWriteChannel();
    // A run still going after the timeout is killed and then waited on for up to a second, so the
    // process is ended before the answer returns.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return failure(QStringLiteral("ocp-indent ne répond pas"));
    }
    // A crash or a non-zero exit shows the first line of the tool's standard error, or a stock
    // message when that line is blank.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString err = QString::fromUtf8(process.readAllStandardError());
        const QString first = err.section(QLatin1Char('\n'), 0, 0).trimmed();
        return failure(first.isEmpty() ? QStringLiteral("ocp-indent a échoué") : first);
    }
    OcpIndentAnswer answer;
    answer.ok = true;
    answer.columns = process.readAllStandardOutput().toStdString();
    return answer;
}

} // namespace ombrexa
