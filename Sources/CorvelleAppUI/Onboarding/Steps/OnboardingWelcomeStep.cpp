/*
 * Lays out the welcome page as one centred column and keeps a line of example situations changing
 * while the page is on show. appeared starts the coroutine rotate, which steps situationIndex_ and
 * has showSituation swap in the next line; disappeared cancels it. The button advances the flow.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingWelcomeStep.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwapView.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingText.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingEditExample.h"
#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/Theme/BrandMark.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvelle {

namespace {

// The wordmark in the page's foreground colour, 92 high.
class Wordmark : public PaintedView {
public:
    Wordmark() {
        setFixedHeight(92);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // The width is left open and the height fixed at 92, so the mark reports the width that
        // suits that height. Rounding up keeps a fraction of a point from being cut off.
        const QSizeF size = BrandWordmark().sizeThatFits({std::nullopt, 92.0});
        return {int(std::ceil(size.width())), 92};
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
    QString accessibleText() const override { return AppInfo::name; }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        const EnvironmentValues values = environment();
        painter.fillPath(BrandWordmark().path(QRectF(rect())), values.foreground);
    }
};

// The column's own spacing is 0, so gaps come from what is added explicitly; `above` is the gap
// over this widget, and 0 adds none.
QWidget* spaced(QVBoxLayout* column, QWidget* widget, int above) {
    if (above > 0)
        column->addSpacing(above);
    column->addWidget(widget, 0, Qt::AlignHCenter);
    return widget;
}

} // namespace

// Built once, on the first call, and shared from then on. An example whose situation is "a pitch"
// would give "For a pitch."
const QStringList& OnboardingWelcomeStep::situations() {
    static const QStringList list = [] {
        QStringList made;
        for (const OnboardingEditExample& example : OnboardingEditExample::all())
            made << QStringLiteral("For ") + example.situation + QStringLiteral(".");
        return made;
    }();
    return list;
}

OnboardingWelcomeStep::OnboardingWelcomeStep(OnboardingFlow& flow, QWidget* parent)
    : OnboardingPage(flow, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(60, 0, 60, 0);
    column->setSpacing(0);
    column->addStretch(1);

    auto* wordmark = spaced(column, new Wordmark, 0);
    OnboardingBlurSlideEffect::reveal(wordmark, 0.05, 24);
    // Adds to the 6 that the tagline asks for itself, making 20 between wordmark and tagline.
    column->addSpacing(14);

    auto* tagline = spaced(column,
                           new OnboardingText(AppInfo::tagline, {.font = Theme::systemFont(20, QFont::Medium),
                                                                 .foreground = Theme::ink2(),
                                                                 .alignment = Qt::AlignHCenter}),
                           6);
    OnboardingBlurSlideEffect::reveal(tagline, 0.28, 14);

    line_ = new OnboardingSwapView;
    // The fixed height keeps everything below from moving when one line replaces another.
    line_->setFixedHeight(22);
    column->addSpacing(18);
    column->addWidget(line_);
    OnboardingBlurSlideEffect::reveal(line_, 0.36, 14);
    showSituation(false);

    auto* lead =
        spaced(column,
               new OnboardingText(QStringLiteral("Corvelle edits what you write in any app, so your point "
                                                 "lands and you get your answer. It holds what your AI "
                                                 "tools send to the same standard."),
                                  {.font = Theme::systemFont(14),
                                   .foreground = Theme::ink2(),
                                   .alignment = Qt::AlignHCenter,
                                   .lineSpacing = 2,
                                   .maxWidth = 480}),
               10);
    // A widget added with an alignment is sized by its hint and not stretched to the column, so
    // the minimum holds the text at the 480 it is also limited to.
    lead->setMinimumWidth(480);
    OnboardingBlurSlideEffect::reveal(lead, 0.44, 14);

    ButtonLabel label;
    label.spacing = 8;
    label.parts = {LabelPart::text(QStringLiteral("See it work")),
                   LabelPart::symbol("arrow.right", 14, QFont::Bold)};
    button_ = new PaintedButton(label, BrandPrimaryButtonStyle(BrandButtonSize::extraLarge));
    // Inside the constructor a bare flow would name the parameter, which the lambda does not
    // capture, so the member function is called through this.
    button_->setAction([this] { this->flow().advance(); });
    spaced(column, button_, 32);
    OnboardingBlurSlideEffect::reveal(button_, 0.56, 14);

    auto* caption = spaced(
        column,
        new OnboardingText(QStringLiteral("A one-minute tour, then setup"),
                           {.font = Theme::systemFont(12), .foreground = Theme::ink3(), .wraps = false}),
        14);
    OnboardingBlurSlideEffect::reveal(caption, 0.66, 14);

    // The free height: one part above the content, two below, one of those at most 40.
    column->addStretch(1);
    auto* capped = new QWidget;
    capped->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    capped->setMaximumHeight(40);
    // Three equal stretches share the free height: 90 spare points give 30 each, while 300 give
    // this one its limit of 40 and the other two 130 each.
    column->addWidget(capped, 1);
}

OnboardingWelcomeStep::~OnboardingWelcomeStep() {
    leave();
}

OnboardingText* OnboardingWelcomeStep::situationLine() const {
    // Gives null when the swap view has no current widget or it is not an OnboardingText.
    return qobject_cast<OnboardingText*>(line_->current());
}

void OnboardingWelcomeStep::showSituation(bool animated) {
    const bool reduceMotion = EnvironmentValues::at(this).reduceMotion;
    // value returns an empty string for an index outside the list, so an empty list shows a blank
    // line.
    auto* text = new OnboardingText(situations().value(situationIndex_),
                                    {.font = Theme::systemFont(16, QFont::DemiBold),
                                     .foreground = Theme::ink(),
                                     .alignment = Qt::AlignHCenter});
    // The line as a whole speaks for every situation.
    text->setAccessibleName(situations().join(QLatin1Char(' ')));
    const MotionPolicy policy{reduceMotion};
    const OnboardingBlurSlideModifier away = OnboardingBlurSlideModifier::standard().under(policy);
    line_->swap(text, away, away,
                policy.resolve(Curve::springy(Theme::gentle).orUnderReduceMotion(Curve::easeInOut(0.3))),
                animated);
}

void OnboardingWelcomeStep::appeared() {
    // A snapshot keeps the line the constructor put in, so its picture does not depend on when it
    // is taken.
    if (isSnapshot())
        return;
    rotation_.start([this](const CancellationToken& token) { rotate(token); });
}

void OnboardingWelcomeStep::disappeared() {
    rotation_.cancel();
}

QCoro::Task<> OnboardingWelcomeStep::rotate(CancellationToken token) {
    // The page can be destroyed during a pause, so this weak pointer is tested after each one,
    // before any member is touched.
    QPointer<OnboardingWelcomeStep> self(this);
    while (co_await OnboardingClock::pause(2.4, token)) {
        if (!self || token.isCancelled())
            co_return;
        // Without this the remainder below would divide by zero; an empty list just waits for the
        // next turn.
        if (situations().isEmpty())
            continue;
        // Wraps round at the end: with three situations the index goes 0, 1, 2 and back to 0.
        situationIndex_ = (situationIndex_ + 1) % int(situations().size());
        showSituation(true);
    }
}

} // namespace corvelle
