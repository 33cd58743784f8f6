// The links that a connect uses unless a test sets its own. This build has
// no wire transport yet, so every kind gets the null link.
#include "transport/link.h"

namespace qzr::transport {

Link CreateDefaultLink(LinkKind) { return NullLink(); }

}  // namespace qzr::transport
