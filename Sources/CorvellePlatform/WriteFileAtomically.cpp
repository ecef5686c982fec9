#include "CorvellePlatform/WriteFileAtomically.h"

#include "CorvelleAgents/System/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <exception>

namespace corvelle {

bool writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode) {
    const QFileInfo info(path);
    // The folder is the caller's to make; this never creates one on the way.
    if (!QFileInfo(info.absolutePath()).isDir())
        return false;
    try {
        AtomicFile::write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                          QFile::encodeName(info.absoluteFilePath()).toStdString(), mode);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace corvelle
