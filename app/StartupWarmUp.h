#pragma once

#include <thread>

namespace ombrexa {

// Start-up work that the main window's making would wait for, done beforehand
// on the machine's other core while the main thread goes on. Each piece is
// only loaded early: whoever needs it later loads it as before and finds the
// work done, or waits for it if it is under way. Nothing here is needed for
// the program to work.

// The font configuration (read at the first text measured) and the image
// format plugins (all loaded by the menu bar's first icon, which asks each
// whether it reads the file). Needs no application object: run it first thing.
void warmUpBeforeApplication();
// The editor plugin, loaded to know which menu items it offers, and the
// connection to the session's message bus; both need the application object.
void warmUpAfterApplication();

// Runs one of them on a thread of its own, waited for when this goes.
class WarmUp {
  public:
    explicit WarmUp(void (*work)()) : thread(work) {}
    ~WarmUp() { thread.join(); }
    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;

  private:
    std::thread thread;
};

} // namespace ombrexa
