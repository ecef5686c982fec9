/*
 * Picks the tip due after an accepted suggestion and supplies its texts. The choice is stateless:
 * next() decides from the writing kind, the accepted count and the set of seen tips, and the
 * caller must add the returned tip to that set or it comes back. alreadyKnown() gives the starting
 * set for a user whose seen tips were never stored. Both compare against totalsThreshold, the
 * number the totals texts quote.
 */
#include "CorvelleShared/Settings/FirstUseTip.h"

#include "CorvelleAgents/RawValueTable.h"

namespace corvelle {

namespace {
constexpr RawValueTable<FirstUseTip, 3> rawValues{{{
    {FirstUseTip::shortcut, "shortcut"},
    {FirstUseTip::promptMode, "promptMode"},
    {FirstUseTip::totals, "totals"},
}}};
} // namespace

CORVELLE_RAW_VALUE_FUNCTIONS(FirstUseTip, rawValues, firstUseTipFromRawValue, "first-use tip")

namespace FirstUseTips {

QString title(FirstUseTip tip) {
    switch (tip) {
    case FirstUseTip::shortcut:
        return QStringLiteral("Polished");
    case FirstUseTip::promptMode:
        return QStringLiteral("Prompt mode");
    case FirstUseTip::totals:
        return QString::number(totalsThreshold) + QStringLiteral(" polished");
    }
    return {};
}

QString detail(FirstUseTip tip) {
    switch (tip) {
    case FirstUseTip::shortcut:
        return Shortcuts::reviewNow.toString() + QStringLiteral(" works anytime");
    case FirstUseTip::promptMode:
        return QStringLiteral("written for the AI");
    case FirstUseTip::totals:
        return QStringLiteral("totals in the system tray");
    }
    return {};
}

QString accessibilityText(FirstUseTip tip) {
    switch (tip) {
    case FirstUseTip::shortcut:
        // The keys are spelled out here for speech, while detail() reads Shortcuts::reviewNow, so
        // a changed hot key must be edited in both places.
        return QStringLiteral("Polished. Press Control-Alt-P to polish any text, anytime.");
    case FirstUseTip::promptMode:
        return QStringLiteral("Prompt mode: in AI apps, Corvelle writes your text as a prompt for the AI.");
    case FirstUseTip::totals:
        return QString::number(totalsThreshold) +
               QStringLiteral(" polished. Your totals are in the system tray.");
    }
    return {};
}

std::optional<FirstUseTip> next(WritingKind kind, qint64 accepted, const std::set<FirstUseTip>& seen) {
    if (kind == WritingKind::message && !seen.contains(FirstUseTip::shortcut))
        return FirstUseTip::shortcut;
    if (kind == WritingKind::prompt && !seen.contains(FirstUseTip::promptMode))
        return FirstUseTip::promptMode;
    // A kind's own tip can delay this one: if the 10th acceptance is the first prompt, promptMode
    // is returned then and totals follows on the 11th, because the test is "at least 10", not
    // "exactly 10".
    if (accepted < totalsThreshold || seen.contains(FirstUseTip::totals))
        return std::nullopt;
    return FirstUseTip::totals;
}

std::set<FirstUseTip> alreadyKnown(qint64 accepted) {
    if (accepted <= 0)
        return {};
    // With a threshold of 10, a count of 9 gives shortcut alone and 10 adds totals. promptMode is
    // left out since a count doesn't tell whether a prompt was among the accepted texts.
    if (accepted > totalsThreshold - 1)
        return {FirstUseTip::shortcut, FirstUseTip::totals};
    return {FirstUseTip::shortcut};
}

} // namespace FirstUseTips
} // namespace corvelle
