/*
 * Draws a round avatar whose letters and colours derive from its text alone, so the same text
 * gives the same picture wherever it is painted. The hue comes from the text's code points, and
 * the two gradient colours are built on it.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAvatar.h"

#include "CorvelleAppUI/Onboarding/Demos/OnboardingCharacters.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <cstdlib>

namespace corvelle {

// "#launch" gives "#", "Ada Mae Lee" gives "AM", and an empty text gives no letters.
QString OnboardingAvatar::initials(QStringView text) {
    if (text.startsWith(u'#'))
        return QStringLiteral("#");
    const QStringList words = text.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString result;
    for (qsizetype k = 0; k < std::min<qsizetype>(2, words.size()); ++k)
        result += OnboardingCharacters::prefix(words[k], 1);
    return result;
}

// "AB" sums to 65 + 66 = 131, giving 131 / 360, about 0.364. Letter order doesn't matter, and an
// empty text gives 0.
double OnboardingAvatar::hue(QStringView text) {
    long long sum = 0;
    for (char32_t scalar : text.toUcs4())
        sum += scalar;
    return double(std::llabs(sum) % 360) / 360.0;
}

QColor OnboardingAvatar::color(double hue, double saturation, double brightness) {
    // Qt makes an invalid colour of a hue outside 0…1; a hue is an angle, so it wraps.
    double wrapped = std::fmod(hue, 1.0);
    // fmod keeps the sign, so -0.25 must become 0.75.
    if (wrapped < 0)
        wrapped += 1;
    return QColor::fromHsvF(float(wrapped), float(saturation), float(brightness), 1.0f);
}

QColor OnboardingAvatar::startColor() const {
    return color(hue(text_), 0.45, 0.85);
}

QColor OnboardingAvatar::endColor() const {
    // The offset can pass 1, as 0.97 + 0.06 = 1.03, which color() wraps to 0.03.
    return color(hue(text_) + 0.06, 0.6, 0.7);
}

void OnboardingAvatar::paint(QPainter& painter, QPointF origin) const {
    const QRectF disc(origin, QSizeF(size_, size_));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(disc.topLeft(), disc.bottomRight());
    gradient.setColorAt(0, startColor());
    gradient.setColorAt(1, endColor());
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(disc);
    // No rounded variant of the theme's face exists here; its semibold stands in.
    painter.setFont(Theme::systemFont(size_ * 0.38, QFont::DemiBold));
    // Text is drawn with the pen, which was switched off to leave the disc without an outline.
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, initials(text_));
    painter.restore();
}

} // namespace corvelle
