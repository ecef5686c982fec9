/*
 * Lays out one settings row as a horizontal box whose item order the code depends on: the tile is
 * item 0, the texts are item 1, and whatever follows belongs to the trailing view. The tile and
 * the detail label are made even when they have no content and are only hidden, so the setters
 * change existing children in place. Only the trailing view is taken out and replaced, by the same
 * method the constructor uses to place the first one.
 */
#include "CorvelleAppUI/Support/SettingsRow.h"

#include "CorvelleAppUI/Support/SymbolTile.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvelle {

namespace {
// A stack spaces every pair of neighbours, the flexible space between the texts and the
// trailing view included.
constexpr int spacing = 12;
constexpr int minimumGap = 12;
} // namespace

SettingsRow::SettingsRow(std::optional<QString> symbol, AdaptiveColor tint, QString title,
                         std::optional<QString> detail, QWidget* trailing, QWidget* parent)
    : QWidget(parent), tint_(tint) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(14, 11, 14, 11);
    row_->setSpacing(spacing);
    setMinimumHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    tile_ = new SymbolTile(symbol.value_or(QString()), SymbolTile::Style::settings(tileSize, tint), this);
    // A hidden widget takes no room in a box layout, so without a symbol the texts start at the
    // left margin.
    tile_->setVisible(symbol.has_value());
    row_->addWidget(tile_, 0, Qt::AlignVCenter);

    auto* texts = new QWidget(this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    title_ = new ThemedLabel(title, ThemedLabel::systemFont(13, QFont::Medium), ForegroundStyle::inherited(),
                             true, texts);
    detail_ = new ThemedLabel(detail.value_or(QString()), ThemedLabel::systemFont(11.5), Theme::ink2(), true,
                              texts);
    detail_->setVisible(detail.has_value());
    column->addWidget(title_);
    column->addWidget(detail_);
    texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The only stretch in the row: the texts take the spare width, which pushes the trailing view
    // to the far edge.
    row_->addWidget(texts, 1, Qt::AlignVCenter);
    // Comes last because setTrailing counts on the tile and the texts already being items 0 and 1.
    setTrailing(trailing);
}

void SettingsRow::setSymbol(std::optional<QString> symbol) {
    tile_->setSymbol(symbol.value_or(QString()));
    tile_->setVisible(symbol.has_value());
}

// Copies the tint into the member before the parameter is moved into the new style; the other
// order would store a moved-from colour.
void SettingsRow::setTint(AdaptiveColor tint) {
    tint_ = tint;
    tile_->setStyle(SymbolTile::Style::settings(tileSize, std::move(tint)));
}

void SettingsRow::setTitle(const QString& title) {
    title_->setText(title);
}

// No value hides the label, while an empty string that is present keeps it visible.
void SettingsRow::setDetail(const std::optional<QString>& detail) {
    detail_->setText(detail.value_or(QString()));
    detail_->setVisible(detail.has_value());
}

void SettingsRow::setTrailing(QWidget* trailing) {
    // The gap item and the old trailing view follow the texts.
    while (row_->count() > 2) {
        // Taking an item shifts the later ones down, so index 2 is read again each time: with four
        // items, two passes leave the tile and the texts.
        QLayoutItem* item = row_->takeAt(2);
        // The gap item has no widget. Passing the current trailing view again keeps it alive, and
        // deleteLater lets a control be replaced from within its own signal handler.
        if (QWidget* widget = item->widget(); widget && widget != trailing)
            widget->deleteLater();
        // Frees the layout item only, which does not own its widget.
        delete item;
    }
    trailing_ = trailing;
    if (!trailing)
        return;
    row_->addSpacing(minimumGap);
    trailing->setParent(this);
    row_->addWidget(trailing, 0, Qt::AlignVCenter);
    // Moving a widget to a new parent hides it, so it has to be shown again.
    trailing->show();
}

} // namespace corvelle
