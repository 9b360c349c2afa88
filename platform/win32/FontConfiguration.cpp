#include "platform/FontConfiguration.h"

namespace ombrexa {

// The toolkit asks the system for its fonts; there is no configuration to read.
void loadFontConfiguration() {}

} // namespace ombrexa
