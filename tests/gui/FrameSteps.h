#pragma once

// Steps the window tests take on a main window again and again.

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "resources/CommandIds.h"

#include <QCoreApplication>
#include <QEvent>

namespace ombrexa {

// Lets the events run out and the MDI area delete the windows that were closed.
inline void settleEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Fichier > Nouveau, settled: the new document window.
inline CChildFrame* newDocumentIn(CFrame& frame) {
    frame.dispatchCommand(IdNew);
    settleEvents();
    return frame.activeDocument();
}

} // namespace ombrexa
