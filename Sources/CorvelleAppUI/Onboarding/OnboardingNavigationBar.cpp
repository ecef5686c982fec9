/*
 * Lays out a row of buttons and keeps them matched to the flow. The flow's signals lead to the
 * show methods, and those for the secondary and primary buttons read the installed action from the
 * flow again. Presses go the other way, into the flow or into whatever action it holds at that
 * moment. The progress dots are outside the row's layout and are placed by hand on each resize.
 */
#include "CorvelleAppUI/Onboarding/OnboardingNavigationBar.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingSwapView.h"
#include "CorvelleAppUI/Onboarding/OnboardingProgressDots.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

namespace corvelle {

namespace {

// The secondary button's way in and out.
const OnboardingBlurSlideModifier popped{0, 0, 0, 0, 0.9};

// A busy button gets the spinner before its title and loses its symbol, so the two never appear
// together.
ButtonLabel primaryLabel(const OnboardingPrimaryAction& action) {
    ButtonLabel label;
    label.spacing = 7;
    if (action.isBusy)
        label.parts.push_back(LabelPart::spinner());
    label.parts.push_back(LabelPart::text(action.title));
    if (action.systemImage && !action.isBusy)
        label.parts.push_back(LabelPart::symbol(*action.systemImage, 12, QFont::Bold));
    return label;
}

} // namespace

OnboardingNavigationBar::OnboardingNavigationBar(OnboardingFlow& flow, QWidget* parent)
    : PaintedView(parent), flow_(&flow) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(28, 0, 28, 0);
    row->setSpacing(10);

    back_ = new PaintedButton(ButtonLabel::symbolAndText("chevron.left", "Back"),
                              BrandSecondaryButtonStyle(BrandButtonSize::large));
    back_->setAction([this] { flow_->back(); });
    row->addWidget(back_, 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, holding Back at the left and the other two at the
    // right.
    row->addStretch(1);
    secondary_ = new OnboardingSwapView;
    row->addWidget(secondary_, 0, Qt::AlignVCenter);
    primary_ =
        new PaintedButton(primaryLabel(primaryAction()), BrandPrimaryButtonStyle(BrandButtonSize::large));
    primary_->setAction([this] {
        // The action is read at the press: a step may have installed another meanwhile.
        const OnboardingPrimaryAction action = primaryAction();
        // The local copy keeps the function alive while it runs, even if it moves the flow on and
        // go() clears the installed action.
        if (action.isEnabled && !action.isBusy && action.perform)
            action.perform();
    });
    row->addWidget(primary_, 0, Qt::AlignVCenter);

    dots_ = new OnboardingProgressDots(flow, this);

    connect(&flow, &OnboardingFlow::stepChanged, this, [this](OnboardingStep step) { showBack(step); });
    connect(&flow, &OnboardingFlow::secondaryActionChanged, this, [this] { showSecondary(); });
    connect(&flow, &OnboardingFlow::primaryOverrideChanged, this, [this] { showPrimary(); });
    // The signals report only later changes, so the present state is shown once here.
    showBack(flow.step());
    showSecondary();
    showPrimary();
}

OnboardingPrimaryAction OnboardingNavigationBar::primaryAction() const {
    if (const auto& installed = flow_->primaryOverride())
        return *installed;
    OnboardingFlow* flow = flow_;
    // Captures the flow, not the bar, so the returned action needs only the flow to be alive.
    return {QStringLiteral("Continue"), QStringLiteral("arrow.right"), true, false,
            [flow] { flow->advance(); }};
}

PaintedButton* OnboardingNavigationBar::secondaryButton() const {
    return qobject_cast<PaintedButton*>(secondary_->current());
}

std::vector<QWidget*> OnboardingNavigationBar::keyboardOrder() const {
    std::vector<QWidget*> order{back_};
    if (PaintedButton* secondary = secondaryButton())
        order.push_back(secondary);
    order.push_back(primary_);
    for (const OnboardingStep step : OnboardingSteps::allCases)
        order.push_back(dots_->dot(step));
    return order;
}

void OnboardingNavigationBar::showBack(OnboardingStep step) {
    // Without a step before it keeps its place, invisible and disabled.
    const bool first = !OnboardingSteps::previous(step).has_value();
    back_->setEnabled(!first);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(back_->graphicsEffect());
    // Opacity 0 keeps the button's room in the row, which hiding it would give up. The effect's
    // presence doubles as the record of being invisible, so repeated calls change nothing.
    if (first && !effect) {
        effect = new QGraphicsOpacityEffect(back_);
        effect->setOpacity(0);
        back_->setGraphicsEffect(effect);
    } else if (!first && effect) {
        // Removing the effect also deletes it.
        back_->setGraphicsEffect(nullptr);
    }
}

void OnboardingNavigationBar::showSecondary() {
    const auto& action = flow_->secondaryAction();
    // False during construction, when the bar is not yet visible, so a button already installed
    // then appears without motion.
    const bool animated = isVisible() && environment().animates();
    const Curve curve = Curve::springy(Theme::spring);
    if (!action) {
        secondaryTitle_.clear();
        if (secondary_->current())
            secondary_->swap(nullptr, popped, popped, curve, animated);
        return;
    }
    // Only a new title needs a new button. go() clears the action at a change of step, so the old
    // button is sent away even when the next step installs the same title.
    if (secondaryButton() && secondaryTitle_ == action->title)
        return; // the button runs whatever action is installed when it is pressed
    OnboardingFlow* flow = flow_;
    secondaryTitle_ = action->title;
    auto* button = new PaintedButton(ButtonLabel::text(action->title),
                                     BrandSecondaryButtonStyle(BrandButtonSize::large));
    button->setAction([flow] {
        if (const auto& current = flow->secondaryAction(); current && current->perform)
            current->perform();
    });
    secondary_->swap(button, popped, popped, curve, animated);
}

void OnboardingNavigationBar::showPrimary() {
    const OnboardingPrimaryAction action = primaryAction();
    primary_->setLabel(primaryLabel(action));
    primary_->setEnabled(action.isEnabled && !action.isBusy);
}

void OnboardingNavigationBar::resizeEvent(QResizeEvent* event) {
    PaintedView::resizeEvent(event);
    // The dots stay in the middle of the bar whatever buttons it shows.
    const QSize size = dots_->sizeHint();
    // Half the spare space goes on each side: in a bar 700 wide, dots 100 wide start at x = 300.
    dots_->setGeometry((width() - size.width()) / 2, (height - size.height()) / 2, size.width(),
                       size.height());
}

void OnboardingNavigationBar::paint(QPainter& painter, Clock::TimePoint) {
    painter.fillRect(QRectF(0, 0, width(), 1), Theme::rule().resolved(environment().appearance));
}

} // namespace corvelle
