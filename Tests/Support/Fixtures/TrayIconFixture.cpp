// A Qt program on the X server named by DISPLAY that puts up the platform layer's tray icon: a
// plain square picture at the tray's sizes with the tooltip "Fixture: one".
// Commands on standard input, one per line:
//   tooltip <words…>
//   colour <#rrggbb>        a new picture of that colour
//   geometry                answers "geometry <x> <y> <width> <height>", or "geometry none" while
//                           the host has not said where the icon is
//   popup <width> <height>  where a pop-up of that size opened by the last click goes on the
//                           displays as the platform layer sees them: "popup <x> <y>"
//   screens                 the first display as the platform layer sees it, in screen space:
//                           "screens <frame alone> <frame> <visible frame>", four numbers each
// Answers on standard output: "host <statusNotifier|xembed|none>" once the look-up answered, and
// for each click "activated <x> <y> <width> <height> <pointer x> <pointer y>" (the icon's
// geometry, or "none" in place of its four numbers).
#include "CommandInput.h"
#include "CorvellePlatform/Linux/QtScreenGeometry.h"
#include "CorvellePlatform/Linux/QtTrayIcon.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace {

QIcon square(const QColor& colour) {
    QIcon icon;
    for (int size : {16, 22, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(colour);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString numbers(const QRectF& rect) {
    return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString geometry(const corvelle::TrayIcon& tray) {
    const auto rect = tray.iconGeometry();
    return rect ? QStringLiteral("%1 %2 %3 %4")
                      .arg(rect->x())
                      .arg(rect->y())
                      .arg(rect->width())
                      .arg(rect->height())
                : QStringLiteral("none");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    corvelle::QtTrayIcon tray;
    corvelle::QtScreenGeometry screens;
    corvelle::TrayActivation last;
    QObject::connect(&tray, &corvelle::TrayIcon::hostKnown, [](corvelle::TrayHost host) {
        answer(QStringLiteral("host ") + QString::fromLatin1(corvelle::rawValue(host).data()));
    });
    QObject::connect(&tray, &corvelle::TrayIcon::activated, [&](const corvelle::TrayActivation& activation) {
        last = activation;
        const QString where = activation.iconGeometry ? QStringLiteral("%1 %2 %3 %4")
                                                            .arg(activation.iconGeometry->x())
                                                            .arg(activation.iconGeometry->y())
                                                            .arg(activation.iconGeometry->width())
                                                            .arg(activation.iconGeometry->height())
                                                      : QStringLiteral("none");
        answer(QStringLiteral("activated %1 %2 %3")
                   .arg(where)
                   .arg(activation.pointer.x())
                   .arg(activation.pointer.y()));
    });
    tray.setIcon(square(QColor(0xd0, 0x30, 0x30)));
    tray.setToolTip(QStringLiteral("Fixture: one"));
    tray.show();

    CommandInput input([&](const QStringList& words) {
        if (words.size() >= 2 && words[0] == "tooltip")
            tray.setToolTip(words.mid(1).join(' '));
        else if (words.size() == 2 && words[0] == "colour")
            tray.setIcon(square(QColor(words[1])));
        else if (words.size() == 1 && words[0] == "geometry")
            answer(QStringLiteral("geometry ") + geometry(tray));
        else if (words.size() == 3 && words[0] == "popup") {
            const QPoint at =
                corvelle::trayPopupPosition(QSize(words[1].toInt(), words[2].toInt()), last, screens);
            answer(QStringLiteral("popup %1 %2").arg(at.x()).arg(at.y()));
        } else if (words.size() == 1 && words[0] == "screens") {
            const QList<QRectF> frames = screens.frames();
            const QList<corvelle::ScreenArea> areas = screens.screens();
            if (frames.isEmpty() || areas.isEmpty())
                answer(QStringLiteral("screens none"));
            else
                answer(QStringLiteral("screens %1 %2 %3")
                           .arg(numbers(frames.first()), numbers(areas.first().frame),
                                numbers(areas.first().visibleFrame)));
        }
    });
    return app.exec();
}
