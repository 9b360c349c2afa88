// Waiting in tests for a process to end, events running meanwhile.

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <sys/types.h>

// Whether a process is gone, or only a zombie waiting for its new parent, within
// about ten seconds.
inline bool goneSoon(pid_t pid) {
    for (int step = 0; step < 500; ++step) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        QTest::qWait(20);
    }
    return false;
}
