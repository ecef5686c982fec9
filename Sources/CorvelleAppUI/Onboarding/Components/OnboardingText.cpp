/*
 * Lays out, measures and draws a text within a given width. Every height, line list and painted
 * picture comes from layOut, so what the layout reserves is what gets drawn; only the natural
 * width is measured apart from it. Painting goes through a kept picture unless a snapshot is being
 * taken.
 */
#include "CorvelleAppUI/Onboarding/Components/OnboardingText.h"

#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace corvelle {

OnboardingText::OnboardingText(QString text, Style style, QWidget* parent)
    : PaintedView(parent), text_(std::move(text)), style_(std::move(style)) {
    // Wrapped, its height follows its width: a fixed vertical policy would cap it at one line.
    QSizePolicy policy(style_.wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed,
                       style_.wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    // Without this flag in the policy, layouts would not ask heightForWidth for the height of a
    // wrapped text.
    policy.setHeightForWidth(style_.wraps);
    setSizePolicy(policy);
}

OnboardingText::~OnboardingText() = default;

QFont OnboardingText::font() const {
    QFont font = style_.font;
    if (style_.tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style_.tracking);
    return font;
}

void OnboardingText::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
    // An explicit accessible name does not follow the text, so the change is announced only when
    // there is none.
    if (accessibleName().isEmpty())
        announceNameChange();
}

void OnboardingText::setForeground(ForegroundStyle foreground) {
    style_.foreground = std::move(foreground);
    update();
}

namespace {

// The text as laid out: a command-line option ("--force-renderer-accessibility") is typed as one
// word, so a word joiner after each of its hyphens keeps it from breaking at them.
QString keepingOptionsWhole(const QString& text) {
    static const QChar joiner(0x2060);
    QString laid;
    laid.reserve(text.size());
    bool inOption = false;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        // In "--force-renderer" the first hyphen at a word's start opens the option, and joiners
        // follow all three hyphens. The hyphen in "follow-up" gets none and may still break. White
        // space ends the option.
        if (c.isSpace())
            inOption = false;
        else if ((k == 0 || text[k - 1].isSpace()) && text.mid(k, 2) == QLatin1String("--"))
            inOption = true;
        laid.append(c);
        if (inOption && c == QLatin1Char('-') && k + 1 < text.size() && !text[k + 1].isSpace())
            laid.append(joiner);
    }
    return laid;
}

} // namespace

QStringList OnboardingText::lines(double width) const {
    QTextLayout layout;
    layOut(layout, width);
    QStringList found;
    for (int k = 0; k < layout.lineCount(); ++k) {
        const QTextLine line = layout.lineAt(k);
        // The joiners were added for layout alone, so they are taken out of the lines handed back.
        found << layout.text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060));
    }
    return found;
}

double OnboardingText::layOut(QTextLayout& layout, double width) const {
    layout.setText(keepingOptionsWhole(text_));
    layout.setFont(font());
    QTextOption option(style_.alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(style_.wraps ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    const double lineWidth = style_.maxWidth ? std::min(width, *style_.maxWidth) : width;
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A widget without a width yet would give a line width of 0, so at least 1 is used.
        line.setLineWidth(std::max(1.0, lineWidth));
        // Spacing goes between lines, not above the first: three lines of 15 with spacing 4 end at
        // 15, 34 and 53.
        if (y > 0)
            y += style_.lineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return std::ceil(y);
}

int OnboardingText::heightForWidth(int width) const {
    QTextLayout layout;
    return int(layOut(layout, width));
}

QSize OnboardingText::sizeHint() const {
    // The extra pixel leaves slack, so a small difference between measuring and laying out does
    // not push the last word onto a second line.
    const double natural = std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)) + 1;
    const double width = style_.maxWidth && style_.wraps ? std::min(natural, *style_.maxWidth) : natural;
    return {int(width), heightForWidth(int(width))};
}

QSize OnboardingText::minimumSizeHint() const {
    if (!style_.wraps)
        return sizeHint();
    // A wrapping text may shrink to 80 wide, or to its hint if that is less, but the height is
    // taken at its present width and not at 80.
    return {std::min(sizeHint().width(), 80), heightForWidth(std::max(width(), 80))};
}

void OnboardingText::paint(QPainter& painter, Clock::TimePoint) {
    const EnvironmentValues values = environment();
    const QColor color = style_.foreground.resolve(values.appearance, values.foreground);
    // Snapshots draw it straight, as they always have.
    if (values.snapshot || EnvironmentValues::at(this, onboardingSnapshotMode)) {
        paintText(painter, color);
        return;
    }
    // The key holds what can change in the picture. Alignment, spacing and maximum width are left
    // out because no setter changes them after construction; a new setter must add its field here.
    const quint64 key = qHashMulti(0, text_, color.rgba(), font().key(), width(), height());
    picture_.paint(painter, key, QRectF(rect()), [&](QPainter& p) { paintText(p, color); });
}

void OnboardingText::paintText(QPainter& painter, const QColor& color) const {
    QTextLayout layout;
    layOut(layout, width());
    const double blockWidth = style_.maxWidth ? std::min(double(width()), *style_.maxWidth) : width();
    // Lines are aligned within the capped block, and the block is then placed in the widget: 300
    // in a width of 400 starts at 0, 50 or 100.
    double left = 0;
    if (style_.alignment & Qt::AlignHCenter)
        left = (width() - blockWidth) / 2;
    else if (style_.alignment & Qt::AlignRight)
        left = width() - blockWidth;
    painter.setPen(color);
    layout.draw(&painter, QPointF(left, 0));
}

} // namespace corvelle
