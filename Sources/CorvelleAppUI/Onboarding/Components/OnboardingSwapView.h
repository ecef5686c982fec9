#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"
#include "CorvelleUIKit/Motion.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace corvelle {

// One place where one view stands at a time and is swapped in place: the new view enters from a
// blur-slide value to the identity while the old one, taken out of the layout where it stood,
// leaves from the identity to another value and is deleted once it has left. The place takes
// the size of the view that stands in it.
//
// Floating, the views stand beside the place in its parent, over its rectangle, so that what
// they draw outside themselves (a card's shadow) is not cut off at the place's edges; reveal the
// views then, not the place.
//
//   auto* line = new OnboardingSwapView;
//   line->swap(new ThemedLabel(...), OnboardingBlurSlideModifier::standard(),
//              OnboardingBlurSlideModifier::standard(), Curve::springy(Theme::gentle), animated);
class OnboardingSwapView : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingSwapView(QWidget* parent = nullptr);

    ~OnboardingSwapView() override;

    QWidget* current() const { return current_; }
    // Before the first swap.
    void setFloating(bool floating);
    bool isFloating() const { return floating_; }
    // The views still leaving.
    std::vector<QWidget*> leaving() const;

    // Puts `view` (may be null: the place empties) in place of the current view. Unanimated, the
    // old view goes at once.
    void swap(QWidget* view, const OnboardingBlurSlideModifier& enter,
              const OnboardingBlurSlideModifier& leave, const Curve& curve, bool animated);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* host() const;
    void place(QWidget* view);

    QVBoxLayout* layout_;
    QPointer<QWidget> current_;
    std::vector<QPointer<QWidget>> leaving_;
    bool floating_ = false;
};

} // namespace corvelle
