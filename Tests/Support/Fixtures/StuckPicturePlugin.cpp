// An image plug-in for the quit test, loaded through QT_PLUGIN_PATH: asked whether it reads a
// picture that begins with "corvelle-stuck-picture", it never answers, drawing text for good as a
// decoder stuck in a picture keeps using Qt. It notes that it is stuck by creating the file
// CORVELLE_STUCK_PICTURE_NOTE names. Should the application object go while it is still at
// work, it aborts, as such a decoder crashes on what was taken down under it.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageIOPlugin>
#include <QPainter>
#include <cstdlib>

class StuckPicturePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "StuckPicturePlugin.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray&) const override {
        const QByteArray magic = "corvelle-stuck-picture";
        if (device && device->isReadable() && device->peek(magic.size()) == magic)
            keepDecoding();
        return {};
    }
    QImageIOHandler* create(QIODevice*, const QByteArray&) const override { return nullptr; }

private:
    [[noreturn]] static void keepDecoding() {
        QFile note(qEnvironmentVariable("CORVELLE_STUCK_PICTURE_NOTE"));
        note.open(QIODevice::WriteOnly);
        note.close();
        QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
        for (;;) {
            if (!QCoreApplication::instance())
                std::abort();
            QPainter painter(&canvas);
            painter.drawText(canvas.rect(), QStringLiteral("stuck"));
        }
    }
};

#include "StuckPicturePlugin.moc"
