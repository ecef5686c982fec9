/*
 * Offers the installed applications in a sorted, searchable list and gives back the identifiers of
 * those selected. The list is filled once, in the constructor. A search only hides rows and never
 * removes them, so what was chosen under one search is still chosen under the next. The selection
 * in the list is the only record of the choice: the Exclude button, the Return key and the chosen
 * identifiers all go by it.
 */
#include "CorvelleAppUI/MenuBar/SettingsAppChooser.h"

#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/EnvironmentValues.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace corvelle {

namespace {
// The identifier travels with the row apart from its text, since the text is usually the name and
// two applications may share one.
constexpr int identifierRole = Qt::UserRole + 1;
} // namespace

SettingsAppChooser::SettingsAppChooser(QList<InstalledApplication> applications, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Exclude Apps"));
    resize(420, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    column->addWidget(
        new ThemedLabel(QStringLiteral("Corvelle won't read or suggest edits in the apps you choose."),
                        ThemedLabel::systemFont(13), ForegroundStyle::primary(), true));

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setAccessibleName(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, &SettingsAppChooser::filter);
    column->addWidget(search_);

    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Applications"));
    // A click toggles one row and leaves the others selected, so choices add up over several
    // searches.
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    list_->setIconSize(QSize(24, 24));
    list_->setUniformItemSizes(true);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Used for both sorting and labelling, so an application without a name stands where its
    // identifier falls in the order.
    auto shownName = [](const InstalledApplication& app) {
        return app.name.isEmpty() ? app.identifier : app.name;
    };
    // Names that differ only in case compare equal and keep the order they came in.
    std::stable_sort(applications.begin(), applications.end(), [&](const auto& a, const auto& b) {
        return collator.compare(shownName(a), shownName(b)) < 0;
    });
    for (const auto& application : applications) {
        // Given the list as its parent, the item is appended to it and owned by it.
        auto* item = new QListWidgetItem(application.icon, shownName(application), list_);
        item->setData(identifierRole, application.identifier);
        item->setToolTip(application.identifier);
    }
    column->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    cancel_ = new PaintedButton(ButtonLabel::text(QStringLiteral("Cancel")),
                                BrandSecondaryButtonStyle(BrandButtonSize::regular), this);
    cancel_->setAction([this] { reject(); });
    exclude_ = new PaintedButton(ButtonLabel::text(QStringLiteral("Exclude")),
                                 BrandPrimaryButtonStyle(BrandButtonSize::regular), this);
    exclude_->setAction([this] { confirm(); });
    exclude_->setEnabled(false);
    buttons->addWidget(cancel_);
    buttons->addWidget(exclude_);
    column->addLayout(buttons);
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { exclude_->setEnabled(!list_->selectedItems().isEmpty()); });
    search_->setFocus();
}

// Rows hidden by the search count too. The order is that of the list, not of the clicks.
QStringList SettingsAppChooser::chosen() const {
    QStringList identifiers;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected())
            identifiers << list_->item(row)->data(identifierRole).toString();
    return identifiers;
}

QStringList SettingsAppChooser::shown() const {
    QStringList identifiers;
    for (int row = 0; row < list_->count(); ++row)
        if (!list_->item(row)->isHidden())
            identifiers << list_->item(row)->data(identifierRole).toString();
    return identifiers;
}

// Goes through the field, so its change signal runs the filter as typing does.
void SettingsAppChooser::setSearchText(const QString& text) {
    search_->setText(text);
}

// Reaches hidden rows as well; an identifier not in the list changes nothing.
void SettingsAppChooser::setChosen(const QString& identifier, bool chosen) {
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->data(identifierRole).toString() == identifier)
            list_->item(row)->setSelected(chosen);
}

// Spaces around the text are dropped, so " saf " finds "Safari" and spaces alone show every row.
// With no match the current row stays where it was, now hidden, which is why the key handlers test
// for that.
void SettingsAppChooser::filter() {
    const QString text = search_->text().trimmed();
    QListWidgetItem* first = nullptr;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const bool matches = text.isEmpty() || item->text().contains(text, Qt::CaseInsensitive);
        item->setHidden(!matches);
        if (matches && !first)
            first = item;
    }
    // The keyboard continues on the first match without choosing it.
    if (first)
        list_->setCurrentItem(first, QItemSelectionModel::NoUpdate);
}

// Return comes here without passing the button, so its disabled state alone would not stop an
// empty choice.
void SettingsAppChooser::confirm() {
    if (!chosen().isEmpty())
        accept();
}

// After typing "saf", Return selects the current match and confirms it at once. With something
// already chosen, the highlighted row is not added.
void SettingsAppChooser::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With nothing chosen yet, Return takes the highlighted application, as a list does.
        if (QListWidgetItem* current = list_->currentItem();
            chosen().isEmpty() && current && !current->isHidden())
            current->setSelected(true);
        confirm();
        return;
    }
    // Other keys keep the dialog's own handling, such as Escape to reject.
    QDialog::keyPressEvent(event);
}

bool SettingsAppChooser::eventFilter(QObject* watched, QEvent* event) {
    // Down from the search field goes on into the list.
    if (watched == search_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        list_->setFocus();
        if (!list_->currentItem() || list_->currentItem()->isHidden())
            filter();
        // The field never sees the key, and the list gets only the focus: this first press does
        // not move past the current row.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace corvelle
