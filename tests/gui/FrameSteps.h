#pragma once

// Steps the window tests take on a main window again and again.

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "resources/CommandIds.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

namespace ombrexa {

// Lets the events run out and the MDI area delete the windows that were closed.
inline void settleEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The main window as most tests want it: no toplevel started unless a test
// asks for one, document windows not maximised, shown and active. False when
// it did not become active.
inline bool showQuietly(CFrame& frame) {
    frame.settings.startAtOnce = false;
    frame.settings.maximizeNewWindows = false;
    frame.resize(900, 700);
    frame.show();
    frame.activateWindow();
    return QTest::qWaitForWindowActive(&frame);
}

// Fichier > Nouveau, settled: the new document window.
inline CChildFrame* newDocumentIn(CFrame& frame) {
    frame.dispatchCommand(IdNew);
    settleEvents();
    return frame.activeDocument();
}

} // namespace ombrexa
