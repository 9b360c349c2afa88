#pragma once

namespace ombrexa {

// Hands the memory freed so far back to the system. The C library keeps large
// freed blocks for later allocations once one such block has been freed, so
// that the transient copies of a large file's text, freed when its opening is
// over, would otherwise stay with the program for as long as it runs. Does
// nothing where the C library offers no such call.
void releaseFreedMemory();

} // namespace ombrexa
