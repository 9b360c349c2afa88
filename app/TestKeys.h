#pragma once

namespace ombrexa {

class CFrame;
class JournalDialogs;

// For the end-to-end tests, beside the journal: OMBREXA_TEST_KEYS holds text
// that is typed, key by key, into the active document's input pane once the
// event loop runs; the journal then notes "touches: tapées". Nothing happens
// without the journal.
void typeTestKeys(CFrame& frame, JournalDialogs* journal);

} // namespace ombrexa
