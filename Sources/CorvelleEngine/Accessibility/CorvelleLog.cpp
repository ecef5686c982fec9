#include "CorvelleEngine/Accessibility/CorvelleLog.h"

namespace corvelle {

namespace CorvelleLog {
// Information and above by default: the debug lines (one a read, and the focus is read every
// 0.75 s) are written only when asked for through the logging rules.
const QLoggingCategory& capture() {
    static const QLoggingCategory category("app.corvelle.Corvelle.capture", QtInfoMsg);
    return category;
}
const QLoggingCategory& apply() {
    static const QLoggingCategory category("app.corvelle.Corvelle.apply", QtInfoMsg);
    return category;
}
} // namespace CorvelleLog

namespace LogChunks {
QStringList lines(const QStringList& texts, qsizetype maxLength) {
    QStringList result;
    QString current;
    for (const QString& text : texts) {
        if (!current.isEmpty() && current.size() + 1 + text.size() > maxLength) {
            result << current;
            current.clear();
        }
        if (!current.isEmpty())
            current += ',';
        current += text;
    }
    if (!current.isEmpty())
        result << current;
    return result;
}
} // namespace LogChunks

} // namespace corvelle
