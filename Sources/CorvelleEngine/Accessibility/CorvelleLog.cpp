#include "CorvelleEngine/Accessibility/CorvelleLog.h"

namespace corvelle {

namespace CorvelleLog {
const QLoggingCategory& capture() {
    static const QLoggingCategory category("app.corvelle.Corvelle.capture");
    return category;
}
const QLoggingCategory& apply() {
    static const QLoggingCategory category("app.corvelle.Corvelle.apply");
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
