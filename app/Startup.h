#pragma once

class QApplication;

// The whole life of the process: single instance, the "init" question, the
// main frame, the files named on the command line and the message loop.
// Returns the exit code.
int runOmbrexa(QApplication& app);
