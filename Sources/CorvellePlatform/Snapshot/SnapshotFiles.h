#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

class QImage;

namespace corvelle {

// A snapshot that could not be made or written; the description says which and why.
class SnapshotError : public std::runtime_error {
public:
    explicit SnapshotError(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& description() const { return description_; }

private:
    QString description_;
};

// The image files of the snapshot renderers.
namespace SnapshotFiles {

// The file of a scene's light or dark picture: the scene name, "-light" or "-dark", ".png".
QString fileName(const QString& scene, bool dark);

// Creates the folder and the missing folders above it; an existing folder is used as it is.
// Throws SnapshotError.
void createFolder(const QString& path);

// The image as PNG data, the same bytes for the same pixels on every machine; empty when it
// cannot be encoded.
QByteArray png(const QImage& image);

// Writes the data to the file, replacing a regular file of the same name; anything else there (a
// folder, a link, a pipe, a device) is refused without waiting. Throws SnapshotError; a file cut
// short by a failed write may stay.
void write(const QString& path, const QByteArray& data);

} // namespace SnapshotFiles
} // namespace corvelle
