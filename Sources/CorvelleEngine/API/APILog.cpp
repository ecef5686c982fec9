/*
 * Defines the apiLog category, which logging rules address as corvelle.api.
 */
#include "CorvelleEngine/API/APILog.h"

namespace corvelle {

Q_LOGGING_CATEGORY(apiLog, "corvelle.api")

} // namespace corvelle
