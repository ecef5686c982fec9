#pragma once

#include "CorvelleUIKit/PaintedView.h"

#include <QStringList>

namespace corvelle {

// A shortcut as a row of key caps (ShortcutKeys::split gives the texts): each label in
// Theme.ink2 on a small rounded Theme.cardWell cap with a Theme.cardRule border; compact caps
// are smaller and closer. Equal labels repeat; no keys draw nothing.
class SettingsKeyCaps : public PaintedView {
    Q_OBJECT
public:
    SettingsKeyCaps(QStringList keys, bool compact, QWidget* parent = nullptr);

    struct Metrics {
        double fontSize;
        double padding;
        double minimumSide;
        double spacing;
    };
    static Metrics metrics(bool compact);
    // The caps' rectangles from the row's top left, in order.
    static std::vector<QRectF> capRects(const QStringList& keys, bool compact);
    static QSizeF sizeFor(const QStringList& keys, bool compact);
    static void paint(QPainter& painter, QPointF origin, const QStringList& keys, bool compact,
                      Appearance appearance);

    void setKeys(QStringList keys);
    const QStringList& keys() const { return keys_; }

    QSize sizeHint() const override;
    // The keys by name, as ShortcutKeys::spoken says them.
    QString accessibleText() const override;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    QStringList keys_;
    bool compact_;
};

} // namespace corvelle
