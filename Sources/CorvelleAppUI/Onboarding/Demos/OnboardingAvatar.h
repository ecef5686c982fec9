#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringView>

class QPainter;

namespace corvelle {

// The round initials avatar of the demonstrations: a gradient disc whose hue comes from the name.
class OnboardingAvatar {
public:
    OnboardingAvatar(QString text, double size) : text_(std::move(text)), size_(size) {}

    const QString& text() const { return text_; }
    double size() const { return size_; }

    // "#" for a channel; otherwise the first character of each of the first two words.
    static QString initials(QStringView text);
    // The sum of the text's Unicode scalar values, modulo 360, as a fraction of a turn.
    static double hue(QStringView text);
    // An opaque colour from hue, saturation and brightness; a hue outside 0…1 wraps around.
    static QColor color(double hue, double saturation, double brightness);
    // The gradient's colours, from the top-leading to the bottom-trailing corner.
    QColor startColor() const;
    QColor endColor() const;

    // Draws the avatar, size × size, with its top-left corner at `origin`.
    void paint(QPainter& painter, QPointF origin) const;

private:
    QString text_;
    double size_;
};

} // namespace corvelle
