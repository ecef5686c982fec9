/*
 * Shows whether Corvelle is working and what to do when it isn't, followed by usage figures, the
 * shortcuts and a button that replays the onboarding. A change in permissions or settings reaches
 * the hero card through a coalesced refresh, which derives one status and hands it on to the orb,
 * title, switch, chips and fix row. The figures have a refresh of their own, driven by the usage
 * store. The page itself holds little logic: its accessors reach into the hero and the figures,
 * which its constructor creates.
 */
#include "CorvelleAppUI/MainWindow/MainWindowHomeSection.h"

#include "CorvelleAppUI/MainWindow/MainWindowParts.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Settings/SettingsInstalledApps.h"
#include "CorvelleAppUI/Settings/SettingsLivePermissions.h"
#include "CorvelleAppUI/Settings/SettingsStatusLook.h"
#include "CorvelleAppUI/Support/AssistantSwitch.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsAnimatedNumber.h"
#include "CorvelleAppUI/Support/SettingsCard.h"
#include "CorvelleAppUI/Support/SettingsDivider.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleAppUI/Support/SettingsKeyCaps.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/ShortcutKeys.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ViewTransition.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Text/Models.h"
#include "CorvelleShared/Theme/ColorMix.h"
#include "CorvelleUIKit/Drawing.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <array>
#include <cmath>

namespace corvelle {

namespace {

using Kind = SettingsAppStatus::Kind;

// The status as a disc: the status colour with its symbol in white, and while Corvelle is on a
// ring that breathes (2.2 s out, 2.2 s back; standing still in snapshots and under reduce motion).
// A new status blends the colour over and replaces the symbol: the old one shrinks and fades as
// the new one grows in (Theme.spring).
class HomeStatusOrb final : public PaintedView {
public:
    HomeStatusOrb() {
        setFixedSize(60, 60);
        setAccessibleName(QString());
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

    // The transition runs only if the symbol differs; two statuses with the same symbol change
    // over without a blend. The comparison and the copy into previous_ have to come before status_
    // is overwritten, or the old look would be lost.
    void setStatus(const SettingsAppStatus& status, bool animated) {
        if (animated && SettingsStatusLook::of(status).symbol != SettingsStatusLook::of(status_).symbol) {
            previous_ = status_;
            change_.set(0);
            change_.animate(1, Curve::springy(Theme::spring), now());
        } else {
            change_.set(1);
        }
        status_ = status;
        // The overflow area depends on whether the status pulses, so it has to be announced again
        // after each change of status.
        overflowChanged();
    }

    // 0 at rest, 1 fully breathed out.
    double breath(Clock::TimePoint now) const {
        if (!breathing(now))
            return 0;
        const double period = 2.2;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        // One cycle lasts two periods, 4.4 s. At 1.1 s the phase is 0.5 on the way out; at 3.3 s
        // it is 1.5, which the next line folds back to 0.5. Both give 0.25 × 2 = 0.5 after easing,
        // so the way back mirrors the way out.
        const double phase = std::fmod(elapsed, 2 * period) / period;
        const double t = phase <= 1 ? phase : 2 - phase;
        return t * t * (3 - 2 * t); // ease in and out
    }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override {
        const Appearance appearance = environment().appearance;
        // The 48-point disc sits 6 points inside the 60-point widget, which leaves room for the
        // shadow and for the ring at rest.
        const QRectF disc(6, 6, 48, 48);
        QPainterPath circle;
        circle.addEllipse(disc);
        Drawing::drawShadow(painter, circle, Theme::cardShadow().resolved(appearance), 6, QPointF(0, 2));
        const SettingsStatusLook& look = SettingsStatusLook::of(status_);
        const double p = change_.value(now);
        // At rest only the current status is drawn, and previous_ is not consulted.
        if (!change_.isAnimating(now)) {
            painter.fillPath(circle, look.orbFill.resolved(appearance));
            Symbols::paint(painter, look.symbol, disc, 19, Symbols::Weight::bold, Qt::white);
            return;
        }
        const SettingsStatusLook& before = SettingsStatusLook::of(previous_);
        // Colours and opacities need a value from 0 to 1, so a spring that runs past its end is
        // clamped here. The raw p is kept for the size of the incoming symbol.
        const double amount = std::clamp(p, 0.0, 1.0);
        painter.fillPath(
            circle, Theme::mix(before.orbFill.resolved(appearance), look.orbFill.resolved(appearance), amount));
        // Moving the origin to the disc's centre and back makes the symbol scale about its middle
        // instead of drifting towards a corner. Save and restore keep the scale and opacity from
        // leaking into the second symbol.
        const auto symbol = [&](const QString& name, double scale, double opacity) {
            painter.save();
            painter.translate(disc.center());
            painter.scale(scale, scale);
            painter.translate(-disc.center());
            painter.setOpacity(opacity);
            Symbols::paint(painter, name, disc, 19, Symbols::Weight::bold, Qt::white);
            painter.restore();
        };
        // Halfway through, at 0.5, both symbols stand at 0.75 of their size and half opacity. At
        // the end the old one has shrunk to half and is fully transparent.
        symbol(before.symbol, 1 - 0.5 * amount, 1 - amount);
        // The scale follows the unclamped p, so a p of 1.1 would draw the symbol at 1.05 before it
        // settles at 1.
        symbol(look.symbol, 0.5 + 0.5 * p, amount);
    }
    bool isAnimating(Clock::TimePoint now) const override {
        return breathing(now) || change_.isAnimating(now);
    }
    // The ring reaches past the widget: fully out its radius is 29 × 1.08 − 1 = 30.32, and half of
    // the 2-point pen brings it to 31.32. The widget's half width is 30, so 4 more points on each
    // side hold it.
    QRectF overflowRect(Clock::TimePoint) const override {
        return SettingsStatusLook::of(status_).pulsing ? QRectF(rect()).adjusted(-4, -4, 4, 4) : QRectF();
    }
    void paintOverflow(QPainter& painter, Clock::TimePoint now) override {
        // This tests the status and not breathing(), so a pulsing status keeps its ring when
        // motion is off; breath() is then 0 and the ring stands still at radius 28.
        if (!SettingsStatusLook::of(status_).pulsing)
            return;
        // As the ring grows it also fades, from an opacity of 0.7 at rest to 0.25 when fully out.
        const double b = breath(now);
        const double scale = 1 + 0.08 * b;
        const double radius = 29 * scale - 1;
        painter.setPen(
            QPen(Drawing::withAlpha(Theme::accent().resolved(environment().appearance), 0.7 - 0.45 * b), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).center(), radius, radius);
    }
    void showEvent(QShowEvent* event) override {
        // The breathing counts from the moment the orb is shown, so each showing starts with the
        // ring at rest.
        start_ = now();
        PaintedView::showEvent(event);
    }

private:
    bool breathing(Clock::TimePoint) const {
        return SettingsStatusLook::of(status_).pulsing && isVisible() && environment().animates();
    }
    SettingsAppStatus status_ = SettingsAppStatus::paused();
    SettingsAppStatus previous_ = SettingsAppStatus::paused();
    // 0 shows the previous status, 1 the current one.
    AnimatedValue change_{1};
    Clock::TimePoint start_{};
};

// A context chip: symbol and text on a faint capsule, inked and outlined in the accent while
// hovered, shrinking a little while pressed.
class HomeChipButtonStyle final : public ButtonStyle {
public:
    // The 18 points of extra width are the 9 on each side that paint() takes off before drawing
    // the label; change them together or the label no longer fits. Hover is passed as 0 because it
    // affects only the colour, not the measured size.
    QSizeF sizeThatFits(const ButtonLabel& label, Appearance appearance) const override {
        const QSizeF natural = label.naturalSize(defaults(appearance, 0));
        return {natural.width() + 18, natural.height() + 10};
    }
    void paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
               const ButtonStyleState& state) const override {
        painter.save();
        // A full press draws the chip at 0.96 of its size. A disabled chip ignores both press and
        // hover.
        const double s = state.enabled ? 1 - 0.04 * std::clamp(state.press, 0.0, 1.0) : 1;
        painter.translate(bounds.center());
        painter.scale(s, s);
        painter.translate(-bounds.center());
        const QPainterPath shape = Drawing::capsule(bounds);
        const double hover = state.enabled ? std::clamp(state.hover, 0.0, 1.0) : 0;
        painter.fillPath(shape, Drawing::withAlpha(Theme::card().resolved(state.appearance), 0.75));
        Drawing::strokeInside(painter, shape,
                              Theme::mix(Theme::cardRule().resolved(state.appearance),
                                         Drawing::withAlpha(Theme::accent().resolved(state.appearance), 0.4),
                                         hover),
                              1);
        ButtonLabel::Defaults labelDefaults = defaults(state.appearance, hover);
        labelDefaults.animates = state.animates;
        label.paint(painter, bounds.adjusted(9, 0, -9, 0), labelDefaults, state.now);
        painter.restore();
    }
    // The hit area follows the capsule, so the corners of the bounding rectangle are not part of
    // it.
    QPainterPath hitArea(const QRectF& bounds) const override { return Drawing::capsule(bounds); }
    std::optional<FocusRing> focusRing(const QRectF& bounds, Appearance appearance) const override {
        return FocusRing::accent(Drawing::capsule(bounds.adjusted(-3.5, -3.5, 3.5, 3.5)), appearance);
    }

private:
    // Measuring and painting both take their font from here, which keeps sizeThatFits() true to
    // what is drawn.
    static ButtonLabel::Defaults defaults(Appearance appearance, double hover) {
        ButtonLabel::Defaults defaults;
        defaults.size = 11.5;
        defaults.weight = QFont::Medium;
        defaults.color =
            Theme::mix(Theme::ink2().resolved(appearance), Theme::ink().resolved(appearance), hover);
        defaults.appearance = appearance;
        return defaults;
    }
};

// The button is returned without a parent, so the caller has to place it. The symbol and text may
// be empty at first: the hero creates its chips that way and fills them in its first refresh.
PaintedButton* chip(const QString& symbol, const QString& text, std::function<void()> action) {
    auto* button = new PaintedButton(
        ButtonLabel{{LabelPart::symbol(symbol, 10.5, QFont::DemiBold), LabelPart::text(text)}, 5},
        HomeChipButtonStyle());
    button->setAction(std::move(action));
    return button;
}

// The two chips side by side, or the trigger chip alone when both do not fit.
class HomeContextChips final : public QWidget {
public:
    HomeContextChips(PaintedButton* trigger, PaintedButton* exclusions)
        : trigger_(trigger), exclusions_(exclusions) {
        // There is no layout here. The chips become children, owned by this widget, and place()
        // positions them by hand.
        trigger_->setParent(this);
        exclusions_->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QSize a = trigger_->sizeHint(), b = exclusions_->sizeHint();
        return {a.width() + spacing + b.width(), std::max(a.height(), b.height())};
    }
    // The minimum asks only for the trigger chip, so a surrounding layout may make the row
    // narrower than both chips need. That is what lets the second chip drop out instead of forcing
    // the window wider.
    QSize minimumSizeHint() const override { return {trigger_->sizeHint().width(), sizeHint().height()}; }
    // The chips' labels change with the settings.
    void relayout() {
        // New labels change the size hints, which the surrounding layout has to hear about. The
        // direct place() is needed as well, since a row whose own size stays the same gets no
        // resize event.
        updateGeometry();
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        const QSize a = trigger_->sizeHint(), b = exclusions_->sizeHint();
        const int h = height();
        trigger_->setGeometry(0, (h - a.height()) / 2, a.width(), a.height());
        // With chips 150 and 120 wide the pair needs 150 + 8 + 120 = 278: a row of 278 shows both,
        // one of 277 only the trigger.
        const bool both = a.width() + spacing + b.width() <= width();
        exclusions_->setGeometry(a.width() + spacing, (h - b.height()) / 2, b.width(), b.height());
        exclusions_->setVisible(both);
    }

    static constexpr int spacing = 8;
    PaintedButton* trigger_;
    PaintedButton* exclusions_;
};

} // namespace

// The hero card: the status, its switch, and the chips or the fix.
class MainWindowHomeSection::Hero final : public PaintedView {
public:
    Hero(Navigate navigate, AppSettings& settings) : navigate_(std::move(navigate)), settings_(settings) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(22, 22, 22, 22);
        column->setSpacing(18);

        auto* top = new QHBoxLayout;
        top->setSpacing(16);
        orb_ = new HomeStatusOrb;
        top->addWidget(orb_, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        title_ = pageText(QString(), 21, QFont::DemiBold);
        detail_ = pageText(QString(), 13, QFont::Normal, Theme::ink2(), true);
        texts->addWidget(title_);
        texts->addWidget(detail_);
        top->addLayout(texts, 1);
        top->addSpacing(16);
        switch_ = new AssistantSwitch(ControlSize::large);
        // The switch only writes the setting. Its look is brought in line by refresh(), which
        // reads the setting back.
        connect(switch_, &ToggleSwitch::toggled, &settings_, &AppSettings::setIsEnabled);
        top->addWidget(switch_, 0, Qt::AlignVCenter);
        column->addLayout(top);

        // Symbol and text stay empty here, because they depend on the settings; the refresh at the
        // end of the constructor supplies them.
        trigger_ = chip(QString(), QString(), [this] { navigate_(MainWindowSection::behavior); });
        exclusions_ =
            chip(QStringLiteral("app.dashed"), QString(), [this] { navigate_(MainWindowSection::apps); });
        chips_ = new HomeContextChips(trigger_, exclusions_);
        column->addWidget(chips_);

        // Both remedies share this row with one note. refresh() decides whether the row shows at
        // all and which button is in it.
        fixRow_ = new QWidget;
        auto* fix = new QHBoxLayout(fixRow_);
        fix->setContentsMargins(0, 0, 0, 0);
        fix->setSpacing(10);
        accessibilityFix_ =
            new PaintedButton(ButtonLabel::symbolAndText(QStringLiteral("arrow.up.forward.app"),
                                                         QStringLiteral("Turn On Accessibility")),
                              BrandPrimaryButtonStyle(BrandButtonSize::regular));
        accessibilityFix_->setAction([] { PermissionsManager::shared().requestAccessibility(); });
        accountFix_ = new PaintedButton(
            ButtonLabel::symbolAndText(QStringLiteral("person.crop.circle"), QStringLiteral("Sign In")),
            BrandPrimaryButtonStyle(BrandButtonSize::regular));
        accountFix_->setAction([this] { navigate_(MainWindowSection::account); });
        fix->addWidget(accessibilityFix_, 0, Qt::AlignVCenter);
        fix->addWidget(accountFix_, 0, Qt::AlignVCenter);
        note_ = pageText(QString(), 11.5, QFont::Normal, Theme::ink2(), true);
        fix->addWidget(note_, 1, Qt::AlignVCenter);
        column->addWidget(fixRow_);

        permissions_ = new SettingsLivePermissions(this);
        // Permissions and settings report to the same refresher, so there is one path that updates
        // the card, and it asks for animation.
        auto* refresher = new CoalescedRefresh(this, [this] { refresh(true); });
        connect(permissions_, &SettingsLivePermissions::changed, refresher, &CoalescedRefresh::request);
        connect(&settings_, &AppSettings::willChange, refresher, &CoalescedRefresh::request);
        // This has to stay last: refresh() touches the orb, labels, switch, chips, fix row and
        // permissions, so all of them must exist. It runs without animation, as there is no
        // earlier look to move from.
        refresh(false);
    }

    // Worked out afresh from the permissions and the main switch on each call. It can therefore be
    // ahead of status_, which holds what the card last took over in refresh().
    SettingsAppStatus status() const {
        return SettingsAppStatus::of(permissions_->state(), settings_.isEnabled());
    }

    // A new status moves the card with Theme.spring: the colours blend over, the title
    // cross-fades, the orb replaces its symbol, the chips fade and the fix row slides down from
    // the top or back up, fading.
    void refresh(bool animated) {
        // The wish to animate holds only where the card can animate at present; otherwise the
        // whole refresh takes the immediate path.
        animated = animated && ViewTransition::animates(this);
        const SettingsAppStatus now = status();
        const Curve curve = Curve::springy(Theme::spring);
        // On and paused show the chips; any other status shows the fix row. The two never belong
        // to the same status.
        const bool working = now.kind() == Kind::on || now.kind() == Kind::paused;
        if (animated) {
            // What leaves goes as it looked; what enters comes below, once it shows the new status.
            if (working)
                ViewTransition::setShown(fixRow_, false, ViewTransition::moveFromTop(), curve);
            else
                ViewTransition::setShown(chips_, false, ViewTransition::opacity(), curve);
            // status_ still holds the former status here, so this comparison must come before it
            // is replaced. The card's colours blend only if the title differs, while the orb makes
            // its own decision by symbol.
            if (SettingsStatusLook::of(now).title != SettingsStatusLook::of(status_).title) {
                previous_ = status_;
                change_.set(0);
                change_.animate(1, curve, this->now());
            }
        }
        status_ = now;
        orb_->setStatus(now, animated);
        const QString title = MainWindowHomeSection::title(now);
        // A refresh can follow a change that leaves the status alone, such as a new exclusion. The
        // title is compared first so that it does not cross-fade into itself.
        if (title != title_->text()) {
            const auto show = [&] { title_->setText(title); };
            if (animated)
                ViewTransition::crossFade(title_, show, curve);
            else
                show();
        }
        detail_->setText(now.detail(settings_.autoSuggest()));
        switch_->showAssistant(settings_.isEnabled());
        // Without animation the visibility is set directly. With it, the setShown calls before and
        // after this point take care of it.
        if (!animated) {
            chips_->setVisible(working);
            fixRow_->setVisible(!working);
        }
        // At most one of the two buttons is visible. For on and paused both are hidden, along with
        // their row.
        accessibilityFix_->setVisible(now.kind() == Kind::needsAccessibility);
        accountFix_->setVisible(now.kind() == Kind::needsAccount);
        // Only two texts exist, so on and paused also get the sign-in sentence; it goes unseen
        // because the fix row is hidden then.
        note_->setText(now.kind() == Kind::needsAccessibility
                           ? QStringLiteral("Takes about ten seconds. You can turn it off any time.")
                           : QStringLiteral("Your sign-in stays in your desktop’s keyring."));
        // A local copy, despite the trailing underscore that members carry here. It selects both
        // the symbol and the text of the trigger chip.
        const bool auto_ = settings_.autoSuggest();
        trigger_->setLabel(ButtonLabel{
            {LabelPart::symbol(auto_ ? QStringLiteral("wand.and.sparkles") : QStringLiteral("keyboard"), 10.5,
                               QFont::DemiBold),
             LabelPart::text(auto_ ? QStringLiteral("Suggests as you pause")
                                   : QStringLiteral("Shortcut only"))},
            5});
        exclusions_->setLabel(
            ButtonLabel{{LabelPart::symbol(QStringLiteral("app.dashed"), 10.5, QFont::DemiBold),
                         // As many as the Apps page lists: one for each application, however
                         // many of its identifiers are excluded.
                         LabelPart::text(MainWindowHomeSection::exclusionsText(
                             SettingsInstalledApps::distinctApplications(settings_.excludedBundleIdentifiers())
                                 .size()))},
                        5});
        // This follows both setLabel calls, because the chips' new widths decide whether the
        // second one still fits.
        chips_->relayout();
        // The entering part is shown last, after its labels, buttons and note have been set, so
        // that it comes in with its new content.
        if (animated) {
            if (working)
                ViewTransition::setShown(chips_, true, ViewTransition::opacity(), curve);
            else
                ViewTransition::setShown(fixRow_, true, ViewTransition::moveFromTop(), curve);
        }
        overflowChanged();
        update();
    }

    // Public because the page reads these through hero_, and an enclosing class has no special
    // access to the private members of a nested one.
    ThemedLabel* title_;
    AssistantSwitch* switch_;
    PaintedButton* trigger_;
    PaintedButton* exclusions_;
    PaintedButton* accessibilityFix_;
    PaintedButton* accountFix_;

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override {
        const Appearance appearance = environment().appearance;
        const QPainterPath shape = Drawing::roundedRect(QRectF(rect()), 16);
        // The opaque card colour goes down first. The tint above it is only 7 percent strong and
        // relies on that ground.
        painter.fillPath(shape, Theme::card().resolved(appearance));
        if (change_.isAnimating(now)) {
            const double p = change_.value(now);
            // Between two statuses: their tints and borders blended.
            const double amount = std::clamp(p, 0.0, 1.0);
            // At an amount of 1 this gives the same tint and border as the resting branch below,
            // so the change ends without a jump. Keep the 0.07 and 0.22 here and in tint() and
            // border() equal.
            painter.fillPath(shape, Theme::mix(tint(previous_, appearance), tint(status_, appearance), amount));
            Drawing::strokeInside(
                painter, shape,
                Theme::mix(border(previous_, appearance), border(status_, appearance), amount), 1);
            return;
        }
        if (const auto& wash = SettingsStatusLook::of(status_).cardWash)
            painter.fillPath(shape, Drawing::withAlpha(wash->resolved(appearance), 0.07));
        Drawing::strokeInside(painter, shape,
                              status_.kind() == Kind::on
                                  ? Drawing::withAlpha(Theme::accent().resolved(appearance), 0.22)
                                  : Theme::cardRule().resolved(appearance),
                              1);
    }
    bool isAnimating(Clock::TimePoint now) const override { return change_.isAnimating(now); }
    // The area reaches 18 points out at the top and sides and 22 at the bottom, since the shadow
    // is shifted 3 points down.
    QRectF overflowRect(Clock::TimePoint) const override { return QRectF(rect()).adjusted(-18, -18, 18, 22); }
    void paintOverflow(QPainter& painter, Clock::TimePoint) override {
        // Only around the card, which is opaque and drawn below the layer.
        const QPainterPath shape = Drawing::roundedRect(QRectF(rect()), 16);
        QPainterPath outside;
        outside.addRect(overflowRect({}).adjusted(-2, -2, 2, 2));
        painter.save();
        painter.setClipPath(outside.subtracted(shape), Qt::IntersectClip);
        Drawing::drawShadow(painter, shape, Theme::cardShadow().resolved(environment().appearance), 10,
                            QPointF(0, 3));
        painter.restore();
    }
    void resizeEvent(QResizeEvent* event) override {
        // The overflow area is derived from the card's rectangle, so a new size has to be
        // announced.
        overflowChanged();
        PaintedView::resizeEvent(event);
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }

private:
    static QColor tint(const SettingsAppStatus& status, Appearance appearance) {
        // No wash blends from a clear accent, so the colour does not pass through grey.
        const auto& wash = SettingsStatusLook::of(status).cardWash;
        return Drawing::withAlpha((wash ? *wash : Theme::accent()).resolved(appearance), wash ? 0.07 : 0);
    }
    static QColor border(const SettingsAppStatus& status, Appearance appearance) {
        return status.kind() == Kind::on ? Drawing::withAlpha(Theme::accent().resolved(appearance), 0.22)
                                         : Theme::cardRule().resolved(appearance);
    }

    Navigate navigate_;
    AppSettings& settings_;
    SettingsLivePermissions* permissions_;
    SettingsAppStatus status_ = SettingsAppStatus::paused();
    SettingsAppStatus previous_ = SettingsAppStatus::paused();
    // 0 shows the previous status's colours, 1 the current one's.
    AnimatedValue change_{1};
    HomeStatusOrb* orb_;
    ThemedLabel* detail_;
    HomeContextChips* chips_;
    QWidget* fixRow_;
    ThemedLabel* note_;
};

// A figure on a card: the symbol on a faint disc of its tint, the number (or an em dash) and
// what it counts.
class HomeStatTile final : public SettingsCard {
public:
    HomeStatTile(const QString& symbol, const AdaptiveColor& tint, QString suffix, const QString& label)
        : SettingsCard(16), suffix_(std::move(suffix)) {
        setFixedHeight(118);
        auto* badge = new TintedSymbol(symbol, tint);
        addWidget(badge);
        contentLayout()->setAlignment(badge, Qt::AlignLeft);
        // The tile's height is fixed, and this stretch takes up the slack: the badge stays at the
        // top, the figure and its label at the bottom. The spacing after it keeps at least 12
        // points between them.
        contentLayout()->addStretch(1);
        contentLayout()->addSpacing(12);
        // The number and the dash are both added to the card and take turns; setValue() shows one
        // and hides the other. Until its first call neither is hidden, so a new tile needs a value
        // before it is shown.
        number_ = new SettingsAnimatedNumber(0, suffix_);
        number_->setFont(ThemedLabel::systemFont(28, QFont::DemiBold));
        dash_ = pageText(QStringLiteral("\u2014"), 28, QFont::DemiBold, Theme::ink3());
        addWidget(number_);
        contentLayout()->setAlignment(number_, Qt::AlignLeft);
        addWidget(dash_);
        addWidget(pageText(label, 12, QFont::Normal, Theme::ink2()));
    }

    // No value means the dash, which differs from a value of 0. The number widget then keeps its
    // last figure while hidden.
    void setValue(std::optional<long long> value) {
        value_ = value;
        number_->setVisible(value.has_value());
        dash_->setVisible(!value.has_value());
        if (value)
            number_->setValue(*value);
    }
    std::optional<long long> value() const { return value_; }

private:
    // The constructor above may use this class before its definition, because member function
    // bodies are compiled as if they stood after the whole class.
    class TintedSymbol final : public PaintedView {
    public:
        TintedSymbol(QString symbol, AdaptiveColor tint)
            : symbol_(std::move(symbol)), tint_(std::move(tint)) {
            setFixedSize(28, 28);
        }
        QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

    protected:
        void paint(QPainter& painter, Clock::TimePoint) override {
            const QColor tint = tint_.resolved(environment().appearance);
            // Without this the ellipse could get an outline in the painter's current pen around
            // its faint fill.
            painter.setPen(Qt::NoPen);
            painter.setBrush(Drawing::withAlpha(tint, 0.12));
            painter.drawEllipse(QRectF(rect()));
            Symbols::paint(painter, symbol_, QRectF(rect()), 13, Symbols::Weight::semibold, tint);
        }

    private:
        QString symbol_;
        AdaptiveColor tint_;
    };

    QString suffix_;
    SettingsAnimatedNumber* number_;
    ThemedLabel* dash_;
    std::optional<long long> value_;
};

// The three figures and the footnote under them.
class MainWindowHomeSection::Stats final : public QWidget {
public:
    explicit Stats(UsageStats& stats) : stats_(stats) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // The order is fixed by position: refresh() fills the tiles by index, and tileValue()
        // hands that index to its callers. A tile moved here has to move there too.
        tiles_ = {new HomeStatTile(QStringLiteral("checkmark.bubble"), Theme::accent(), QString(),
                                   QStringLiteral("Messages polished")),
                  new HomeStatTile(QStringLiteral("scissors"), Theme::accent(), QString(),
                                   QStringLiteral("Words saved")),
                  new HomeStatTile(QStringLiteral("hand.thumbsup"), Theme::accent(), QStringLiteral("%"),
                                   QStringLiteral("Acceptance rate"))};
        for (auto* tile : tiles_)
            row->addWidget(tile, 1);
        column->addLayout(row);
        auto* footnote =
            pageText(QStringLiteral("Counted on this computer only. Corvelle never stores what you write."),
                     11.5, QFont::Normal, Theme::ink2(), true);
        footnote->setContentsMargins(4, 0, 4, 0);
        column->addWidget(footnote);
        auto* refresher = new CoalescedRefresh(this, [this] { refresh(); });
        connect(&stats_, &UsageStats::willChange, refresher, &CoalescedRefresh::request);
        // The first fill is done directly, as the signal only reports later changes.
        refresh();
    }

    void refresh() {
        tiles_[0]->setValue(stats_.suggestionsAccepted());
        tiles_[1]->setValue(stats_.wordsSaved());
        // The rate is derived from the two counters at each refresh and is not stored. It is empty
        // until a suggestion has been shown, which puts the dash on the tile.
        tiles_[2]->setValue(acceptanceRate(stats_.suggestionsShown(), stats_.suggestionsAccepted()));
    }

    std::array<HomeStatTile*, 3> tiles_;

private:
    UsageStats& stats_;
};

namespace {

QWidget* shortcutRow(const QStringList& keys, const QString& title, const QString& detail) {
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    auto* caps = new QWidget;
    // The fixed width lines up the texts of the rows whatever the number of keys: each text starts
    // at 14 + 112 + 14 = 140 points.
    caps->setFixedWidth(112);
    auto* capsRow = new QHBoxLayout(caps);
    capsRow->setContentsMargins(0, 0, 0, 0);
    capsRow->addWidget(new SettingsKeyCaps(keys, false), 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(caps, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(pageText(title, 13, QFont::Medium));
    texts->addWidget(pageText(detail, 11.5, QFont::Normal, Theme::ink2(), true));
    row->addLayout(texts, 1);
    return widget;
}

} // namespace

// Gives whole percent, or nothing when no suggestion has been shown, which also avoids a division
// by zero. With 7 accepted of 8 the rate is 87.5 and rounds to 88. Should more be accepted than
// shown, say 9 of 8, the 113 is cut to 100.
std::optional<long long> MainWindowHomeSection::acceptanceRate(long long shown, long long accepted) {
    if (shown <= 0)
        return std::nullopt;
    const double rate = std::round(double(accepted) / double(shown) * 100);
    return std::min(static_cast<long long>(rate), 100LL);
}

// Only a count of exactly 1 takes the singular, so none reads "0 apps excluded".
QString MainWindowHomeSection::exclusionsText(qsizetype count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" app") : QStringLiteral(" apps")) +
           QStringLiteral(" excluded");
}

QString MainWindowHomeSection::title(const SettingsAppStatus& status) {
    return SettingsStatusLook::of(status).title;
}

// The hero and the figures keep references to the settings and the stats, so both stores must
// outlive the page.
MainWindowHomeSection::MainWindowHomeSection(Navigate navigate, std::function<void()> onReplayOnboarding,
                                             AppSettings& settings, UsageStats& stats, QWidget* parent)
    : SettingsPage(
          QStringLiteral("Home"),
          QStringLiteral(
              "Corvelle polishes what you write in every app, so it\u2019s short and easy to follow."),
          parent) {
    hero_ = new Hero(std::move(navigate), settings);
    addWidget(hero_);
    stats_ = new Stats(stats);
    addWidget(stats_);

    auto* shortcuts = new SettingsGroup(QStringLiteral("Shortcuts"), std::nullopt);
    // The key caps are split from the same Shortcuts constants that define the combinations, so
    // the rows follow a change there.
    shortcuts->addWidget(
        shortcutRow(ShortcutKeys::split(Shortcuts::reviewNow), QStringLiteral("Polish now"),
                    QStringLiteral("Rewrite the text you're writing, or open a waiting suggestion.")));
    shortcuts->addWidget(new SettingsDivider(14));
    shortcuts->addWidget(shortcutRow(ShortcutKeys::split(Shortcuts::accept), QStringLiteral("Accept"),
                                     QStringLiteral("Replace your text with the suggestion.")));
    shortcuts->addWidget(new SettingsDivider(14));
    shortcuts->addWidget(shortcutRow(ShortcutKeys::split(Shortcuts::dismiss), QStringLiteral("Dismiss"),
                                     QStringLiteral("Hide the suggestion and keep what you wrote.")));
    addWidget(shortcuts);

    auto* tour = new SettingsGroup(std::nullopt, std::nullopt);
    replay_ = new PaintedButton(ButtonLabel::text(QStringLiteral("Replay Onboarding")),
                                BrandSecondaryButtonStyle(BrandButtonSize::regular));
    // The callback is moved into the button's action, so the constructor's parameter must not be
    // used after this. An empty callback is allowed, and a click then does nothing.
    replay_->setAction([replay = std::move(onReplayOnboarding)] {
        if (replay)
            replay();
    });
    tour->addWidget(new SettingsRow(QStringLiteral("sparkles"), Theme::accent(),
                                    QStringLiteral("Welcome tour"),
                                    QStringLiteral("Walk through setup and the principles again."), replay_));
    addWidget(tour);
}

SettingsAppStatus MainWindowHomeSection::status() const {
    return hero_->status();
}

ThemedLabel* MainWindowHomeSection::titleLabel() const {
    return hero_->title_;
}

ToggleSwitch* MainWindowHomeSection::enabledSwitch() const {
    return hero_->switch_;
}

// Chosen by the status as it is now, not by which button is visible, so just after a change it can
// name a button that the coming refresh has yet to show. Callers must expect null, which is the
// answer for on and paused.
PaintedButton* MainWindowHomeSection::fixButton() const {
    switch (status().kind()) {
    case Kind::needsAccessibility:
        return hero_->accessibilityFix_;
    case Kind::needsAccount:
        return hero_->accountFix_;
    default:
        return nullptr;
    }
}

PaintedButton* MainWindowHomeSection::triggerChip() const {
    return hero_->trigger_;
}

PaintedButton* MainWindowHomeSection::exclusionsChip() const {
    return hero_->exclusions_;
}

// Valid tiles are 0 to 2. at() throws std::out_of_range for others, including negative ones, which
// turn into very large values in the cast. An empty result means that the tile shows its dash.
std::optional<long long> MainWindowHomeSection::tileValue(int tile) const {
    return stats_->tiles_.at(size_t(tile))->value();
}

} // namespace corvelle
