/*
 * Reports a published property being assigned during its own notification, by a failed assertion
 * or, where assertions are off, by a critical log entry.
 */
#include "CorvelleShared/Published.h"

#include <QLoggingCategory>

namespace corvelle::published {

Q_LOGGING_CATEGORY(publishedLog, "corvelle.stores")

void reportNestedAssignment(const char* store) {
    if (nestedAssignmentAsserts())
        Q_ASSERT_X(false, store, "a published property was assigned from inside its own change notification");
    qCCritical(publishedLog) << store
                             << "property assigned from inside its own change notification; applied after it";
}

} // namespace corvelle::published
