/*
 * Lists applications in a dialog and gives back the identifiers of the selected rows.
 * setApplications() turns the entries into sorted rows, at once or on a worker, and listRows()
 * adds them in batches, running filter() after each so that new rows obey the search text. The
 * list's own selection is the one record of what is chosen: filtering hides rows without
 * unselecting them. A generation number, raised by each setApplications(), makes the batches of a
 * replaced list drop out.
 */
#include "CorvelleAppUI/Settings/SettingsAppChooser.h"

#include "CorvelleAppUI/Settings/SettingsInstalledApps.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvellePlatform/BackgroundWork.h"
#include "CorvelleUIKit/Environment.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

namespace corvelle {

namespace {
// The identifier has its own role because the row's text is a display name, perhaps with direction
// marks around it.
constexpr int identifierRole = Qt::UserRole + 1;
// Up to this many applications are listed at once; more are sorted on a worker and listed this
// many per turn of the event loop, so that no turn waits long on them.
constexpr qsizetype rowsPerTurn = 1000;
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
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    list_->setIconSize(QSize(24, 24));
    list_->setUniformItemSizes(true);
    // Needs search_ and list_ in place: a short list is filled before this call returns, and
    // filter() reads both. The selection handler is connected further down, once exclude_ exists.
    setApplications(std::move(applications));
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

// A list row as shown: by name (the identifier for an application without one).
struct SettingsAppChooser::Row {
    QIcon icon;
    QString text;
    QString identifier;
};

// Sorted by keys made once per name: tens of thousands of entries must not cost a comparison
// through the collator each.
std::vector<SettingsAppChooser::Row>
SettingsAppChooser::sortedRows(const QList<InstalledApplication>& applications) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Each key travels with its entry's index, so sorting moves no icons or strings. The keys come
    // from the bare names; isolated() is applied just to the text shown.
    std::vector<std::pair<QCollatorSortKey, qsizetype>> order;
    order.reserve(size_t(applications.size()));
    for (qsizetype i = 0; i < applications.size(); ++i) {
        const auto& app = applications[i];
        order.emplace_back(collator.sortKey(app.name.isEmpty() ? app.identifier : app.name), i);
    }
    // Compares the keys alone and is stable: where "Alpha" and "alpha" have equal keys, they keep
    // the order they came in.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    std::vector<Row> rows;
    rows.reserve(order.size());
    for (const auto& [key, i] : order) {
        const auto& app = applications[i];
        rows.push_back({app.icon,
                        SettingsInstalledApps::isolated(app.name.isEmpty() ? app.identifier : app.name),
                        app.identifier});
    }
    return rows;
}

void SettingsAppChooser::setApplications(QList<InstalledApplication> applications) {
    list_->clear();
    // Raised before any work starts, so a worker's result or a queued batch for the previous list
    // no longer matches and adds nothing to this one.
    const int generation = ++generation_;
    // With 1000 applications the rows are there when this returns; with 1001 the list is still
    // empty then and fills later.
    if (applications.size() <= rowsPerTurn) {
        listRows(std::make_shared<std::vector<Row>>(sortedRows(applications)), 0, generation);
        return;
    }
    BackgroundWork::start(
        [chooser = QPointer<SettingsAppChooser>(this), generation, applications = std::move(applications)] {
            // Runs on the worker: it carries the chooser's pointer along but looks at it only back
            // on the main thread, where the dialog is used and destroyed. The call is posted to
            // the application object, since the chooser may be gone by then.
            auto rows = std::make_shared<std::vector<Row>>(sortedRows(applications));
            if (auto* application = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    application,
                    [chooser, generation, rows] {
                        if (chooser)
                            chooser->listRows(rows, 0, generation);
                    },
                    Qt::QueuedConnection);
        });
}

// Adds one batch starting at `from` and queues the next. 2500 rows arrive as 0 to 999, 1000 to
// 1999 and 2000 to 2499, with other events handled in between.
void SettingsAppChooser::listRows(std::shared_ptr<std::vector<Row>> rows, size_t from, int generation) {
    if (generation != generation_)
        return;
    const size_t end = std::min(rows->size(), from + size_t(rowsPerTurn));
    for (size_t i = from; i < end; ++i) {
        auto* item = new QListWidgetItem((*rows)[i].icon, (*rows)[i].text, list_);
        item->setData(identifierRole, (*rows)[i].identifier);
        item->setToolTip(SettingsInstalledApps::isolated((*rows)[i].identifier));
    }
    filter();
    // With this as the timer's context, Qt drops the pending call if the dialog is destroyed
    // first. The lambda's shared pointer keeps the rows alive between turns.
    if (end < rows->size())
        QTimer::singleShot(0, this, [this, rows, end, generation] { listRows(rows, end, generation); });
}

// Walks the rows instead of taking selectedItems(), which gives the list's order. Rows hidden by
// the search count too.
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

void SettingsAppChooser::setSearchText(const QString& text) {
    search_->setText(text);
}

// Reaches only the rows listed so far; an identifier without a row changes nothing.
void SettingsAppChooser::setChosen(const QString& identifier, bool chosen) {
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->data(identifierRole).toString() == identifier)
            list_->item(row)->setSelected(chosen);
}

// Matches against the text shown, so an application with a name is not found by its identifier.
// When nothing matches, the current item stays as it was and may be hidden, which is why the key
// handlers check isHidden().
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

void SettingsAppChooser::confirm() {
    // Return gets here without going through the button, so its disabled state alone would not
    // stop an empty choice.
    if (!chosen().isEmpty())
        accept();
}

// Gets the keys that the focused child leaves unhandled, Return in the search field among them.
// Escape goes on to QDialog, which rejects.
void SettingsAppChooser::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With nothing chosen yet, Return takes the highlighted application, as a list does.
        if (QListWidgetItem* current = list_->currentItem();
            chosen().isEmpty() && current && !current->isHidden())
            current->setSelected(true);
        confirm();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool SettingsAppChooser::eventFilter(QObject* watched, QEvent* event) {
    // Down from the search field goes on into the list.
    if (watched == search_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        list_->setFocus();
        // filter() makes the first visible row current, so the arrow keys start from a row that
        // can be seen.
        if (!list_->currentItem() || list_->currentItem()->isHidden())
            filter();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace corvelle
