#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

namespace corvelle {

// Single lines of text as the demonstration scenes draw them, placed by their top-left corner.
namespace OnboardingSceneText {
double width(const QString& text, const QFont& font);
// The line's height: the font's ascent plus descent, rounded up.
double height(const QFont& font);
// Draws one line with its top-left corner at `origin`; returns its width.
double draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font, const QColor& color);
} // namespace OnboardingSceneText

} // namespace corvelle
