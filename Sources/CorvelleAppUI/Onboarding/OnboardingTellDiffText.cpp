/*
 * Joins the runs of a tell diff into one string and collects a format range for each styled run,
 * so that the whole diff wraps as a single text.
 */
#include "CorvelleAppUI/Onboarding/OnboardingTellDiffText.h"

namespace corvelle::OnboardingTellDiffText {

TextBlock layout(const OnboardingTellDiff& diff, const QFont& font, double width, double lineSpacing,
                 Appearance appearance) {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : diff.runs) {
        const int start = int(text.size());
        text += run.text;
        // A spacer's character is already in the text, so the offsets of later runs count it:
        // after "ab" and a spacer the next run starts at 3.
        if (run.isSpacer)
            continue;
        QTextCharFormat format;
        bool styled = false;
        if (run.kind == DiffSegment::Kind::removed) {
            format.setForeground(Theme::del().resolved(appearance));
            format.setFontStrikeOut(true);
            styled = true;
        } else if (run.kind == DiffSegment::Kind::inserted) {
            format.setBackground(Theme::ins().resolved(appearance));
            styled = true;
        }
        // Comes after the kind's styling: a removed tell keeps its strike and colour and gains the
        // band.
        if (run.isTell) {
            format.setBackground(Theme::tell().resolved(appearance));
            styled = true;
        }
        if (styled)
            formats.append({start, int(run.text.size()), format});
    }
    return TextBlock(text, formats, font, width, lineSpacing);
}

} // namespace corvelle::OnboardingTellDiffText
