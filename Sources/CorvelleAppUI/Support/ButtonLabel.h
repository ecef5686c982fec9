#pragma once

#include "CorvelleAppUI/Support/ForegroundStyle.h"
#include "CorvellePlatform/Clock.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace corvelle {

// One item of a button's label: a text, a symbol (Symbols), a small spinner or a flexible space.
struct LabelPart {
    enum class Kind { text, symbol, spinner, spacer };

    Kind kind = Kind::text;
    // The text, or the symbol's name.
    QString value;
    // Font or symbol size in points; 0 takes the style's.
    double size = 0;
    // None takes the style's weight.
    std::optional<QFont::Weight> weight;
    ForegroundStyle foreground = ForegroundStyle::inherited();
    double opacity = 1;
    // A symbol's fixed frame width (the symbol centred in it), or a spacer's minimum length.
    double width = 0;
    // Degrees clockwise about the part's centre.
    double rotation = 0;
    bool tabularDigits = false;
    // A shortcut shown in the label (a text part): assistive technologies get it as the press
    // action's key binding, not as part of the name.
    bool isShortcut = false;

    static LabelPart text(QString text, double size = 0, std::optional<QFont::Weight> weight = std::nullopt);
    static LabelPart symbol(QString name, double size = 0,
                            std::optional<QFont::Weight> weight = std::nullopt);
    // A text marked as the button's shortcut.
    static LabelPart shortcut(QString text, double size = 0,
                              std::optional<QFont::Weight> weight = std::nullopt);
    static LabelPart spinner();
    static LabelPart spacer(double minimum = 0);

    LabelPart withForeground(ForegroundStyle style) const;
    LabelPart withOpacity(double value) const;
    LabelPart withWidth(double value) const;
    LabelPart withRotation(double degrees) const;

    bool operator==(const LabelPart&) const = default;
};

// The label a button style draws: its parts in a row, vertically centred, `spacing` apart.
// When the button is wider than the label, spacers share the extra room; without one, the row
// sits where `alignment` puts it. When it is narrower, texts are cut with an ellipsis (one line).
struct ButtonLabel {
    std::vector<LabelPart> parts;
    double spacing = 6;
    Qt::Alignment alignment = Qt::AlignHCenter;

    static ButtonLabel text(QString text);
    static ButtonLabel symbolAndText(QString symbol, QString text, double spacing = 6);

    // What the style hands to parts that leave something to it.
    struct Defaults {
        double size = 13;
        QFont::Weight weight = QFont::Normal;
        QColor color;
        Appearance appearance = Appearance::light;
        // Spinners turn; false stands them still.
        bool animates = true;
    };

    // The texts in order, separated by spaces, shortcuts left out: the name assistive
    // technologies read.
    QString accessibleText() const;
    // The shortcut parts' texts.
    QStringList shortcuts() const;
    bool hasSpinner() const;
    // Spacers at their minimum.
    QSizeF naturalSize(const Defaults& defaults) const;
    void paint(QPainter& painter, const QRectF& rect, const Defaults& defaults, Clock::TimePoint now) const;

    bool operator==(const ButtonLabel&) const = default;
};

} // namespace corvelle
