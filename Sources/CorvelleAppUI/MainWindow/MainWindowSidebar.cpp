/*
 * Draws the sidebar and keeps it in step with the router and the application's status. A click or
 * key press changes the list's current row, which is passed to the router; the router's signal
 * comes back to select(), where the selecting_ flag keeps the row change from being sent out
 * again. Permission, account and enabled changes all lead to refresh(), which sets the warning
 * marks, their accessible descriptions and the footer. The list keeps one animated amount for each
 * marked page, and the delegate reads it at every paint.
 */
#include "CorvelleAppUI/MainWindow/MainWindowSidebar.h"

#include "CorvelleAppUI/MainWindow/MainWindowParts.h"
#include "CorvelleAppUI/MainWindow/MainWindowRouter.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Settings/SettingsLivePermissions.h"
#include "CorvelleAppUI/Settings/SettingsStatusLook.h"
#include "CorvelleAppUI/Support/MenuBarRow.h"
#include "CorvelleAppUI/Support/SettingsStatusDot.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ThemedScrollBar.h"
#include "CorvelleAppUI/Support/ViewTransition.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/FrameDriver.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace corvelle {

namespace {

constexpr int rowHeight = 30;
constexpr int headerHeight = 28;
constexpr double rowInset = 10;
const QString actionNeeded = QStringLiteral("Action needed");

// Headers carry no sectionRole data. Validity is tested rather than the number because home is
// stored as 0, which toInt() also answers for missing data.
bool isHeader(const QModelIndex& index) {
    return !index.data(MainWindowSidebarList::sectionRole).isValid();
}

// Rows as the platform's sidebar draws them: the page's symbol and title, the selected one on a
// tinted rounded rectangle (ringed while the list has the keyboard focus), headers in small
// secondary text.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    explicit SidebarDelegate(MainWindowSidebarList* list) : QStyledItemDelegate(list), list_(list) {}

    // Used by both paint() and helpEvent(), so the tooltip's area matches the drawn mark. A row
    // 180 wide and 30 high at the origin gives a 14-point square at (149, 7.5).
    static QRectF markRect(const QRect& row) {
        return QRectF(row.right() - rowInset - 6 - 14, row.center().y() - 7 + 0.5, 14, 14);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {180, isHeader(index) ? headerHeight : rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Appearance appearance = EnvironmentValues::at(list_).appearance;
        // The view passes one painter from row to row, so both exits must restore it; otherwise
        // the mark's scale and opacity would carry over into the rows painted next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        if (isHeader(index)) {
            painter->setFont(ThemedLabel::systemFont(11, QFont::DemiBold));
            painter->setPen(Theme::ink3().resolved(appearance));
            painter->drawText(QRectF(row).adjusted(rowInset + 8, 0, -rowInset, -5),
                              Qt::AlignLeft | Qt::AlignBottom, index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        const QRectF body = QRectF(row).adjusted(rowInset, 1, -rowInset, -1);
        const bool selected = option.state & QStyle::State_Selected;
        const bool hovered = option.state & QStyle::State_MouseOver;
        if (selected) {
            painter->fillPath(Drawing::roundedRect(body, 7),
                              Drawing::withAlpha(Theme::accent().resolved(appearance), 0.16));
            if (list_->hasFocus())
                Drawing::strokeInside(*painter, Drawing::roundedRect(body, 7),
                                      Drawing::withAlpha(Theme::accentText().resolved(appearance), 0.6), 2);
        } else if (hovered) {
            painter->fillPath(Drawing::roundedRect(body, 7),
                              Drawing::withAlpha(Theme::ink().resolved(appearance), 0.05));
        }
        const auto section = MainWindowSection(index.data(MainWindowSidebarList::sectionRole).toInt());
        Symbols::paint(*painter, symbol(section), QRectF(body.left() + 8, body.top(), 20, body.height()), 13,
                       Symbols::Weight::regular, Theme::ink2().resolved(appearance));
        painter->setFont(ThemedLabel::systemFont(13));
        painter->setPen(Theme::ink().resolved(appearance));
        // The right inset keeps the title clear of the mark: on a 180-wide row the text area runs
        // from 46 to 142 and the mark starts at 149.
        painter->drawText(body.adjusted(36, 0, -28, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        // No frame is stored anywhere: each repaint asks for the amount at the environment clock's
        // current time, so a moving mark only needs the viewport to be painted again.
        const double shown = list_->markAmount(section, EnvironmentValues::at(list_).clock->now());
        // Besides marks too small to see, this drops any negative amount a spring passes through
        // while shrinking, which would draw the mark mirrored.
        if (shown > 0.001) {
            // A white mark on a warning-coloured disc, growing and fading in from its centre.
            const QRectF mark = markRect(row);
            // Scales about the centre of the mark instead of the painter's origin. At 0.5 the
            // square is 7 points wide and half opaque; an overshoot to 1.05 enlarges it a little
            // while the opacity stays at 1.
            if (shown != 1) {
                painter->translate(mark.center());
                painter->scale(shown, shown);
                painter->translate(-mark.center());
                painter->setOpacity(std::min(1.0, shown));
            }
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::white);
            painter->drawEllipse(mark.adjusted(2, 2, -2, -2));
            Symbols::paint(*painter, u"exclamationmark.circle.fill", mark, 13, Symbols::Weight::regular,
                           Theme::warning().resolved(appearance));
        }
        painter->restore();
    }

    // Offers the tooltip only over the mark and answers true either way, so the base delegate's
    // own help never runs. It goes by needsActionRole, not by the amount drawn: the tooltip is
    // there as soon as the need is, and gone while the mark is still shrinking.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && index.data(MainWindowSidebarList::needsActionRole).toBool() &&
            markRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), actionNeeded, view);
            return true;
        }
        // Takes down a tooltip left from the mark once the pointer rests elsewhere in the list.
        QToolTip::hideText();
        return true;
    }

private:
    MainWindowSidebarList* list_;
};

} // namespace

MainWindowSidebarList::MainWindowSidebarList(QWidget* parent) : QListWidget(parent) {
    setAccessibleName(QStringLiteral("Pages"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A window shorter than the list scrolls it.
    setVerticalScrollBar(new ThemedScrollBar);
    setMouseTracking(true);
    // The list and its viewport both stay unfilled so that the background painted by
    // MainWindowSidebar shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setItemDelegate(new SidebarDelegate(this));
    auto addHeader = [this](const QString& text) {
        auto* header = new QListWidgetItem(text, this);
        // Without flags a header can be neither selected nor clicked; moveCursor() keeps the
        // keyboard off it as well.
        header->setFlags(Qt::NoItemFlags);
    };
    auto addPage = [this](MainWindowSection section) {
        auto* row = new QListWidgetItem(title(section), this);
        row->setData(sectionRole, int(section));
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    };
    // Rows appear in the order of these calls: Home at 0, the Settings header at 1, its pages at 2
    // to 4, the Setup header at 5 and its pages at 6 to 8.
    addPage(MainWindowSection::home);
    addHeader(QStringLiteral("Settings"));
    for (auto section : {MainWindowSection::behavior, MainWindowSection::apps, MainWindowSection::agents})
        addPage(section);
    addHeader(QStringLiteral("Setup"));
    for (auto section :
         {MainWindowSection::account, MainWindowSection::permissions, MainWindowSection::about})
        addPage(section);
}

// Answers null for a page without a row. The constructor adds a row for each of the seven pages,
// and setNeedsAction() and the sidebar's refresh() count on that, using the answer unchecked.
QListWidgetItem* MainWindowSidebarList::item(MainWindowSection section) const {
    for (int row = 0; row < count(); ++row)
        if (QListWidget::item(row)->data(sectionRole) == int(section))
            return QListWidget::item(row);
    return nullptr;
}

void MainWindowSidebarList::setNeedsAction(MainWindowSection section, bool needed, bool animated) {
    QListWidgetItem* row = item(section);
    const bool was = row->data(needsActionRole).toBool();
    row->setData(needsActionRole, needed);
    AnimatedValue& mark = marks_[section];
    // A refresh repeats this call for pages whose need has not changed. Returning here leaves a
    // mark already on its way to the same target undisturbed.
    if (was == needed && mark.target() == (needed ? 1 : 0))
        return;
    mark.animate(needed ? 1 : 0, Curve::springy(Theme::spring), MotionPolicy{false, !animated},
                 EnvironmentValues::at(this).clock->now());
    viewport()->update();
    if (animated) {
        // The callback may run after the list is destroyed; the QPointer is null by then and ends
        // the following.
        QPointer<MainWindowSidebarList> self(this);
        FrameDriver::of(this).follow(viewport(), [self] {
            if (!self)
                return false;
            const Clock::TimePoint now = EnvironmentValues::at(self).clock->now();
            // Looks at all the marks, not just this one, so the repaints go on until the last
            // moving mark has settled.
            return std::any_of(self->marks_.begin(), self->marks_.end(),
                               [now](const auto& entry) { return entry.second.isAnimating(now); });
        });
    }
}

double MainWindowSidebarList::markAmount(MainWindowSection section, Clock::TimePoint now) const {
    // A page that setNeedsAction() was never called for has no entry and shows no mark.
    const auto found = marks_.find(section);
    if (found == marks_.end())
        return 0;
    // Settled, exactly where it was sent.
    return found->second.isAnimating(now) ? found->second.value(now) : found->second.target();
}

// Chooses a starting row and a direction, then walks until it meets a page. Down from Home (row 0)
// passes the header at 1 and lands on Behavior at 2. Page Up and Page Down act like Home and End.
// With no current row, currentRow() is -1 and Down starts at row 0.
QModelIndex MainWindowSidebarList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    auto selectable = [this](int row) {
        return row >= 0 && row < count() && !isHeader(model()->index(row, 0));
    };
    const int current = currentRow();
    int step = 0, row = current;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        step = -1;
        break;
    case MoveDown:
    case MoveNext:
        step = 1;
        break;
    case MoveHome:
    case MovePageUp:
        // Starts just outside the list, as the loop takes its first step before testing: -1 plus 1
        // tests row 0.
        row = -1;
        step = 1;
        break;
    case MoveEnd:
    case MovePageDown:
        row = count();
        step = -1;
        break;
    default:
        return QListWidget::moveCursor(action, modifiers);
    }
    for (row += step; row >= 0 && row < count(); row += step)
        if (selectable(row))
            return model()->index(row, 0);
    // No page lies that way, as with Down on the last row, so the selection stays where it is.
    return currentIndex();
}

QString MainWindowSidebar::statusTitle(const SettingsAppStatus& status) {
    return SettingsStatusLook::of(status).shortTitle;
}

MainWindowSidebar::MainWindowSidebar(MainWindowRouter& router, AppSettings& settings, QWidget* parent)
    : QWidget(parent), router_(router), settings_(settings), permissions_(new SettingsLivePermissions(this)) {
    EnvironmentScope::on(this).setForeground(Theme::ink());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    list_ = new MainWindowSidebarList(this);
    column->addWidget(list_, 1);

    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    row->addWidget(new BrandTileView(26), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(pageText(AppInfo::name, 12.5, QFont::DemiBold));
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(5);
    dot_ = new SettingsStatusDot(Theme::good(), false, 6);
    statusLine->addWidget(dot_, 0, Qt::AlignVCenter);
    statusTitle_ = pageText(QString(), 11, QFont::Normal, Theme::ink2());
    statusLine->addWidget(statusTitle_, 1, Qt::AlignVCenter);
    texts->addLayout(statusLine);
    row->addLayout(texts, 1);
    column->addWidget(footer);

    // Done before the connections below, so showing the router's page at the start sets off
    // neither handler.
    select(router_.selection());
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        // Only the user's choice goes to the router; the router's own choice is shown (select()).
        if (!selecting_ && current && current->data(MainWindowSidebarList::sectionRole).isValid()) {
            const auto section = MainWindowSection(current->data(MainWindowSidebarList::sectionRole).toInt());
            // The router announces even an unchanged page, so the comparison keeps a repeat from
            // reaching its listeners.
            if (section != router_.selection())
                router_.setSelection(section);
        }
    });
    // Exactly one row stays selected: a deselecting click selects the router's page again.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (list_->selectedItems().isEmpty())
            select(router_.selection());
    });
    connect(&router_, &MainWindowRouter::selectionChanged, this, &MainWindowSidebar::select);

    // refresh() takes no value from either signal but reads the state afresh, which lets both
    // share one request.
    auto* refresher = new CoalescedRefresh(this, [this] { refresh(true); });
    connect(permissions_, &SettingsLivePermissions::changed, refresher, &CoalescedRefresh::request);
    connect(&settings_, &AppSettings::isEnabledChanged, refresher, &CoalescedRefresh::request);
    // Marks needed from the start stand there at once instead of growing in. The status title is
    // still empty, so this pass also fills the footer.
    refresh(false);
}

void MainWindowSidebar::setQuitAction(std::function<void()> quit) {
    // Made only where it is needed, so screen readers never meet a hidden one.
    if (!quit) {
        // The row sits in a bar of its own, so the bar is deleted and takes the row with it. The
        // QPointer then turns null, and a later call with an action builds both again.
        if (quit_)
            delete quit_->parentWidget();
        return;
    }
    // A further call with an action keeps the existing row and only replaces what it does.
    if (!quit_) {
        auto* bar = new QWidget(this);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(6, 0, 6, 8);
        quit_ = new MenuBarRow(QStringLiteral("Quit Corvelle"), QStringLiteral("power"),
                               QStringLiteral("Ctrl+Q"));
        row->addWidget(quit_);
        layout()->addWidget(bar);
    }
    quit_->setAction(std::move(quit));
}

SettingsAppStatus MainWindowSidebar::status() const {
    return SettingsAppStatus::of(permissions_->state(), settings_.isEnabled());
}

// Only two pages can ask for the user: Account for any account need, Permissions while
// accessibility is missing. With both outstanding, both rows are marked.
bool MainWindowSidebar::needsAction(MainWindowSection section) const {
    const SettingsPermissionsState state = permissions_->state();
    switch (section) {
    case MainWindowSection::account:
        return state.accountNeed.has_value();
    case MainWindowSection::permissions:
        return !state.isAccessibilityGranted;
    default:
        return false;
    }
}

void MainWindowSidebar::select(MainWindowSection section) {
    QListWidgetItem* row = list_->item(section);
    // Being current is not enough: a deselecting click leaves the row current but unselected, and
    // it must then be selected again.
    if (!row || (list_->currentItem() == row && row->isSelected()))
        return;
    // setCurrentItem() emits currentItemChanged before it returns. The router announces a page
    // before storing it, so the handler's comparison would still see the old page and send the new
    // one back; the flag prevents that.
    selecting_ = true;
    list_->setCurrentItem(row, QItemSelectionModel::ClearAndSelect);
    selecting_ = false;
}

void MainWindowSidebar::refresh(bool animated) {
    // A caller can only ask for animation; it is dropped where the view does not animate.
    animated = animated && ViewTransition::animates(this);
    for (auto section : allMainWindowSections) {
        const bool needed = needsAction(section);
        list_->setNeedsAction(section, needed, animated);
        // The mark is only painted, so the description is what tells a screen reader about it. An
        // empty variant removes it again.
        list_->item(section)->setData(Qt::AccessibleDescriptionRole,
                                      needed ? QVariant(actionNeeded) : QVariant());
    }
    const SettingsAppStatus now = status();
    const QString title = statusTitle(now);
    // The title stands for the whole footer: while it is unchanged, the dot is left alone too. The
    // marks above are already up to date by then.
    if (title == statusTitle_->text())
        return;
    // A new status cross-fades its dot and title (Theme.spring).
    const Curve curve = Curve::springy(Theme::spring);
    const SettingsStatusLook& look = SettingsStatusLook::of(now);
    const auto show = [&] {
        dot_->setColor(look.dot);
        dot_->setPulsing(look.pulsing);
    };
    if (!animated) {
        show();
        statusTitle_->setText(title);
        return;
    }
    // Both functions capture local variables by reference, so crossFade() has to call them before
    // it returns.
    ViewTransition::crossFade(dot_, show, curve);
    ViewTransition::crossFade(
        statusTitle_, [&] { statusTitle_->setText(title); }, curve);
}

void MainWindowSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::paper2().resolved(EnvironmentValues::at(this).appearance));
}

} // namespace corvelle
