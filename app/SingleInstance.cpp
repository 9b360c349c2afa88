#include "app/SingleInstance.h"

#include "app/core/HandOff.h"
#include "base/FileAccess.h"
#include "base/SafeWrite.h"
#include "platform/QtText.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ombrexa {

namespace {

const QString instanceGuid = QStringLiteral("{321020C5-19B7-4d8d-9237-48EA8F4F4E3E}");
const QString temporaryPrefix = QStringLiteral(".handoff-");
constexpr std::size_t handOffLimit = std::size_t(1) << 20;

// The other end of a local connection runs as this same user.
bool peerIsSameUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

// Why the folder may not hold the lock and the socket (0 when it may): it must
// be a real folder that only this user can enter or write, and short enough for
// a socket path.
int unsafeFolderReason(const QString& folder) {
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) return EACCES;
    const QByteArray socket = QFile::encodeName(folder + u'/' + SingleInstance::socketName());
    if (std::size_t(socket.size()) >= sizeof(sockaddr_un{}.sun_path)) return ENAMETOOLONG;
    return 0;
}

bool isHandOffName(const QString& name) {
    return !name.isEmpty() && name.size() <= 7 &&
           std::all_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); });
}

// Reads what is left of an open file, at most limit bytes.
bool readAll(int fd, std::string& content, std::size_t limit) {
    char buffer[4096];
    for (;;) {
        const ssize_t r = ::read(fd, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        if (content.size() + std::size_t(r) > limit) return false;
        content.append(buffer, std::size_t(r));
    }
}

} // namespace

SingleInstance::SingleInstance(const QString& settingsFolder) : folder(settingsFolder) {}

SingleInstance::~SingleInstance() {
    stopListening();
    if (lockFd >= 0) ::close(lockFd);
}

QString SingleInstance::socketName() {
    return QStringLiteral("Ombrexa-") + instanceGuid;
}

std::optional<QString> SingleInstance::instanceFolder(const QString& settingsFolder, int& error) {
    // The runtime folder belongs to this machine (a lock there never comes
    // from another host) and to this user alone, when it is what it should be.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && unsafeFolderReason(runtime) == 0) return runtime;
    if (settingsFolder.isEmpty()) {
        error = ENOENT;
        return std::nullopt;
    }
    const QString own = settingsFolder + QStringLiteral("run");
    const QByteArray local = QFile::encodeName(own);
    ::mkdir(local.constData(), 0700);
    struct stat info {};
    if (::lstat(local.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::chmod(local.constData(), 0700);
    error = unsafeFolderReason(own);
    if (error != 0) return std::nullopt;
    return own;
}

SingleInstance::Lock SingleInstance::acquire() {
    if (lockFd >= 0) return Lock::Taken;
    int error = 0;
    const std::optional<QString> where = instanceFolder(folder, error);
    if (!where) {
        lockFailure = error;
        return Lock::Failed;
    }
    instanceDir = *where;
    const QByteArray path = QFile::encodeName(instanceDir + u'/' + socketName() + ".lock");
    const int fd =
        ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        lockFailure = errno;
        return Lock::Failed;
    }
    // A record lock, not flock: a process forked by this one (the guardian of
    // a toplevel) must not go on holding it after this process has ended.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &whole) == 0) {
        lockFd = fd;
        return Lock::Taken;
    }
    const int why = errno;
    ::close(fd);
    if (why == EAGAIN || why == EACCES) return Lock::HeldByLiveInstance;
    lockFailure = why;
    return Lock::Failed;
}

bool SingleInstance::startServer() {
    if (server) server->deleteLater();
    server = new QLocalServer(this);
    server->setMaxPendingConnections(maxConnections);
    server->setListenBacklogSize(maxConnections);
    const QString name = instanceDir + u'/' + socketName();
    QLocalServer::removeServer(name); // left by an instance that died: the lock is ours
    if (!server->listen(name)) return false;
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

bool SingleInstance::listen() {
    if (lockFd < 0 || folder.isEmpty()) return false;
    listening = true;
    const bool up = startServer();
    // Qt closes a server for good when accepting fails (no descriptor left,
    // say): look now and then, and listen again.
    if (!watchdog) {
        watchdog = new QTimer(this);
        connect(watchdog, &QTimer::timeout, this, [this] {
            if (listening && !server->isListening()) startServer();
        });
    }
    watchdog->start(500);
    takeLeftHandOffFiles();
    return up;
}

void SingleInstance::stopListening() {
    listening = false;
    if (watchdog) watchdog->stop();
    if (server) server->close();
    // Numbers sent but not yet answered are left to their second starts,
    // which take the lock over once this process has ended.
    for (QLocalSocket* client : std::as_const(clients))
        client->abort();
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        if (!listening || clients.size() >= maxConnections ||
            !peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    socket->setParent(this); // a server started again keeps its clients
    clients.append(socket);
    connect(socket, &QObject::destroyed, this, [this, socket] { clients.removeOne(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A second start says its number at once: a connection that is still
    // there a second later only holds a descriptor.
    QTimer::singleShot(idleConnectionMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine(64);
            const auto n =
                parseHandOffNumber(std::string_view(line.constData(), size_t(line.size())));
            if (!n) continue;
            const bool taken = receive(*n);
            struct stat info {};
            const QByteArray path = QFile::encodeName(folder + QString::number(*n));
            // Gone already: taken when listening started. Anything else that
            // stays was not ours to take: no answer, the second start keeps it.
            if (!taken && ::lstat(path.constData(), &info) == 0) {
                socket->abort();
                return;
            }
            socket->write("ok\n");
            socket->flush();
        }
        if (socket->bytesAvailable() > 64) socket->abort(); // no line of ours is that long
    });
}

bool SingleInstance::receive(unsigned long n) {
    const QByteArray path = QFile::encodeName(folder + QString::number(n));
    const int fd =
        ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    // Only a plain file of this user: a link, a pipe or a device could lead
    // anywhere or stall.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    // Deleting the name claims the file: a second start that gave up waiting
    // deletes it too, and only one of the two can succeed.
    if (::unlink(path.constData()) != 0) {
        ::close(fd);
        return false;
    }
    std::string content;
    const bool read = readAll(fd, content, handOffLimit);
    ::close(fd);
    if (!read) return true;
    QStringList paths;
    for (const std::string& p : parseHandOff(content))
        paths << qpath(p);
    // Opened from the event loop: a message about a path must not run a modal
    // loop while a connection is being served.
    if (!paths.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, paths] { emit pathsReceived(paths); }, Qt::QueuedConnection);
    return true;
}

void SingleInstance::takeLeftHandOffFiles() {
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    std::vector<unsigned long> numbers;
    for (const QString& name : names) {
        if (isHandOffName(name)) {
            if (auto n = parseHandOffNumber(utf8(name))) numbers.push_back(*n);
        } else if (name.startsWith(temporaryPrefix)) {
            // The unnumbered file of a second start killed while writing it.
            bool ok = false;
            const pid_t pid = pid_t(name.mid(temporaryPrefix.size()).toInt(&ok));
            if (ok && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
                ::unlink(QFile::encodeName(folder + name).constData());
        }
    }
    std::sort(numbers.begin(), numbers.end());
    for (unsigned long n : numbers)
        receive(n);
}

SingleInstance::HandOff SingleInstance::handOff(const QStringList& paths, int& error, int waitMs) {
    if (folder.isEmpty() || instanceDir.isEmpty()) {
        error = ENOENT;
        return HandOff::Failed;
    }
    std::vector<std::string> lines;
    for (const QString& p : paths)
        lines.push_back(utf8(p));
    const std::string content = formatHandOff(lines);

    // Written whole under a name of its own first: the number goes out only
    // for a file that holds every path (a full disk fails here instead). It is
    // read within seconds and then deleted: no need to force it to the disk.
    WriteOptions options = WriteOptions::publishing(
        QFile::encodeName(folder + temporaryPrefix + QString::number(::getpid())).toStdString());
    options.durable = false;
    const WriteResult written =
        writeFileSafely(QFile::encodeName(folder).toStdString(), content, options);
    if (!written) {
        error = written.error;
        return HandOff::Failed;
    }
    const unsigned long n = written.number;
    const QByteArray file = QFile::encodeName(folder + QString::number(n));

    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(instanceDir + u'/' + socketName());
        if (socket.waitForConnected(int(std::min<qint64>(500, deadline.remainingTime()))) &&
            peerIsSameUser(socket.socketDescriptor())) {
            socket.write(QByteArray::number(qulonglong(n)) + '\n');
            socket.waitForBytesWritten(500);
            while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
                   !deadline.hasExpired())
                socket.waitForReadyRead(int(std::min<qint64>(200, deadline.remainingTime())));
            if (socket.canReadLine() && socket.readLine(8).startsWith("ok"))
                return HandOff::Delivered;
        }
        // The instance may be quitting: once it has ended its lock is ours, and
        // our own listen() takes the file we left.
        if (acquire() == Lock::Taken) return HandOff::TookOver;
        QThread::msleep(100);
    }
    // Taking the file back fails only when the instance claimed it meanwhile.
    if (::unlink(file.constData()) != 0 && errno == ENOENT) return HandOff::Delivered;
    error = FileResult::HandOffRefused;
    return HandOff::Failed;
}

} // namespace ombrexa
