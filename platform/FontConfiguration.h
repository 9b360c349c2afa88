#pragma once

namespace ombrexa {

// Reads the system's font configuration ahead of the first text measured,
// where the toolkit would read it otherwise; safe from any thread and at any
// time, even before the application object exists. Where the toolkit asks the
// system for fonts directly there is nothing to read ahead.
void loadFontConfiguration();

} // namespace ombrexa
