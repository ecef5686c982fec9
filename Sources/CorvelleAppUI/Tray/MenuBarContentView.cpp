/*
 * Builds the tray panel's widgets once and afterwards only updates them. Changes in permissions,
 * usage and updates arrive through scheduleRefresh(), and refresh() then reads the current values
 * from the shared objects and writes them into the widgets. The panel remembers only the last
 * status it showed, to tell whether to animate a new one. build() must run before the first
 * refresh(), which uses the widgets it made. Actions close the panel through dismiss(), except for
 * quitting, which ends the application directly.
 */
#include "CorvelleAppUI/Tray/MenuBarContentView.h"

#include "CorvelleAppUI/MainWindow/MainWindowRouter.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Settings/SettingsLivePermissions.h"
#include "CorvelleAppUI/Settings/SettingsStatusLook.h"
#include "CorvelleAppUI/Support/AssistantSwitch.h"
#include "CorvelleAppUI/Support/MenuBarRow.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/ProminentButtonStyle.h"
#include "CorvelleAppUI/Support/SettingsAnimatedNumber.h"
#include "CorvelleAppUI/Support/SettingsStatusDot.h"
#include "CorvelleAppUI/Support/ShortcutKeys.h"
#include "CorvelleAppUI/Support/SymbolTile.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ViewTransition.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/AppUpdates.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Text/Models.h"
#include "CorvelleShared/Text/SuggestionStore.h"
#include "CorvelleShared/Theme/BrandMark.h"
#include "CorvelleShared/Theme/ColorMix.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/PaintedView.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

namespace corvelle {

namespace {

// The label texts of the panel.
const QString quitShortcut = QStringLiteral("Ctrl+Q");

QFont systemFont(double size, QFont::Weight weight = QFont::Normal) {
    return ThemedLabel::systemFont(size, weight);
}

// The brand tile at the head of the panel; decorative.
class MenuBarBrandTile final : public PaintedView {
public:
    explicit MenuBarBrandTile(double size) : size_(size) {
        setFixedSize(int(size), int(size));
        setAccessibleName(QString());
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        BrandTile(size_).paint(painter, QPointF(0, 0), environment().appearance);
    }

private:
    double size_;
};

// One symbol image in a foreground style, as a view of its own (the week line's chart).
class MenuBarSymbol final : public PaintedView {
public:
    MenuBarSymbol(QString name, double size, ForegroundStyle foreground)
        : name_(std::move(name)), size_(size), foreground_(std::move(foreground)) {
        // The symbol's measured box is rounded up to whole points, so a fractional size is not cut
        // off at the widget's edge.
        const QSizeF box = Symbols::size(name_, size_);
        setFixedSize(int(std::ceil(box.width())), int(std::ceil(box.height())));
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        const EnvironmentValues values = environment();
        Symbols::paint(painter, name_, QRectF(rect()), size_, Symbols::Weight::regular,
                       foreground_.resolve(values.appearance, values.foreground));
    }

private:
    QString name_;
    double size_;
    ForegroundStyle foreground_;
};

// The week line: its items 6 points apart while they fit, drawn closer (to 2) where the figures
// and the desktop's font need more than the panel's width, rather than cutting words off.
class MenuBarStatsLine final : public QHBoxLayout {
public:
    static constexpr int spacingWhenRoomy = 6;
    static constexpr int tightestSpacing = 2;

    MenuBarStatsLine() { setSpacing(spacingWhenRoomy); }

    void setGeometry(const QRect& rect) override {
        int natural = contentsMargins().left() + contentsMargins().right();
        // The count starts at -1 because n items have n - 1 gaps. Empty items, such as the closing
        // stretch or a hidden widget, add neither width nor a gap.
        int gaps = -1;
        for (int i = 0; i < count(); ++i) {
            if (QLayoutItem* item = itemAt(i); !item->isEmpty()) {
                natural += item->sizeHint().width();
                ++gaps;
            }
        }
        // With 7 gaps, items and margins needing 270 in a width of 300 leave 30, so the spacing is
        // 4. Room for 8 is held to 6, and a shortage ends at 2. One item or none has no gap to
        // divide by.
        const int fitting =
            gaps > 0 ? std::clamp((rect.width() - natural) / gaps, tightestSpacing, spacingWhenRoomy)
                     : spacingWhenRoomy;
        // Setting the spacing invalidates the layout's cached sizes, so it happens only on a
        // change, and before the base class places the items with it.
        if (fitting != spacing())
            setSpacing(fitting);
        QHBoxLayout::setGeometry(rect);
    }
};

// A horizontal rule of Theme.cardRule, 1 point high, inset 14 on both sides.
class MenuBarSeparator final : public PaintedView {
public:
    MenuBarSeparator() {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Separator; }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        // A panel 300 wide gets a rule from 14 to 286.
        painter.fillRect(QRectF(14, 0, width() - 28, 1),
                         Theme::cardRule().resolved(environment().appearance));
    }
};

// One warning card: the symbol on a warning tile, the title and detail, and the fix button, on a
// faint warning-tinted rounded rectangle.
class MenuBarWarning final : public PaintedView {
public:
    MenuBarWarning(const QString& symbol, const QString& title, const QString& detail, const QString& action,
                   std::function<void()> perform) {
        setAccessibleName(title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        row->addWidget(new SymbolTile(symbol, SymbolTile::Style::settings(22, Theme::warning())), 0,
                       Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(new ThemedLabel(title, systemFont(12, QFont::DemiBold)));
        texts->addWidget(
            new ThemedLabel(detail, systemFont(11), ForegroundStyle::secondary(), /*wraps=*/true));
        // Only the texts have a stretch factor, so they take the width the tile and the button
        // leave, and a long detail wraps instead of pushing the button out.
        row->addLayout(texts, 1);
        row->addSpacing(6);
        button_ = new PaintedButton(ButtonLabel::text(action),
                                    ProminentButtonStyle(Theme::warning(), ControlSize::small));
        button_->setAction(std::move(perform));
        row->addWidget(button_, 0, Qt::AlignVCenter);
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    PaintedButton* button() const { return button_; }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        const QColor warning = Theme::warning().resolved(environment().appearance);
        const QPainterPath shape = Drawing::roundedRect(QRectF(rect()), 9);
        painter.fillPath(shape, Drawing::withAlpha(warning, 0.1));
        // The shape fills the whole widget, so a line centred on its outline would lose its outer
        // half at the edge; this one is stroked inside.
        Drawing::strokeInside(painter, shape, Drawing::withAlpha(warning, 0.25), 1);
    }

private:
    PaintedButton* button_;
};

// "Polish now": an accent rounded rectangle with a soft accent shadow, brighter and with a deeper
// shadow under the pointer, scaled to 0.98 while pressed (the press style), dimmed and greyed
// while the assistant cannot run. The widget keeps room around the button for its shadow.
class MenuBarPolishStyle final : public ButtonStyle {
public:
    // Left, top, right, bottom. Under full hover the shadow is 8 deep and falls 2 lower, hence 8 -
    // 2 above, 8 + 2 below and 8 at the sides. A deeper shadow in paint() needs more room here, or
    // the widget's edge cuts it.
    static constexpr QMarginsF shadowRoom{8, 6, 8, 10};
    static constexpr double paddingX = 12, paddingY = 9, radius = 9;

    QSizeF sizeThatFits(const ButtonLabel& label, Appearance appearance) const override {
        const QSizeF natural = label.naturalSize(defaults(appearance));
        // The shadow's room counts towards the size: a label of 100 × 16 asks for 140 × 50, of
        // which the body is 124 × 34.
        return {natural.width() + 2 * paddingX + shadowRoom.left() + shadowRoom.right(),
                natural.height() + 2 * paddingY + shadowRoom.top() + shadowRoom.bottom()};
    }
    bool stretchesHorizontally() const override { return true; }
    QPainterPath hitArea(const QRectF& bounds) const override {
        // Only the visible body reacts to the pointer; the room around it does not.
        return Drawing::roundedRect(bounds.marginsRemoved(shadowRoom), radius);
    }
    std::optional<FocusRing> focusRing(const QRectF& bounds, Appearance appearance) const override {
        const QRectF body = bounds.marginsRemoved(shadowRoom);
        // The ring's path lies 3.5 outside the body, and its radius grows by the same 3.5 to 12.5,
        // so the two curves stay parallel.
        return FocusRing::accent(Drawing::roundedRect(body.adjusted(-3.5, -3.5, 3.5, 3.5), radius + 3.5),
                                 appearance);
    }
    // The fill: Theme.accent brightened by up to 0.05 with the hover, greyed when disabled.
    static QColor fill(const QColor& accent, double hover, bool enabled) {
        QColor color = accent;
        // The same lift goes to each channel, capped at 1: at full hover 0.5 becomes 0.55 and 0.97
        // becomes 1.
        const double lift = 0.05 * hover;
        color.setRgbF(std::min(1.0, color.redF() + lift), std::min(1.0, color.greenF() + lift),
                      std::min(1.0, color.blueF() + lift));
        if (!enabled)
            color = desaturated(color);
        return color;
    }
    // Saturation 0.2: the colour moved 80 % of the way to its own luminance.
    static QColor desaturated(const QColor& color) {
        // The three weights add up to 1, so a grey keeps its value; pure red has a luminance of
        // 0.2126.
        const float grey = float(0.2126 * color.redF() + 0.7152 * color.greenF() + 0.0722 * color.blueF());
        return Theme::mix(QColor::fromRgbF(grey, grey, grey, color.alphaF()), color, 0.2);
    }

    void paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
               const ButtonStyleState& state) const override {
        const QRectF body = bounds.marginsRemoved(shadowRoom);
        const QColor accent = Theme::accent().resolved(state.appearance);
        painter.save();
        // Multiplied, so an opacity the painter already carries, from a fade for example, is kept
        // rather than replaced.
        painter.setOpacity(painter.opacity() * (state.enabled ? 1 : 0.45));
        // Pressed: 0.98 about the centre.
        const double scale = 1 - 0.02 * state.press;
        // Moving the centre to the origin, scaling and moving back keeps the centre in place: at
        // full press a body 200 wide shrinks to 196, by 2 on each side.
        painter.translate(body.center());
        painter.scale(scale, scale);
        painter.translate(-body.center());
        const QPainterPath shape = Drawing::roundedRect(body, radius);
        // A disabled button ignores the pointer, so neither its fill nor its shadow reacts to it.
        const double hover = state.enabled ? state.hover : 0;
        // The shadow goes from strength 0.2 and depth 4 at rest to 0.35 and 8 under full hover.
        // Its colour is greyed together with the fill when disabled.
        Drawing::drawShadow(
            painter, shape,
            Drawing::withAlpha(state.enabled ? accent : desaturated(accent), 0.2 + 0.15 * hover),
            4 + 4 * hover, QPointF(0, 2));
        painter.fillPath(shape, fill(accent, hover, state.enabled));
        ButtonLabel::Defaults labelDefaults = defaults(state.appearance);
        labelDefaults.animates = state.animates;
        // The label is const, so a copy takes the left alignment that this style imposes whatever
        // the label asked for.
        ButtonLabel leading = label;
        leading.alignment = Qt::AlignLeft;
        leading.paint(painter, body.adjusted(paddingX, paddingY, -paddingX, -paddingY), labelDefaults,
                      state.now);
        painter.restore();
    }

private:
    // Used by both sizeThatFits() and paint(), so the label is measured with the same font
    // settings it is drawn with.
    static ButtonLabel::Defaults defaults(Appearance appearance) {
        ButtonLabel::Defaults defaults;
        defaults.size = 13;
        defaults.weight = QFont::DemiBold;
        defaults.color = Qt::white;
        defaults.appearance = appearance;
        return defaults;
    }
};

ButtonLabel polishLabel() {
    ButtonLabel label;
    label.spacing = 8;
    label.alignment = Qt::AlignLeft;
    // The key hint is read from the shortcut's own definition, so changing the shortcut there
    // changes the hint too.
    label.parts = {LabelPart::symbol(QStringLiteral("wand.and.sparkles"), 13, QFont::DemiBold),
                   LabelPart::text(QStringLiteral("Polish now"), 13, QFont::DemiBold), LabelPart::spacer(6),
                   LabelPart::shortcut(Shortcuts::reviewNow.toString(), 11, QFont::Medium).withOpacity(0.8)};
    return label;
}

} // namespace

MenuBarContentView::MenuBarContentView(std::function<void()> openMainWindow, QWidget* parent)
    : QWidget(parent), openMainWindow_(std::move(openMainWindow)),
      terminate_([] { QCoreApplication::quit(); }) {
    setObjectName(QStringLiteral("MenuBarContentView"));
    // The width is fixed, so warnings and the updates row coming or going change only the height.
    setFixedWidth(width);
    permissions_ = new SettingsLivePermissions(this);
    build();
    // The sources share one slot because refresh() rereads everything and does not need to know
    // what changed.
    connect(permissions_, &SettingsLivePermissions::changed, this, &MenuBarContentView::scheduleRefresh);
    connect(&UsageStats::shared(), &UsageStats::weekChanged, this, &MenuBarContentView::scheduleRefresh);
    connect(&AppUpdates::shared(), &AppUpdates::isAvailableChanged, this,
            &MenuBarContentView::scheduleRefresh);
    connect(&AppUpdates::shared(), &AppUpdates::canCheckChanged, this, &MenuBarContentView::scheduleRefresh);
    connect(&AppUpdates::shared(), &AppUpdates::waitingVersionChanged, this,
            &MenuBarContentView::scheduleRefresh);
    // Fills the widgets for the first time. There is no earlier look to fade from, so nothing
    // animates.
    refresh(false);
}

MenuBarContentView::~MenuBarContentView() {
    // A polish request still waiting for its delay is dropped when the panel goes.
    polishTimer_.cancel();
}

SettingsAppStatus MenuBarContentView::status() const {
    return permissions_->status(AppSettings::shared().isEnabled());
}

void MenuBarContentView::build() {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // 1. Header: the tile, the name over the status, and the switch.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 12);
    header->setSpacing(10);
    header->addWidget(new MenuBarBrandTile(30), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new ThemedLabel(AppInfo::name, systemFont(13.5, QFont::DemiBold)));
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(5);
    // The colour and pulse given here are only a start: no status has been shown yet, so the
    // constructor's refresh() sets the real ones along with the title.
    dot_ = new SettingsStatusDot(Theme::good(), true, 6);
    statusLine->addWidget(dot_, 0, Qt::AlignVCenter);
    statusTitle_ = new ThemedLabel(QString(), systemFont(11.5), ForegroundStyle::secondary());
    statusLine->addWidget(statusTitle_, 1);
    names->addLayout(statusLine);
    header->addLayout(names, 1);
    header->addSpacing(8);
    switch_ = new AssistantSwitch(ControlSize::small);
    // The switch only writes the setting. refresh() reads it back through showAssistant(), so the
    // setting decides what the switch shows.
    connect(switch_, &ToggleSwitch::toggled, this, [](bool on) { AppSettings::shared().setIsEnabled(on); });
    header->addWidget(switch_, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    // 2. Warnings, accessibility first; the block takes no room without them.
    warnings_ = new QWidget;
    auto* warningStack = new QVBoxLayout(warnings_);
    warningStack->setContentsMargins(10, 0, 10, 10);
    warningStack->setSpacing(6);
    accessibilityWarning_ = new MenuBarWarning(
        QStringLiteral("hand.raised.fill"), QStringLiteral("Accessibility is off"),
        QStringLiteral("Corvelle can't read what you write."), QStringLiteral("Fix"), [this] {
            dismiss();
            PermissionsManager::shared().requestAccessibility();
        });
    accountWarning_ =
        new MenuBarWarning(QStringLiteral("person.fill"), QStringLiteral("Not signed in"),
                           QStringLiteral("Sign in to get suggestions."), QStringLiteral("Sign In"), [this] {
                               // The section is chosen before the window is opened, so the
                               // selection is already in place when it comes up.
                               MainWindowRouter::shared().setSelection(MainWindowSection::account);
                               dismiss();
                               if (openMainWindow_)
                                   openMainWindow_();
                           });
    warningStack->addWidget(accessibilityWarning_);
    warningStack->addWidget(accountWarning_);
    stack->addWidget(warnings_);

    // 3. Separator, 4. "Polish now".
    stack->addWidget(new MenuBarSeparator);
    auto* polishBox = new QHBoxLayout;
    const QMarginsF room = MenuBarPolishStyle::shadowRoom;
    // The button's widget includes its shadow room, so that room is taken off the margins: 10 - 8
    // at the sides, 12 - 6 above and 12 - 10 below. The visible body then stands 10 from the sides
    // and 12 from the rows above and below. The max() keeps the bottom margin from going negative
    // if the room grows beyond 12.
    polishBox->setContentsMargins(10 - int(room.left()), 12 - int(room.top()), 10 - int(room.right()),
                                  std::max(0, 12 - int(room.bottom())));
    polishButton_ = new PaintedButton(polishLabel(), MenuBarPolishStyle());
    polishButton_->setToolTip(QStringLiteral("Rewrite the text you're writing"));
    polishButton_->setAction([this] { polish(); });
    polishBox->addWidget(polishButton_);
    stack->addLayout(polishBox);

    // 5. This week's figures, on one line.
    auto* week = new MenuBarStatsLine;
    week->setContentsMargins(14, 0, 14, 12);
    week->addWidget(new MenuBarSymbol(QStringLiteral("chart.bar.fill"), 10, ForegroundStyle::tertiary()), 0,
                    Qt::AlignVCenter);
    auto text = [](const QString& value, ForegroundStyle style = ForegroundStyle::secondary()) {
        return new ThemedLabel(value, systemFont(11.5), std::move(style));
    };
    week->addWidget(text(QStringLiteral("This week")));
    week->addWidget(text(QStringLiteral("·"), ForegroundStyle::tertiary()));
    accepted_ = new SettingsAnimatedNumber(0, QString());
    wordsSaved_ = new SettingsAnimatedNumber(0, QString());
    for (SettingsAnimatedNumber* number : {accepted_, wordsSaved_}) {
        number->setFont(systemFont(11.5, QFont::DemiBold));
        number->setForeground(ForegroundStyle::secondary());
    }
    week->addWidget(accepted_);
    week->addWidget(text(QStringLiteral("polished")));
    week->addWidget(text(QStringLiteral("·"), ForegroundStyle::tertiary()));
    week->addWidget(wordsSaved_);
    wordsLabel_ = text(QStringLiteral("words saved"));
    week->addWidget(wordsLabel_);
    // Takes the spare width at the end, so the items stay together on the left.
    week->addStretch(1);
    stack->addLayout(week);

    // 6. Separator, 7. the rows.
    stack->addWidget(new MenuBarSeparator);
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(1);
    auto* open = new MenuBarRow(QStringLiteral("Open Corvelle…"), QStringLiteral("macwindow"));
    open->setAction([this] {
        dismiss();
        if (openMainWindow_)
            openMainWindow_();
    });
    rows->addWidget(open);
    updatesRow_ =
        new MenuBarRow(QStringLiteral("Check for Updates…"), QStringLiteral("arrow.triangle.2.circlepath"));
    updatesRow_->setAction([this] {
        dismiss();
        AppUpdates::shared().checkForUpdates();
    });
    rows->addWidget(updatesRow_);
    quitRow_ = new MenuBarRow(QStringLiteral("Quit Corvelle"), QStringLiteral("power"), quitShortcut);
    // Quitting ends the process directly; the panel is not closed first.
    quitRow_->setAction([this] {
        if (terminate_)
            terminate_();
    });
    rows->addWidget(quitRow_);
    stack->addLayout(rows);

    // The shortcut triggers the row instead of quitting by itself, so key and click take one path.
    // With the window context it works whichever widget of the panel has the focus.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, quitRow_, &PaintedButton::trigger);
}

void MenuBarContentView::scheduleRefresh() {
    refreshCall_.schedule();
}

void MenuBarContentView::refresh(bool animated) {
    // Animation needs both the caller's wish and a panel on screen. The parameter is overwritten
    // before the lambdas below capture it, so they all follow the combined answer.
    animated = animated && ViewTransition::animates(this);
    const Curve curve = Curve::springy(Theme::spring);
    // A new status cross-fades the dot, the title and the polish button, and the warning block
    // slides down from the top fading in, or back up fading out.
    const auto change = [&](QWidget* widget, const std::function<void()>& show) {
        if (animated)
            ViewTransition::crossFade(widget, show, curve);
        else
            show();
    };
    const auto setShown = [&](QWidget* widget, bool shown, const ViewTransition& transition) {
        if (animated)
            ViewTransition::setShown(widget, shown, transition, curve);
        else
            widget->setVisible(shown);
    };
    const SettingsAppStatus current = status();
    const auto showStatus = [this, &current] {
        const SettingsStatusLook& look = SettingsStatusLook::of(current);
        dot_->setColor(look.dot);
        dot_->setPulsing(look.pulsing);
        statusTitle_->setText(look.panelTitle);
    };
    if (!shownStatus_ || *shownStatus_ != current) {
        // showStatus() sets the dot as well as the title, so only one of the two cross-fades
        // carries it and the dot's gets an empty change. The very first status has no old look and
        // is set directly.
        if (animated && shownStatus_) {
            // Both pictures are taken before showStatus() changes the dot and the title.
            ViewTransition::crossFade(
                dot_, [] {}, curve);
            ViewTransition::crossFade(statusTitle_, showStatus, curve);
        } else {
            showStatus();
        }
        // Kept for the next refresh, which leaves the dot and the title alone while the status
        // stays equal.
        shownStatus_ = current;
    }

    switch_->showAssistant(AppSettings::shared().isEnabled());

    const SettingsPermissionsState inputs = permissions_->state();
    const bool needsAccessibility = !inputs.isAccessibilityGranted;
    const bool needsSignIn = inputs.accountNeed == SettingsAccountNeed::signIn;
    const bool warns = needsAccessibility || needsSignIn;
    // The order matters. A block that goes is hidden before its cards, so the picture that slides
    // out still shows them; a block that comes is shown after its cards, so it enters with the
    // right ones. While the block is hidden its cards change without animating, since
    // ViewTransition::setShown() looks at their parent.
    if (!warns)
        setShown(warnings_, false, ViewTransition::moveFromTop());
    setShown(accessibilityWarning_, needsAccessibility, ViewTransition::opacity());
    setShown(accountWarning_, needsSignIn, ViewTransition::opacity());
    if (warns)
        setShown(warnings_, true, ViewTransition::moveFromTop());

    const bool ready = current.kind() == SettingsAppStatus::Kind::on;
    // Tested first, because otherwise each animated refresh, even one for a new usage figure,
    // would cross-fade the button.
    if (polishButton_->isEnabled() != ready)
        change(polishButton_, [&] { polishButton_->setEnabled(ready); });

    // The totals are asked for the current moment, so a refresh in a new week shows that week's
    // figures.
    const WeekTotals totals = UsageStats::shared().weekTotals(QDateTime::currentDateTime());
    accepted_->setValue(totals.accepted);
    wordsSaved_->setValue(totals.wordsSaved);
    // Only exactly 1 takes the singular; 0 reads as "words saved".
    wordsLabel_->setText(totals.wordsSaved == 1 ? QStringLiteral("word saved")
                                                : QStringLiteral("words saved"));

    const AppUpdates& updates = AppUpdates::shared();
    // Where updates are not available the row is hidden altogether; its title and enabled state
    // are still kept current below.
    updatesRow_->setVisible(updates.isAvailable());
    if (const auto& version = updates.waitingVersion()) {
        updatesRow_->setTitle(QStringLiteral("Update to ") + AppInfo::name + QStringLiteral(" ") + *version +
                                  QStringLiteral("…"),
                              QStringLiteral("arrow.down.circle.fill"));
        // A waiting version keeps the row usable even while canCheck() is false.
        updatesRow_->setEnabled(true);
    } else {
        updatesRow_->setTitle(QStringLiteral("Check for Updates…"),
                              QStringLiteral("arrow.triangle.2.circlepath"));
        updatesRow_->setEnabled(updates.canCheck());
    }
}

void MenuBarContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The week may have turned since the last look; the panel opens as things stand.
    refresh(false);
}

void MenuBarContentView::dismiss() {
    if (dismiss_)
        dismiss_();
}

void MenuBarContentView::polish() {
    dismiss();
    // The field that had the focus before the panel gets it back first.
    polishTimer_.cancel();
    // A second request within the 200 ms replaces the first, so the handler runs once. The handler
    // is looked up when the delay ends, and with none registered nothing happens.
    polishTimer_ = EnvironmentValues::at(this).clock->after(std::chrono::milliseconds(200), [] {
        if (const auto& handler = SuggestionStore::shared().requestNowHandler())
            handler();
    });
}

} // namespace corvelle
