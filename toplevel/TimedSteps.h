#pragma once

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

namespace ombrexa {

// A sequence of actions spaced in time, run from the event loop instead of
// sleeping: the interface stays live during the short waits of an interrupt
// or a stop, while the actions keep their order. Actions added while others
// wait run after them.
class TimedSteps : public QObject {
  public:
    explicit TimedSteps(QObject* parent = nullptr);

    // Runs action delayMs after the previous step (at once when none waits).
    void add(int delayMs, std::function<void()> action);
    // Drops the steps not run yet.
    void cancel();
    // Steps wait to run.
    bool pending() const { return !steps.empty(); }
    // An action is running now.
    bool running() const { return inStep; }
    // Called each time the last step has run.
    std::function<void()> finished;

  private:
    struct Step {
        int delayMs;
        std::function<void()> action;
    };
    void runDue();
    void runFront();

    std::deque<Step> steps;
    QTimer timer;
    bool inStep = false;
};

} // namespace ombrexa
