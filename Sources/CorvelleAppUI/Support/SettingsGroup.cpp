/*
 * Builds a column of an optional header, a card and an optional footer, all in the constructor.
 * Rows added later go into the card, so they stay between header and footer whatever the order of
 * calls. The constructor's arguments settle which optional parts exist; the pointers to those left
 * out stay null.
 */
#include "CorvelleAppUI/Support/SettingsGroup.h"

#include "CorvelleAppUI/Support/SettingsCard.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvelle {

SettingsGroup::SettingsGroup(std::optional<QString> title, std::optional<QString> footer, QWidget* accessory,
                             QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    if (title || accessory) {
        header_ = new QWidget(this);
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(4, 0, 4, 0);
        row->setSpacing(8);
        if (title)
            row->addWidget(new ThemedLabel(*title, ThemedLabel::systemFont(13, QFont::DemiBold)), 0,
                           Qt::AlignVCenter);
        // The stretch takes up the spare width, so an accessory sits at the far edge even when
        // there is no title.
        row->addStretch(1);
        if (accessory)
            row->addWidget(accessory, 0, Qt::AlignVCenter);
        column->addWidget(header_);
    }
    card_ = new SettingsCard(0, this);
    column->addWidget(card_);
    if (footer) {
        footer_ = new ThemedLabel(*footer, ThemedLabel::systemFont(11.5), Theme::ink2(), true, this);
        footer_->setContentsMargins(4, 0, 4, 0);
        column->addWidget(footer_);
    }
}

void SettingsGroup::addWidget(QWidget* widget) {
    card_->addWidget(widget);
}

} // namespace corvelle
