#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingStepHeader.h"
#include "CorvelleUIKit/LayerCache.h"
#include "CorvelleUIKit/PaintedView.h"

class QHBoxLayout;

namespace corvelle {

// A page's heading as a view (OnboardingStepHeader): it takes the width it is offered and the
// height its wrapped subtitle needs there. Assistive technologies read the title as its name and
// the eyebrow and subtitle as its description. Its picture is kept while it shows the same: the
// large serif title is filled as outlines each time it is drawn, and the header is drawn on every
// frame of its page's way in.
class OnboardingStepHeaderView : public PaintedView {
    Q_OBJECT
public:
    explicit OnboardingStepHeaderView(OnboardingStepHeader header, QWidget* parent = nullptr);

    const OnboardingStepHeader& header() const { return header_; }
    void setTitle(const QString& title);
    // Has its title drawn on a helper thread at its width (OnboardingStepHeader::drawTitleAhead).
    void drawTitleAhead() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
    QString accessibleText() const override { return header_.title; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    void describe();
    void paintHeader(QPainter& painter, Appearance appearance) const;

    OnboardingStepHeader header_;
    LayerCache picture_;
};

// A setup page's frame, laid out in `page`: the header at the top, revealed first, over a row of
// columns with the rest of the height below it. Gives the row.
QHBoxLayout* setupPageColumns(QWidget* page, OnboardingStepHeader header);

} // namespace corvelle
