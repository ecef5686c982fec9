/*
 * Builds the page that shows whether accessibility is granted and whether the app opens at login,
 * and lets the user act on both. The constructor creates the widgets once; afterwards
 * refreshAccessibility and refreshLoginItem only change their text, colour, state and visibility.
 * The accessibility card follows the changed signal of permissions_, while the login card is read
 * again when the application becomes active and after the switch is used. While the page is shown
 * it can hold a polling request on the shared permissions manager, begun in showEvent and ended in
 * hideEvent or the destructor.
 */
#include "CorvelleAppUI/MainWindow/MainWindowPermissionsSection.h"

#include "CorvelleAppUI/MainWindow/LaunchAtLoginControl.h"
#include "CorvelleAppUI/MainWindow/MainWindowParts.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Settings/SettingsLivePermissions.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsDivider.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/SettingsStatusPill.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "CorvelleAppUI/Support/ViewTransition.h"
#include "CorvelleUIKit/Drawing.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <exception>

namespace corvelle {

namespace {

// The number of a step on a faint accent disc, 17 points across.
class StepNumber final : public PaintedView {
public:
    explicit StepNumber(int number) : number_(number) {
        setFixedSize(17, 17);
        setAccessibleName(QString());
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        const Appearance appearance = environment().appearance;
        // The disc is filled without an outline, so it covers the full 17 by 17 rectangle; the pen
        // set after it colours the digit alone.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Drawing::withAlpha(Theme::accent().resolved(appearance), 0.12));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(Theme::accentText().resolved(appearance));
        painter.setFont(ThemedLabel::systemFont(10, QFont::Bold));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
};

// The returned widget has no parent until the caller adds it to a layout. The number keeps its own
// width and the text, with stretch 1, takes the rest.
QWidget* step(int number, const QString& text) {
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new StepNumber(number), 0, Qt::AlignVCenter);
    // The steps wrap: the button beside them keeps its whole label at every window size.
    row->addWidget(pageText(text, 12, QFont::Normal, Theme::ink2(), true), 1, Qt::AlignVCenter);
    return widget;
}

// A row under a settings row, lined up with its title: 52 points in, 14 from the trailing edge.
QHBoxLayout* indentedRow(QWidget* widget, int top, int bottom) {
    // Passing the widget to the constructor installs the layout on it, so the widget owns the row
    // and callers must not give it a second layout.
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(52, top, 14, bottom);
    row->setSpacing(12);
    return row;
}

} // namespace

// The constructor numbers these by position, so their order here is the order and numbering the
// user sees.
QStringList MainWindowPermissionsSection::steps() {
    return {QStringLiteral("Click Turn On Accessibility."),
            QStringLiteral("Corvelle switches on your desktop's accessibility support."),
            QStringLiteral("This page updates by itself.")};
}

QString MainWindowPermissionsSection::switchNote() {
    return QStringLiteral("Corvelle knows no accessibility settings on this desktop. The switch is "
                          "org.a11y.Status IsEnabled on the session bus; to turn it off, run "
                          "busctl --user set-property org.a11y.Bus /org/a11y/bus org.a11y.Status "
                          "IsEnabled b false");
}

bool MainWindowPermissionsSection::showsSwitchNote() const {
    // isHidden() looks at the note's own flag, so the answer also holds while the page or its
    // window is not on screen; isVisible() would be false then.
    return !switchNote_->isHidden();
}

// loginItem must not be null: it is used before the constructor returns. The page shares ownership
// of it, so it stays valid for the button and switch handlers.
MainWindowPermissionsSection::MainWindowPermissionsSection(std::shared_ptr<LaunchAtLoginControl> loginItem,
                                                           QWidget* parent)
    : SettingsPage(QStringLiteral("Permissions"),
                   QStringLiteral("Corvelle asks for one permission, and only uses it while you write."),
                   parent),
      loginItem_(std::move(loginItem)), permissions_(new SettingsLivePermissions(this)) {
    // Required: accessibility.
    auto* required = new SettingsGroup(QStringLiteral("Required"), std::nullopt);
    pill_ = new SettingsStatusPill(QStringLiteral("Not allowed"), Theme::warning());
    accessibilityRow_ = new SettingsRow(
        QStringLiteral("hand.raised.fill"), Theme::warning(), QStringLiteral("Accessibility"),
        QStringLiteral(
            "Lets Corvelle read the text in the focused field and replace it when you accept a suggestion."),
        pill_);
    required->addWidget(accessibilityRow_);
    required->addWidget(new SettingsDivider(52));

    // grantedPart_ and missingPart_ share the place under the divider. Both are built here, and
    // refreshAccessibility shows one of them depending on the permission.
    grantedPart_ = new QWidget;
    auto* granted = indentedRow(grantedPart_, 12, 12);
    granted->addWidget(pageText(QStringLiteral("Corvelle reads only the field you're typing in, and never in "
                                               "excluded apps."),
                                11.5, QFont::Normal, Theme::ink2(), true),
                       1);
    granted->addSpacing(8);
    settingsButton_ = new PaintedButton(ButtonLabel::text(QStringLiteral("Open Accessibility Settings")),
                                        BrandSecondaryButtonStyle(BrandButtonSize::regular));
    settingsButton_->setAction([this] {
        // A button never does nothing: where no settings program is known, say what to use.
        noSettingsApp_ = !PermissionsManager::shared().openAccessibilitySettings();
        // The refresh reads noSettingsApp_ to decide on the note, so the flag has to be stored
        // first. A later click that does open the settings clears it and hides the note again.
        refreshAccessibility();
    });
    settingsButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    granted->addWidget(settingsButton_, 0, Qt::AlignVCenter);
    required->addWidget(grantedPart_);
    switchNote_ = pageText(switchNote(), 11.5, QFont::Normal, Theme::ink2(), true);
    // Lets the user select and copy the command that the note spells out.
    switchNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    switchNote_->setContentsMargins(52, 0, 14, 12);
    required->addWidget(switchNote_);

    missingPart_ = new QWidget;
    auto* missing = indentedRow(missingPart_, 12, 12);
    auto* stepColumn = new QVBoxLayout;
    stepColumn->setSpacing(5);
    // Incremented before use, so the three texts are numbered 1, 2 and 3.
    int number = 0;
    for (const QString& text : steps())
        stepColumn->addWidget(step(++number, text));
    missing->addLayout(stepColumn, 1);
    missing->addSpacing(8);
    requestButton_ = new PaintedButton(ButtonLabel::symbolAndText(QStringLiteral("arrow.up.forward.app"),
                                                                  QStringLiteral("Turn On Accessibility")),
                                       BrandPrimaryButtonStyle(BrandButtonSize::large));
    // Nothing on the page changes here; the card follows when permissions_ next emits changed.
    requestButton_->setAction([] { PermissionsManager::shared().requestAccessibility(); });
    requestButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    missing->addWidget(requestButton_, 0, Qt::AlignVCenter);
    required->addWidget(missingPart_);
    addWidget(required);

    // Optional: the login item.
    auto* optional = new SettingsGroup(QStringLiteral("Optional"), std::nullopt);
    loginSwitch_ = new ToggleSwitch(QStringLiteral("Open Corvelle at login"));
    connect(loginSwitch_, &ToggleSwitch::toggled, this, &MainWindowPermissionsSection::apply);
    loginRow_ = new SettingsRow(QStringLiteral("power"), Theme::accent(),
                                QStringLiteral("Open Corvelle at login"), QString(), loginSwitch_);
    optional->addWidget(loginRow_);
    notePart_ = new QWidget;
    auto* note = indentedRow(notePart_, 0, 12);
    note->setSpacing(8);
    noteIcon_ = new SymbolView(QStringLiteral("info.circle.fill"), 12, Symbols::Weight::regular,
                               Theme::accentText(), 14);
    note->addWidget(noteIcon_, 0, Qt::AlignVCenter);
    // Starts empty; refreshLoginItem fills it whenever there is something to say, the first time
    // at the end of this constructor.
    noteText_ = pageText(QString(), 11.5, QFont::Normal, Theme::ink2(), true);
    note->addWidget(noteText_, 1, Qt::AlignVCenter);
    note->addSpacing(8);
    loginItemsButton_ = new PaintedButton(ButtonLabel::text(QStringLiteral("Open Startup Applications")),
                                          BrandSecondaryButtonStyle(BrandButtonSize::regular));
    loginItemsButton_->setAction([this] { loginItem_->openSystemSettings(); });
    note->addWidget(loginItemsButton_, 0, Qt::AlignVCenter);
    optional->addWidget(notePart_);
    addWidget(optional);

    connect(permissions_, &SettingsLivePermissions::changed, this,
            &MainWindowPermissionsSection::refreshAccessibility);
    // The user may have approved the login item elsewhere meanwhile.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            // errorMessage_ is left alone here, so the message of a failed change stays until a
            // later change succeeds.
            readLoginItem();
            refreshLoginItem();
        }
    });
    // Gives both cards their first state. The login item has to be read before its refresh, which
    // draws from the stored answers.
    refreshAccessibility();
    readLoginItem();
    refreshLoginItem();
}

MainWindowPermissionsSection::~MainWindowPermissionsSection() {
    // Destruction does not pass through this class's hideEvent, so a page destroyed while shown
    // gives its polling request back here. If it was already ended, the call does nothing.
    setPolling(false);
}

bool MainWindowPermissionsSection::isGranted() const {
    return permissions_->state().isAccessibilityGranted;
}

// A failure takes precedence over a pending approval. With neither there is no note, and
// refreshLoginItem hides the whole note row.
std::optional<QString> MainWindowPermissionsSection::loginNote() const {
    if (errorMessage_)
        return errorMessage_;
    if (requiresApproval_)
        return QStringLiteral("Approve Corvelle in your desktop's startup applications settings.");
    return std::nullopt;
}

void MainWindowPermissionsSection::refreshAccessibility() {
    const bool granted = isGranted();
    // A change of the state moves the row with Theme.spring: the symbol's tint and the pill
    // cross-fade, and the steps and the note fade out and in.
    const bool animated = shownGranted_ && *shownGranted_ != granted && ViewTransition::animates(this);
    // Stored after the comparison above, which needs the earlier value. On the first call there is
    // none, so the page appears without animation; a repeated call with the same state does not
    // animate either, and only a real flip, say false to true, can.
    shownGranted_ = granted;
    const Curve curve = Curve::springy(Theme::spring);
    // Kept as one function so that the animated and the immediate path apply the same changes. It
    // captures the local granted by reference, so it must not be kept and run after this method
    // returns.
    const auto showRow = [&] {
        accessibilityRow_->setTint(granted ? Theme::accent() : Theme::warning());
        pill_->setText(granted ? QStringLiteral("Allowed") : QStringLiteral("Not allowed"));
        pill_->setColor(granted ? Theme::good() : Theme::warning());
        pill_->setSymbol(granted ? std::optional<QString>(QStringLiteral("checkmark")) : std::nullopt);
    };
    if (animated) {
        ViewTransition::crossFade(accessibilityRow_, showRow, curve);
        // When the permission arrives, missingPart_ fades out and grantedPart_ fades in; when it
        // is withdrawn, the two swap roles.
        ViewTransition::setShown(granted ? missingPart_ : grantedPart_, false, ViewTransition::opacity(),
                                 curve);
        ViewTransition::setShown(granted ? grantedPart_ : missingPart_, true, ViewTransition::opacity(),
                                 curve);
    } else {
        showRow();
        grantedPart_->setVisible(granted);
        missingPart_->setVisible(!granted);
    }
    // The flag outlives a loss of the permission, so both conditions are needed: the note goes
    // away with the granted part and returns with it.
    switchNote_->setVisible(granted && noSettingsApp_);
}

// Stores the two answers that loginNote and refreshLoginItem work from. Call it before
// refreshLoginItem whenever the login item may have changed, or the card shows the old state.
void MainWindowPermissionsSection::readLoginItem() {
    isEnabled_ = loginItem_->isEnabled();
    requiresApproval_ = loginItem_->requiresApproval();
}

void MainWindowPermissionsSection::refreshLoginItem() {
    // Asked afresh on each refresh, unlike the enabled and approval answers, which come from
    // readLoginItem. When it is false the switch still shows the stored state but cannot be used.
    const bool available = loginItem_->isAvailable();
    loginRow_->setDetail(available
                             ? QStringLiteral("Start quietly in the tray when you log in.")
                             : QStringLiteral("Available when Corvelle runs from its installed location."));
    loginSwitch_->setOn(isEnabled_);
    loginSwitch_->setEnabled(available);
    const auto message = loginNote();
    // The note slides down from the top fading in, and back up fading out (Theme.spring).
    const Curve curve = Curve::springy(Theme::spring);
    // Hiding starts before the lines below empty the label. Showing comes last instead, once text,
    // icon and button have their new content.
    if (!message)
        ViewTransition::setShown(notePart_, false, ViewTransition::moveFromTop(), curve);
    noteText_->setText(message.value_or(QString()));
    // Tests the error first, as loginNote does, so the icon matches the text when an error and a
    // pending approval exist together.
    noteIcon_->setSymbol(errorMessage_ ? QStringLiteral("exclamationmark.triangle.fill")
                                       : QStringLiteral("info.circle.fill"));
    noteIcon_->setColor(errorMessage_ ? Theme::del() : Theme::accentText());
    // Depends on the approval alone, so the button also appears beside an error message while
    // approval is pending.
    loginItemsButton_->setVisible(requiresApproval_);
    if (message)
        ViewTransition::setShown(notePart_, true, ViewTransition::moveFromTop(), curve);
}

// Runs when the user flips the switch. If set(true) throws with the text "denied" and the item is
// still disabled, the message is stored, the read returns false, the switch goes back to off and
// the note shows "denied" with the warning triangle.
void MainWindowPermissionsSection::apply(bool on) {
    try {
        loginItem_->set(on);
        // Reached only when set() did not throw, so a successful change removes the message of an
        // earlier failure.
        errorMessage_.reset();
    } catch (const std::exception& error) {
        errorMessage_ = QString::fromUtf8(error.what());
    }
    // The switch shows what the desktop now holds: a failed change snaps back.
    readLoginItem();
    refreshLoginItem();
}

// Keeps begin and end calls on the shared manager paired: a repeated request for the same state
// returns early. After a hideEvent, for example, the destructor's call finds polling_ already
// false and does not end it twice.
void MainWindowPermissionsSection::setPolling(bool polling) {
    if (polling == polling_)
        return;
    polling_ = polling;
    if (polling)
        PermissionsManager::shared().beginPolling();
    else
        PermissionsManager::shared().endPolling();
}

void MainWindowPermissionsSection::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    // A pinned state (the snapshot renderer's) needs no fresh trust.
    const EnvironmentValues values = EnvironmentValues::at(this);
    // With a snapshot or an override in effect polling never begins, and the setPolling(false) of
    // a later hide is then a no-op.
    if (!values.snapshot && !EnvironmentValues::at(this, settingsPermissionsOverride))
        setPolling(true);
}

void MainWindowPermissionsSection::hideEvent(QHideEvent* event) {
    // A hidden page holds no polling request; the next show event can begin a new one.
    setPolling(false);
    SettingsPage::hideEvent(event);
}

} // namespace corvelle
