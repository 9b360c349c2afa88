#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace ombrexa {

// SIGTERM (the session ends, the system stops), SIGHUP (the terminal is gone)
// and SIGINT (Ctrl+C in the terminal that started the program) ask the program
// to end. The handler only writes the signal's number to a socket; the event
// loop reads it and emits `received`, where anything may be done. A signal the
// program was started with ignored (nohup, a background job) stays ignored.
// One object at a time; its destruction puts the previous actions back.
class ExitSignals : public QObject {
    Q_OBJECT
  public:
    ExitSignals();
    ~ExitSignals() override;

  signals:
    void received(int signal);

  private:
    void readSignals();

    std::unique_ptr<QSocketNotifier> notifier;
};

} // namespace ombrexa
