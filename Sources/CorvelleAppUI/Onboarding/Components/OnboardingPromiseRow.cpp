/*
 * Builds the whole row in the constructor from a Style, which carries the tile's look and the
 * title's size; permission() and agents() supply two such styles. Both texts stay reachable
 * through title() and detail().
 */
#include "CorvelleAppUI/Onboarding/Components/OnboardingPromiseRow.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvelle {

OnboardingPromiseRow::Style OnboardingPromiseRow::permission() {
    return {{32, 9, Theme::paper2(), 14, Symbols::Weight::semibold, Theme::accentText()}, 13.5};
}

OnboardingPromiseRow::Style OnboardingPromiseRow::agents() {
    return {{30, 9, Theme::paper2(), 13, Symbols::Weight::semibold, Theme::accentText()}, 13};
}

OnboardingPromiseRow::OnboardingPromiseRow(const QString& symbol, const QString& title, const QString& detail,
                                           Style style, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SymbolTile(symbol, style.tile), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The texts are made without a parent; they become this row's children, and are deleted with
    // it, when addLayout() joins their layout to the row's.
    title_ = new OnboardingText(title, {.font = Theme::systemFont(style.titleSize, QFont::DemiBold)});
    detail_ = new OnboardingText(detail, {.font = Theme::systemFont(12), .foreground = Theme::ink2()});
    texts->addWidget(title_);
    texts->addWidget(detail_);
    // Only the texts have a stretch, so spare width goes to them and not to the tile.
    row->addLayout(texts, 1);
}

} // namespace corvelle
