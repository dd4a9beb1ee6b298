/*
 * Renders now() as year-month-day and 24-hour time, to the second.
 */
#include "app/Clock.h"

namespace velmont {

QString Clock::stamp() const {
    return now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace velmont
