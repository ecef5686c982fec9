#include "CorvelleAppUI/Onboarding/Components/OnboardingStepHeaderView.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

OnboardingStepHeaderView::OnboardingStepHeaderView(OnboardingStepHeader header, QWidget* parent)
    : PaintedView(parent), header_(std::move(header)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    describe();
}

void OnboardingStepHeaderView::setTitle(const QString& title) {
    if (title == header_.title)
        return;
    header_.title = title;
    announceNameChange();
    update();
}

void OnboardingStepHeaderView::describe() {
    QStringList parts{header_.eyebrow};
    if (header_.subtitle)
        parts << *header_.subtitle;
    setAccessibleDescription(parts.join(QStringLiteral(". ")));
}

int OnboardingStepHeaderView::heightForWidth(int width) const {
    return int(std::ceil(header_.height(width)));
}

QSize OnboardingStepHeaderView::sizeHint() const {
    return {560, heightForWidth(560)};
}

QSize OnboardingStepHeaderView::minimumSizeHint() const {
    return {200, heightForWidth(std::max(width(), 200))};
}

void OnboardingStepHeaderView::paint(QPainter& painter, Clock::TimePoint) {
    header_.paint(painter, QRectF(rect()), environment().appearance);
}

} // namespace corvelle
