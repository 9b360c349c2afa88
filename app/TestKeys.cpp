/*
 * Feeds the text of OMBREXA_TEST_KEYS into the active document's input pane, posted with a zero
 * timer so that it runs once the event loop does. Each character becomes a press and a release
 * sent straight to the widget, with pending events processed between characters.
 */
#include "app/TestKeys.h"

#include "app/CFrame.h"
#include "app/JournalDialogs.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace ombrexa {

void typeTestKeys(CFrame& frame, JournalDialogs* journal) {
    if (!journal) return;
    const QString keys = qEnvironmentVariable("OMBREXA_TEST_KEYS");
    if (keys.isEmpty()) return;
    QTimer::singleShot(0, &frame, [&frame, journal, keys] {
        CChildFrame* document = frame.activeDocument();
        if (!document) return;
        QPointer<QWidget> target = document->inputPane().widget();
        for (const QChar c : keys) {
            // The QPointer turns null if the pane goes away while events are processed, ending the
            // typing without the journal note.
            if (!target) return;
            const bool lineEnd = c == u'\n';
            // A line feed is sent as Return with text "\r"; any other character uses its
            // upper-cased code as the key, e.g. 'a' gives key 0x41 with text "a".
            const int key = lineEnd ? Qt::Key_Return : int(c.toUpper().unicode());
            const QString text = lineEnd ? QStringLiteral("\r") : QString(c);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(target, &release);
            QCoreApplication::processEvents();
        }
        journal->note(QStringLiteral("touches: tapées"));
    });
}

} // namespace ombrexa
