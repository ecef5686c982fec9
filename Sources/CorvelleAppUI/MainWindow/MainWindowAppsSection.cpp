/*
 * Builds the settings page that lists the apps Corvelle stays out of, and below it the AI apps
 * with how each is treated. Edits run one way: the remove controls, the "Add App" menu and
 * "Restore Defaults" write a new list to the settings, whose change signal brings it to rebuild,
 * which replaces the rows of both groups. The page's own copy, excluded_, is set in rebuild alone,
 * and add and remove start from it. Two observations feed the page: the catalogue of installed
 * apps, for names and icons, and the running apps, followed between showEvent and hideEvent, for
 * the menu.
 */
#include "CorvelleAppUI/MainWindow/MainWindowAppsSection.h"

#include "CorvelleAppUI/MainWindow/MainWindowParts.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsCard.h"
#include "CorvelleAppUI/Support/SettingsDivider.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ViewTransition.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Text/Models.h"
#include "CorvelleUIKit/Drawing.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

namespace corvelle {

namespace {

// An application's icon in 30 × 30 points, or a dashed placeholder tile without one.
class AppsAppIcon final : public PaintedView {
public:
    explicit AppsAppIcon(QIcon icon) : icon_(std::move(icon)) { setFixedSize(30, 30); }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        const Appearance appearance = environment().appearance;
        // An icon still loading, or one that could not be read, draws as none.
        const QPixmap pixmap =
            icon_.isNull() ? QPixmap() : icon_.pixmap(QSize(30, 30), painter.device()->devicePixelRatioF());
        // The source rectangle is in device pixels and the target in points, so a 60 × 60 pixmap
        // made for a 2x screen fills the 30 × 30 widget exactly. A smaller pixmap is scaled up to
        // the same size.
        if (!pixmap.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(QRectF(rect()), pixmap, QRectF(pixmap.rect()));
            return;
        }
        // Two points less on each side leave a 26 × 26 tile, centred in the space a real icon
        // would fill.
        const QRectF tile = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.fillPath(Drawing::roundedRect(tile, 7), Theme::cardWell().resolved(appearance));
        Symbols::paint(painter, u"questionmark.app.dashed", tile, 15, Symbols::Weight::regular,
                       Theme::ink3().resolved(appearance));
    }

private:
    // Kept as an icon, not as a pixmap: each paint asks it again, so a repaint is enough to show
    // an image that has become available and to follow a new pixel ratio.
    QIcon icon_;
};

// The row's remove control: a minus on a disc, red and opaque while the row is hovered.
class AppsRemoveButton final : public PaintedControl {
public:
    AppsRemoveButton() { setFixedSize(22, 22); }

    // The row passes its own hover state in, because the control has to light up while the pointer
    // is anywhere on the row, not just over these 22 points.
    void setRowHovered(bool hovered) {
        rowHovered_ = hovered;
        update();
    }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        const Appearance appearance = environment().appearance;
        painter.setOpacity(rowHovered_ ? 1 : 0.55);
        Symbols::paint(painter, u"minus.circle.fill", QRectF(rect()), 15, Symbols::Weight::regular,
                       (rowHovered_ ? Theme::del() : Theme::ink2()).resolved(appearance));
    }
    std::optional<FocusRing> focusRing() const override {
        // The ring is 25 points across, 1.5 wider than the control on each side, so it surrounds
        // the disc instead of covering it.
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()).adjusted(-1.5, -1.5, 1.5, 1.5));
        return FocusRing::accent(circle, environment().appearance);
    }

private:
    bool rowHovered_ = false;
};

// The layout both kinds of rows share: the icon, then the name over a second line in a small
// grey, then a gap of at least 8 points; the row is named after the application's identifier.
QHBoxLayout* appRow(QWidget* widget, const SettingsInstalledApp& app, AdaptiveColor nameColor,
                    const QString& secondLine) {
    widget->setObjectName(app.bundleIdentifier);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    row->addWidget(new AppsAppIcon(app.icon), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    for (ThemedLabel* label :
         {pageText(SettingsInstalledApps::isolated(app.name), 13, QFont::Medium, nameColor),
          pageText(secondLine, 11, QFont::Normal, Theme::ink3())}) {
        // A long name is cut at the row's end instead of widening the page.
        label->setMinimumWidth(1);
        texts->addWidget(label);
    }
    // The stretch gives the texts all the spare width, which pushes whatever a caller appends to
    // the returned layout, such as the remove control, to the right end.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    return row;
}

// One excluded application: its icon, name and identifier, and the remove control.
class AppsExcludedRow final : public QWidget {
public:
    AppsExcludedRow(const SettingsInstalledApp& app, std::function<void()> remove)
        : identifier_(app.bundleIdentifier) {
        // Qt sends HoverEnter and HoverLeave only to widgets with this attribute; without it
        // event() would never see them and the row would stay in its resting look.
        setAttribute(Qt::WA_Hover);
        QHBoxLayout* row =
            appRow(this, app, app.isInstalled ? Theme::ink() : Theme::ink2(),
                   SettingsInstalledApps::isolated(app.bundleIdentifier) +
                       (app.isInstalled ? QString() : QStringLiteral(" \u00B7 Not installed")));
        remove_ = new AppsRemoveButton;
        remove_->setToolTip(QStringLiteral("Allow Corvelle in ") + SettingsInstalledApps::isolated(app.name));
        remove_->setAccessibleName(QStringLiteral("Remove ") + app.name);
        remove_->setAction(std::move(remove));
        row->addWidget(remove_, 0, Qt::AlignVCenter);
    }

    const QString& identifier() const { return identifier_; }

protected:
    // Hover changes two things at once, the remove control and the row's own tint, so both are
    // repainted. The event still goes on to QWidget for its normal handling.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            hovered_ = event->type() == QEvent::HoverEnter;
            remove_->setRowHovered(hovered_);
            update();
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        if (!hovered_)
            return;
        QPainter painter(this);
        painter.fillRect(
            rect(), Drawing::withAlpha(Theme::ink().resolved(EnvironmentValues::at(this).appearance), 0.03));
    }

private:
    QString identifier_;
    AppsRemoveButton* remove_;
    bool hovered_ = false;
};

// The key of an entry of the excluded list (its row and the divider above it): the row's
// application, or none for the empty state.
QString entryKey(const QList<QWidget*>& rows, qsizetype index) {
    // Looks forward from index because a divider comes right before its row. In [A, divider, B],
    // index 0 gives A, while 1 and 2 both give B, so a divider enters and leaves together with the
    // row below it. The empty state has no such row after it and gets the empty key.
    for (qsizetype i = index; i < rows.size(); ++i)
        if (auto* row = dynamic_cast<AppsExcludedRow*>(rows[i]))
            return row->identifier();
    return {};
}

// One AI app: its icon, name and how Corvelle treats it.
QWidget* promptRow(const SettingsInstalledApp& app, bool isExcluded) {
    auto* widget = new QWidget;
    // Exclusion is tested first, so an excluded app says so even when it is not installed.
    const QString status = isExcluded        ? QStringLiteral("Excluded: Corvelle does not read text here")
                           : app.isInstalled ? QStringLiteral("Edited as a prompt")
                                             : QStringLiteral("Not installed");
    appRow(widget, app, app.isInstalled && !isExcluded ? Theme::ink() : Theme::ink2(), status);
    return widget;
}

QWidget* emptyState() {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 28, 0, 28);
    column->setSpacing(6);
    column->addWidget(
        new SymbolView(QStringLiteral("checkmark.seal"), 26, Symbols::Weight::regular, Theme::accentText()),
        0, Qt::AlignHCenter);
    column->addWidget(pageText(QStringLiteral("Corvelle works in every app"), 13, QFont::Medium), 0,
                      Qt::AlignHCenter);
    column->addWidget(pageText(QStringLiteral("Add apps where you never want suggestions."), 11.5,
                               QFont::Normal, Theme::ink2()),
                      0, Qt::AlignHCenter);
    return widget;
}

// The button that opens the "Add App" menu.
class AppsMenuButton final : public PaintedButton {
public:
    using PaintedButton::PaintedButton;
    QAccessible::Role accessibleRole() const override { return QAccessible::ButtonMenu; }
};

// Sets of identifiers: order and repetitions do not count.
bool sameSet(const QStringList& a, const QStringList& b) {
    // For example [a, b, a] equals [b, a], so a list that was merely reordered still counts as
    // unchanged.
    return QSet<QString>(a.begin(), a.end()) == QSet<QString>(b.begin(), b.end());
}

} // namespace

MainWindowAppsSection::MainWindowAppsSection(AppSettings& settings, QWidget* parent)
    : SettingsPage(
          QStringLiteral("Apps"),
          QStringLiteral("Corvelle never reads text in excluded apps. Terminals, code editors and password "
                         "managers are excluded from the start. In AI apps it edits your text as a prompt."),
          parent),
      settings_(settings) {
    auto* accessory = new QWidget;
    auto* buttons = new QHBoxLayout(accessory);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    restore_ = new PaintedButton(ButtonLabel::text(QStringLiteral("Restore Defaults")),
                                 BrandLinkButtonStyle(BrandButtonSize::regular));
    // Only the settings are written here; the rows follow through the change signal, as with every
    // other edit on the page.
    restore_->setAction(
        [this] { settings_.setExcludedBundleIdentifiers(AppSettings::defaultExcludedBundleIdentifiers()); });
    buttons->addWidget(restore_, 0, Qt::AlignVCenter);
    addButton_ = new AppsMenuButton(
        ButtonLabel{{LabelPart::symbol(QStringLiteral("plus"), 10, QFont::DemiBold),
                     LabelPart::text(QStringLiteral("Add App")),
                     LabelPart::symbol(QStringLiteral("chevron.down"), 7, QFont::DemiBold)},
                    5},
        BrandSecondaryButtonStyle(BrandButtonSize::regular));
    addButton_->setAccessibleName(QStringLiteral("Add App"));
    // The menu opens 4 points below the button's lower left corner. popup() returns at once, so
    // the button's action does not wait for a choice.
    addButton_->setAction(
        [this] { addMenu()->popup(addButton_->mapToGlobal(QPoint(0, addButton_->height() + 4))); });
    buttons->addWidget(addButton_, 0, Qt::AlignVCenter);

    excludedGroup_ = new SettingsGroup(QStringLiteral("Excluded apps"), std::nullopt, accessory);
    addWidget(excludedGroup_);
    promptGroup_ = new SettingsGroup(
        QStringLiteral("AI apps"),
        QStringLiteral(
            "In these apps your text is a prompt, so Corvelle edits it for the AI that will read it: the "
            "task comes first, each request is spelled out, and everything you said about the situation "
            "stays. Nothing is cut to make it shorter."));
    addWidget(promptGroup_);

    // The signal carries the new list before the store holds it.
    connect(&settings_, &AppSettings::excludedBundleIdentifiersChanged, this,
            &MainWindowAppsSection::rebuild);
    // The signal reports later changes only, so the first rows are made from the stored list.
    // There are no earlier rows yet, so nothing is animated.
    rebuild(settings_.excludedBundleIdentifiers());
    if (const auto& applications = Platform::current().applications)
        catalogueObservation_ = applications->observeCatalogue([this] { catalogueChanged(); });
}

void MainWindowAppsSection::catalogueChanged() {
    const auto& applications = Platform::current().applications;
    // Rows made before the installed applications were read showed every one as not installed.
    if (resolvedEarly_ && applications && applications->isLoaded())
        rebuild(excluded_);
    // Icons are looked up while painting, so views whose rows were kept need just a repaint to
    // pick up images that have arrived since.
    for (auto* view : findChildren<PaintedView*>())
        view->update();
}

QList<SettingsInstalledApp> MainWindowAppsSection::excludedApps() const {
    QList<SettingsInstalledApp> apps = SettingsInstalledApps::distinctApplications(excluded_);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Installed apps come first, then names in the user's collation order without regard to case:
    // installed "Zed" stands above a missing "Atom". The stable sort keeps apps with equal names
    // in their listed order, so they do not swap places between rebuilds.
    std::stable_sort(apps.begin(), apps.end(), [&](const auto& a, const auto& b) {
        if (a.isInstalled != b.isInstalled)
            return a.isInstalled;
        return collator.compare(a.name, b.name) < 0;
    });
    return apps;
}

// Keeps the order of PromptApps::all(). An app that is not installed takes its name from that list
// and has no icon, so its row shows the placeholder tile.
QList<SettingsInstalledApp> MainWindowAppsSection::promptApps() const {
    QList<SettingsInstalledApp> apps;
    for (const auto& entry : PromptApps::all()) {
        const SettingsInstalledApp resolved = SettingsInstalledApps::resolve(entry.bundleIdentifier);
        apps << (resolved.isInstalled ? resolved
                                      : SettingsInstalledApp{entry.bundleIdentifier, entry.name, {}, false});
    }
    return apps;
}

// Appends only what is new, once each: with [a, b] excluded, adding [b, c, c] stores [a, b, c]. If
// nothing is new, the settings are not touched.
void MainWindowAppsSection::add(const QStringList& identifiers) {
    const QStringList current = excluded_;
    QStringList kept;
    for (const auto& identifier : identifiers)
        if (!current.contains(identifier) && !kept.contains(identifier))
            kept << identifier;
    if (kept.isEmpty())
        return;
    settings_.setExcludedBundleIdentifiers(current + kept);
}

void MainWindowAppsSection::remove(const QString& identifier) {
    // Its row stands for every identifier of the application.
    QStringList kept = excluded_;
    // The identifiers that stay keep their stored order; the sorting seen on the page never
    // reaches the settings.
    kept.removeIf([&](const QString& listed) { return SettingsInstalledApps::isSameApplication(listed, identifier); });
    settings_.setExcludedBundleIdentifiers(kept);
}

void MainWindowAppsSection::chooseApplications() {
    SettingsInstalledApps::chooseApplications(this, [this](const QStringList& chosen) { add(chosen); });
}

// Renders the icon for 16 points at single and double density, so the menu gets small images for
// both kinds of screen.
QIcon MainWindowAppsSection::menuIcon(const QIcon& icon) {
    QIcon small;
    for (const double scale : {1.0, 2.0})
        small.addPixmap(icon.pixmap(QSize(16, 16), scale));
    return small;
}

// Replaces all rows of both groups from the list passed in. It must not read the list from the
// settings instead, since they may still hold the old one while their signal is being delivered.
void MainWindowAppsSection::rebuild(const QStringList& excluded) {
    excluded_ = excluded;
    const auto& applications = Platform::current().applications;
    // Remembered for catalogueChanged, which resolves the rows again once the catalogue is loaded.
    resolvedEarly_ = applications && !applications->isLoaded();
    // Rows arrive sliding down from the top and fading in, and leave fading out; the empty state
    // fades (Theme.spring).
    const bool animated = ViewTransition::animates(this) && !excludedRows_.isEmpty();
    const Curve curve = Curve::springy(Theme::spring);
    const auto transition = [](const QString& key) {
        return key.isEmpty()
                   ? ViewTransition::opacity()
                   : ViewTransition{ViewTransition::Kind::moveFromTop, ViewTransition::Kind::opacity};
    };
    // Comparing the keys before and after decides what moves. Going from [A, B] to [A, C], B fades
    // out, C slides in, and A is replaced by a new row without any transition. These keys have to
    // be collected before excludedRows_ is emptied below.
    QSet<QString> before;
    for (qsizetype i = 0; i < excludedRows_.size(); ++i)
        before << entryKey(excludedRows_, i);
    QSet<QString> after;
    const QList<SettingsInstalledApp> apps = excludedApps();
    for (const auto& app : apps)
        after << app.bundleIdentifier;
    // The empty state takes part under the empty key: removing the last app makes its row leave
    // and the empty state fade in.
    if (apps.isEmpty())
        after << QString();
    // Rows may be rebuilt from inside one of their own controls: they go once it is done.
    const QList<QWidget*> old = std::exchange(excludedRows_, {});
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (const QString key = entryKey(old, i); animated && !after.contains(key))
            ViewTransition::leave(old[i], transition(key), curve);
        // Deletion waits for the event loop, so hiding the row now keeps it from taking up space
        // beside its replacement.
        old[i]->hide();
        old[i]->deleteLater();
    }
    for (QWidget* row : std::exchange(promptRows_, {})) {
        row->hide();
        row->deleteLater();
    }
    if (apps.isEmpty())
        excludedRows_ << emptyState();
    for (const auto& app : apps) {
        if (!excludedRows_.isEmpty())
            excludedRows_ << new SettingsDivider(54);
        // The identifier is captured by value because the click comes long after this loop's list
        // is gone.
        excludedRows_ << new AppsExcludedRow(
            app, [this, identifier = app.bundleIdentifier] { remove(identifier); });
    }
    for (qsizetype i = 0; i < excludedRows_.size(); ++i) {
        excludedGroup_->addWidget(excludedRows_[i]);
        if (const QString key = entryKey(excludedRows_, i); animated && !before.contains(key)) {
            // Adding a widget to a parent already on screen does not show it by itself, so it is
            // made visible before its transition starts.
            excludedRows_[i]->show();
            ViewTransition::enter(excludedRows_[i], transition(key), curve);
        }
    }
    // These rows are remade on every change too, since their second line and name colour depend on
    // the excluded list. They change without animation.
    for (const auto& app : promptApps()) {
        if (!promptRows_.isEmpty())
            promptRows_ << new SettingsDivider(54);
        promptRows_ << promptRow(app, excluded_.contains(app.bundleIdentifier));
    }
    for (QWidget* row : promptRows_)
        promptGroup_->addWidget(row);
    // The button is offered only while the list differs from the defaults, whatever the order.
    restore_->setVisible(!sameSet(excluded_, AppSettings::defaultExcludedBundleIdentifiers()));
}

// The menu is created once and reused. Filling it here as well as on aboutToShow means a caller
// gets a complete menu even without opening it.
QMenu* MainWindowAppsSection::addMenu() {
    if (!menu_) {
        menu_ = new QMenu(this);
        menu_->setAccessibleName(QStringLiteral("Add App"));
        connect(menu_, &QMenu::aboutToShow, this, &MainWindowAppsSection::rebuildMenu);
    }
    rebuildMenu();
    return menu_;
}

void MainWindowAppsSection::rebuildMenu() {
    menu_->clear();
    menu_->addAction(QStringLiteral("Choose an App\u2026"), this, &MainWindowAppsSection::chooseApplications);
    QList<SettingsInstalledApp> offered;
    // Running apps that are already excluded are left out; if none remain, the menu ends after
    // "Choose an App…" with no empty "Running Now" section.
    for (const auto& app : runningApps_)
        if (!excluded_.contains(app.bundleIdentifier))
            offered << app;
    if (offered.isEmpty())
        return;
    menu_->addSection(QStringLiteral("Running Now"));
    for (const auto& app : offered) {
        QAction* action = menu_->addAction(SettingsInstalledApps::isolated(app.name), this,
                                           [this, identifier = app.bundleIdentifier] { add({identifier}); });
        if (!app.icon.isNull())
            action->setIcon(menuIcon(app.icon));
    }
}

// Only stores the list; the menu picks it up the next time it is filled.
void MainWindowAppsSection::refreshRunning() {
    runningApps_ = SettingsInstalledApps::running();
}

void MainWindowAppsSection::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    // A page drawn for a snapshot does not read the running apps, so its picture does not depend
    // on the machine. The second test keeps a repeated show event from starting another
    // observation.
    if (EnvironmentValues::at(this).snapshot || runningObservation_.isActive())
        return;
    // Read once up front, so the menu has its apps before the first change is reported.
    refreshRunning();
    if (const auto& applications = Platform::current().applications)
        runningObservation_ = applications->observeRunning([this] { refreshRunning(); });
}

void MainWindowAppsSection::hideEvent(QHideEvent* event) {
    // Running apps are not followed while the page is hidden. The last list is kept until the next
    // showEvent reads it afresh.
    runningObservation_.cancel();
    SettingsPage::hideEvent(event);
}

} // namespace corvelle
