#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace ombrexa {

// Makes one process per user the running instance.
//
// The lock is a record lock on a file in the instance folder: the kernel
// releases it however the process ends, so it is never stale, it says nothing
// about host names, and processes forked by the instance do not inherit it. The instance folder
// also holds the socket. It is the user's runtime folder when that is the user's alone, else an
// owner-only folder inside the settings folder; never a folder other users can write, where another
// user could take the socket's name first.
//
// A second start writes its paths to a hand-off file (a number, in the settings
// folder) and sends the number; the instance claims the file (by deleting it),
// reads it, and answers. A second start without an answer within a few seconds
// takes its file back and opens the paths itself, so no path is ever lost.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // settingsFolder (ending with "/") holds the hand-off files.
    explicit SingleInstance(const QString& settingsFolder);
    ~SingleInstance() override;

    enum class Lock { Taken, HeldByLiveInstance, Failed };
    // Taken when this process now holds the lock (it is the running instance).
    // Failed when there is no safe instance folder or the lock cannot be made
    // (lockError() says why): that is no sign of another instance.
    Lock acquire();
    int lockError() const { return lockFailure; }

    // Starts answering second starts, then takes every hand-off file left in
    // the settings folder (by second starts while no instance listened). False
    // when the socket cannot be opened now (it is tried again later).
    bool listen();
    // From the start of the quit on: no hand-off is taken any more, second
    // starts wait and take the lock over once this process has ended.
    void stopListening();

    enum class HandOff { Delivered, TookOver, Failed };
    // A second start: hands the paths to the running instance. Delivered once
    // the instance has taken them; TookOver when the instance ended meanwhile
    // and this process now holds the lock (its hand-off file waits for its own
    // listen()); Failed, with error set and no file left behind, when neither
    // happened within waitMs or the file could not be written.
    HandOff handOff(const QStringList& paths, int& error, int waitMs = 5000);

    // Claims hand-off file n, reads it and emits its paths. False when the file
    // is gone (taken already, or taken back by its second start) or is not a
    // plain file of this user.
    bool receive(unsigned long n);

    // Where the lock and the socket go, or nullopt (error set) when no folder
    // is safe.
    static std::optional<QString> instanceFolder(const QString& settingsFolder, int& error);
    static QString socketName();

    // What a crowd of idle connections may hold.
    static constexpr int maxConnections = 32;
    static constexpr int idleConnectionMs = 1000;

  signals:
    // The paths of one hand-off file, in order.
    void pathsReceived(const QStringList& paths);

  private:
    bool startServer();
    void acceptConnections();
    void serve(QLocalSocket* socket);
    void takeLeftHandOffFiles();

    QString folder;
    QString instanceDir;
    int lockFd = -1;
    int lockFailure = 0;
    QLocalServer* server = nullptr;
    QTimer* watchdog = nullptr;
    QList<QLocalSocket*> clients;
    bool listening = false;
};

} // namespace ombrexa
