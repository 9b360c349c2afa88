#include "platform/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

namespace ombrexa {

// The toolkit's own first call finds the configuration made; two threads
// making it at once each make one and one of them is kept.
void loadFontConfiguration() {
    FcInit();
}

} // namespace ombrexa
