/*
 * Runs queued actions in order from one single-shot timer, each delayMs after the step before it.
 * add starts the run, runDue runs every step already due and arms the timer for the next, and the
 * timeout runs the front step before calling runDue again.
 */
#include "toplevel/TimedSteps.h"

#include <utility>

namespace ombrexa {

TimedSteps::TimedSteps(QObject* parent) : QObject(parent) {
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] {
        runFront();
        runDue();
    });
}

void TimedSteps::add(int delayMs, std::function<void()> action) {
    steps.push_back({delayMs, std::move(action)});
    // Inside a running action, or while the timer waits, the new step is only queued: the current
    // run reaches it in its turn.
    if (!inStep && !timer.isActive()) runDue();
}

void TimedSteps::cancel() {
    steps.clear();
    timer.stop();
}

// Runs the steps that are due now, then waits for the next one.
void TimedSteps::runDue() {
    while (!steps.empty() && steps.front().delayMs <= 0)
        runFront();
    if (!steps.empty()) {
        timer.start(steps.front().delayMs);
        return;
    }
    if (finished) finished();
}

void TimedSteps::runFront() {
    if (steps.empty()) return;
    std::function<void()> action = std::move(steps.front().action);
    steps.pop_front();
    inStep = true;
    action();
    inStep = false;
}

} // namespace ombrexa
