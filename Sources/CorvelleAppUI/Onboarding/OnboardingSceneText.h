#pragma once

#include "CorvelleOverlay/CardChrome.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

namespace corvelle {

// Text as the demonstration scenes draw it: single lines placed by their top-left corner, and
// wrapped blocks laid out once and reused from frame to frame.
namespace OnboardingSceneText {
// A wrapped block, laid out on first use and then kept (the scenes show a few dozen texts).
TextBlock block(const QString& text, const QFont& font, double width, double lineSpacing = 0,
                const QList<QTextLayout::FormatRange>& formats = {});
double width(const QString& text, const QFont& font);
// The line's height: the font's ascent plus descent, rounded up.
double height(const QFont& font);
// Draws one line with its top-left corner at `origin`; returns its width.
double draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font, const QColor& color);
} // namespace OnboardingSceneText

} // namespace corvelle
