/*
 * Lays out and paints a page heading in two parts: the shared header handles the eyebrow and
 * title, and a QTextLayout sets the subtitle below them. heightForWidth() and paintHeader() go
 * through the same two steps, so the height asked for matches what is drawn. Outside snapshots,
 * paint() goes through a kept picture with a key for its content. setupPageColumns() places such a
 * view at the top of a page.
 */
#include "CorvelleAppUI/Onboarding/Components/OnboardingStepHeaderView.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

namespace corvelle {

namespace {

constexpr double spacing = 6;
constexpr double subtitleWidth = 560;

// The subtitle laid out at most 560 wide, its lines centred or leading as the header is; its
// height.
double layOutSubtitle(QTextLayout& layout, const OnboardingStepHeader& header, double width) {
    layout.setText(header.subtitle.value_or(QString()));
    layout.setFont(Theme::systemFont(14));
    QTextOption option(header.alignment == Qt::AlignHCenter ? Qt::AlignHCenter : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The floor of 1 keeps a zero or negative width from the text layout; a width of 800 is
        // cut to 560.
        line.setLineWidth(std::max(1.0, std::min(width, subtitleWidth)));
        // The gap goes between lines only: three lines of 17 take 17 + 2 + 17 + 2 + 17 = 55.
        if (y > 0)
            y += 2;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return std::ceil(y);
}

// Lets the shared header measure and draw just the eyebrow and title, so the subtitle is not drawn
// twice.
OnboardingStepHeader withoutSubtitle(const OnboardingStepHeader& header) {
    return {header.eyebrow, header.title, std::nullopt, header.alignment};
}

} // namespace

OnboardingStepHeaderView::OnboardingStepHeaderView(OnboardingStepHeader header, QWidget* parent)
    : PaintedView(parent), header_(std::move(header)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    describe();
}

void OnboardingStepHeaderView::setTitle(const QString& title) {
    if (title == header_.title)
        return;
    // The title is no part of the description, so describe() need not run again. It is part of the
    // picture's key, so the update draws the new text instead of the kept picture.
    header_.title = title;
    announceNameChange();
    update();
}

void OnboardingStepHeaderView::drawTitleAhead() const {
    header_.drawTitleAhead(width(), environment().appearance, devicePixelRatioF());
}

void OnboardingStepHeaderView::describe() {
    QStringList parts{header_.eyebrow};
    if (header_.subtitle)
        parts << *header_.subtitle;
    setAccessibleDescription(parts.join(QStringLiteral(". ")));
}

int OnboardingStepHeaderView::heightForWidth(int width) const {
    // The eyebrow and title as the shared header draws them; the subtitle with its lines aligned
    // as the header is.
    double height = withoutSubtitle(header_).height(width);
    if (header_.subtitle) {
        QTextLayout layout;
        height += spacing + layOutSubtitle(layout, header_, width);
    }
    return int(std::ceil(height));
}

QSize OnboardingStepHeaderView::sizeHint() const {
    return {560, heightForWidth(560)};
}

QSize OnboardingStepHeaderView::minimumSizeHint() const {
    // Measured at the current width, since a narrower view wraps the subtitle into more lines;
    // below 200 it is measured at 200.
    return {200, heightForWidth(std::max(width(), 200))};
}

void OnboardingStepHeaderView::paint(QPainter& painter, Clock::TimePoint) {
    const EnvironmentValues values = environment();
    // Snapshots draw it straight, as they always have.
    if (values.snapshot || EnvironmentValues::at(this, onboardingSnapshotMode)) {
        paintHeader(painter, values.appearance);
        return;
    }
    // The eyebrow, subtitle and alignment are left out because nothing changes them after
    // construction. A setter for one of them would have to add it here, or the old picture would
    // stay.
    const quint64 key = qHashMulti(0, header_.title, int(values.appearance), width(), height());
    picture_.paint(painter, key, QRectF(rect()), [&](QPainter& p) { paintHeader(p, values.appearance); });
}

void OnboardingStepHeaderView::paintHeader(QPainter& painter, Appearance appearance) const {
    const OnboardingStepHeader top = withoutSubtitle(header_);
    top.paint(painter, QRectF(rect()), appearance);
    if (!header_.subtitle)
        return;
    QTextLayout layout;
    layOutSubtitle(layout, header_, width());
    const double blockWidth = std::min(double(width()), subtitleWidth);
    // A centred block is placed as a whole: at a width of 800 it is 560 wide and starts at 120,
    // with its lines centred inside it.
    const double left = header_.alignment == Qt::AlignHCenter ? (width() - blockWidth) / 2 : 0;
    painter.setPen(Theme::ink2().resolved(appearance));
    layout.draw(&painter, QPointF(left, top.height(width()) + spacing));
}

QHBoxLayout* setupPageColumns(QWidget* page, OnboardingStepHeader header) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(56, 14, 56, 0);
    column->setSpacing(22);
    auto* view = new OnboardingStepHeaderView(std::move(header));
    column->addWidget(view);
    OnboardingBlurSlideEffect::reveal(view, 0, 14);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(28);
    column->addLayout(columns);
    column->addStretch(1);
    // The row is still empty and already belongs to the page's layout; the caller only adds to it.
    return columns;
}

} // namespace corvelle
