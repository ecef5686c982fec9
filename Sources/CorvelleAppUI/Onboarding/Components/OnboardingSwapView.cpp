#include "CorvelleAppUI/Onboarding/Components/OnboardingSwapView.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Support/EnvironmentValues.h"

#include <QVBoxLayout>

namespace corvelle {

OnboardingSwapView::OnboardingSwapView(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

std::vector<QWidget*> OnboardingSwapView::leaving() const {
    std::vector<QWidget*> views;
    for (const QPointer<QWidget>& view : leaving_)
        if (view)
            views.push_back(view);
    return views;
}

void OnboardingSwapView::swap(QWidget* view, const OnboardingBlurSlideModifier& enter,
                              const OnboardingBlurSlideModifier& leave, const Curve& curve, bool animated) {
    if (QWidget* old = current_) {
        current_ = nullptr;
        const QRect where = old->geometry();
        layout_->removeWidget(old);
        if (animated) {
            // It keeps its place, no longer takes clicks, and goes once it has left.
            old->setGeometry(where);
            old->setAttribute(Qt::WA_TransparentForMouseEvents);
            old->setFocusPolicy(Qt::NoFocus);
            OnboardingBlurSlideEffect::on(old).animate(leave, curve);
            leaving_.emplace_back(old);
            QPointer<QWidget> going(old);
            EnvironmentValues::at(this).clock->after(seconds(curve.duration),
                                                     [going] { delete going.data(); });
        } else {
            delete old;
        }
    }
    std::erase_if(leaving_, [](const QPointer<QWidget>& view) { return view.isNull(); });
    if (!view)
        return;
    current_ = view;
    layout_->addWidget(view);
    if (animated) {
        OnboardingBlurSlideEffect& effect = OnboardingBlurSlideEffect::on(view);
        effect.setValue(enter);
        effect.animate({}, curve);
    }
    view->show();
}

} // namespace corvelle
