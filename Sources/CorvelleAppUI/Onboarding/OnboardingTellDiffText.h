#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingTellDiff.h"
#include "CorvelleOverlay/CardChrome.h"

#include <QFont>

namespace corvelle {

// A tell diff as one wrapping styled text: removed runs struck out in the deletion colour,
// inserted runs on the inserted band, tells on the tell band, kept text and spacers plain.
namespace OnboardingTellDiffText {
// The text laid out at `width`, `lineSpacing` points between lines.
TextBlock layout(const OnboardingTellDiff& diff, const QFont& font, double width, double lineSpacing,
                 Appearance appearance);
} // namespace OnboardingTellDiffText

} // namespace corvelle
