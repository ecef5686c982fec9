/*
 * Measures and draws the row of parts that makes up a button's label. Both naturalSize and paint
 * take part sizes from partSize, so the size a style asks for and the boxes drawn later rest on
 * the same measurement. What a part leaves open is filled in from Defaults, so both calls need the
 * same Defaults or texts may be cut. Before drawing from left to right, paint settles the
 * difference between the natural width and the given rectangle by shortening texts, stretching
 * spacers or shifting the row.
 */
#include "CorvelleAppUI/Support/ButtonLabel.h"

#include "CorvelleAppUI/Support/ActivitySpinner.h"
#include "CorvelleAppUI/Support/TabularDigits.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

double sizeOf(const LabelPart& part, const ButtonLabel::Defaults& defaults) {
    return part.size > 0 ? part.size : defaults.size;
}

// Measuring and painting both get their font here; with two different fonts the ellipsis would
// come at the wrong width.
QFont fontOf(const LabelPart& part, const ButtonLabel::Defaults& defaults) {
    return Drawing::font(sizeOf(part, defaults), part.weight.value_or(defaults.weight));
}

// Checked from the heaviest down, so a weight between two thresholds falls to the lower one:
// ExtraBold (800) is under Black (900) and gives bold. Weights under Medium, the light ones
// included, give regular.
Symbols::Weight symbolWeight(QFont::Weight weight) {
    if (weight >= QFont::Black)
        return Symbols::Weight::heavy;
    if (weight >= QFont::Bold)
        return Symbols::Weight::bold;
    if (weight >= QFont::DemiBold)
        return Symbols::Weight::semibold;
    if (weight >= QFont::Medium)
        return Symbols::Weight::medium;
    return Symbols::Weight::regular;
}

double textWidth(const LabelPart& part, const QFont& font) {
    return part.tabularDigits ? TabularDigits::width(part.value, font)
                              : QFontMetricsF(font).horizontalAdvance(part.value);
}

QSizeF partSize(const LabelPart& part, const ButtonLabel::Defaults& defaults) {
    switch (part.kind) {
    case LabelPart::Kind::text: {
        const QFont font = fontOf(part, defaults);
        // Rounded up so that the box is not narrower than the text: 40.2 becomes 41. The height is
        // the font's line height, so it stays the same whatever the text says, even when it is
        // empty.
        return {std::ceil(textWidth(part, font)), QFontMetricsF(font).height()};
    }
    case LabelPart::Kind::symbol: {
        const QSizeF box = Symbols::size(part.value, sizeOf(part, defaults));
        // The part's width can only widen the frame: with a width of 20, a symbol 14 wide gets 20
        // and one 24 wide keeps its 24.
        return {std::max(box.width(), part.width), box.height()};
    }
    case LabelPart::Kind::spinner: {
        // The small spinner, or smaller beside a small label.
        const double side =
            std::min(ActivitySpinner::side(ControlSize::small), sizeOf(part, defaults) * 1.15);
        // A label size of 10, for example, allows a side of at most 11.5.
        return {side, side};
    }
    case LabelPart::Kind::spacer:
        return {part.width, 0};
    }
    return {};
}

} // namespace

LabelPart LabelPart::text(QString text, double size, std::optional<QFont::Weight> weight) {
    LabelPart part;
    part.kind = Kind::text;
    part.value = std::move(text);
    part.size = size;
    part.weight = weight;
    return part;
}

LabelPart LabelPart::symbol(QString name, double size, std::optional<QFont::Weight> weight) {
    LabelPart part = text(std::move(name), size, weight);
    part.kind = Kind::symbol;
    return part;
}

LabelPart LabelPart::shortcut(QString text, double size, std::optional<QFont::Weight> weight) {
    LabelPart part = LabelPart::text(std::move(text), size, weight);
    part.isShortcut = true;
    return part;
}

LabelPart LabelPart::spinner() {
    LabelPart part;
    part.kind = Kind::spinner;
    return part;
}

LabelPart LabelPart::spacer(double minimum) {
    LabelPart part;
    part.kind = Kind::spacer;
    part.width = minimum;
    return part;
}

// Like the other with... methods, returns a changed copy, so calls can be chained onto a factory
// function and the source part stays as it was.
LabelPart LabelPart::withForeground(ForegroundStyle style) const {
    LabelPart part = *this;
    part.foreground = std::move(style);
    return part;
}

LabelPart LabelPart::withOpacity(double value) const {
    LabelPart part = *this;
    part.opacity = value;
    return part;
}

LabelPart LabelPart::withWidth(double value) const {
    LabelPart part = *this;
    part.width = value;
    return part;
}

LabelPart LabelPart::withRotation(double degrees) const {
    LabelPart part = *this;
    part.rotation = degrees;
    return part;
}

ButtonLabel ButtonLabel::text(QString text) {
    return {{LabelPart::text(std::move(text))}};
}

ButtonLabel ButtonLabel::symbolAndText(QString symbol, QString text, double spacing) {
    return {{LabelPart::symbol(std::move(symbol)), LabelPart::text(std::move(text))}, spacing};
}

// Symbol names are left out as well, so a label made of symbols alone gives an empty string and
// the button needs its name from elsewhere.
QString ButtonLabel::accessibleText() const {
    QStringList texts;
    for (const LabelPart& part : parts)
        if (part.kind == LabelPart::Kind::text && !part.isShortcut && !part.value.isEmpty())
            texts << part.value;
    return texts.join(u' ');
}

QStringList ButtonLabel::shortcuts() const {
    QStringList texts;
    for (const LabelPart& part : parts)
        if (part.kind == LabelPart::Kind::text && part.isShortcut && !part.value.isEmpty())
            texts << part.value;
    return texts;
}

bool ButtonLabel::hasSpinner() const {
    return std::any_of(parts.begin(), parts.end(),
                       [](const LabelPart& part) { return part.kind == LabelPart::Kind::spinner; });
}

QSizeF ButtonLabel::naturalSize(const Defaults& defaults) const {
    double width = 0, height = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const QSizeF size = partSize(parts[k], defaults);
        // Spacing goes between neighbours, even beside a part of no width: parts 16 and 40 wide
        // with a spacing of 6 make 62.
        width += size.width() + (k > 0 ? spacing : 0);
        height = std::max(height, size.height());
    }
    return {width, height};
}

void ButtonLabel::paint(QPainter& painter, const QRectF& rect, const Defaults& defaults,
                        Clock::TimePoint now) const {
    std::vector<QSizeF> sizes;
    for (const LabelPart& part : parts)
        sizes.push_back(partSize(part, defaults));
    const double natural = naturalSize(defaults).width();
    double extra = rect.width() - natural;

    // Too narrow: the texts give up width, the longest first, and are cut with an ellipsis.
    std::vector<double> widths;
    for (const QSizeF& size : sizes)
        widths.push_back(size.width());
    // Each pass takes the shortage from the widest text left, down to nothing if need be, so the
    // loop ends. With texts 80 and 50 wide and 100 missing, the first gives up its 80 and the
    // second 20, which leaves it 30. The 0.01 keeps rounding errors from cutting a text that fits.
    while (extra < -0.01) {
        size_t longest = parts.size();
        for (size_t k = 0; k < parts.size(); ++k)
            if (parts[k].kind == LabelPart::Kind::text && widths[k] > 0 &&
                (longest == parts.size() || widths[k] > widths[longest]))
                longest = k;
        // No text has any width left to give; symbols, spinners and spacers are not shrunk, so the
        // row runs past the right edge.
        if (longest == parts.size())
            break;
        const double taken = std::min(widths[longest], -extra);
        widths[longest] -= taken;
        extra += taken;
    }

    const long spacers = std::count_if(parts.begin(), parts.end(), [](const LabelPart& part) {
        return part.kind == LabelPart::Kind::spacer;
    });
    double x = rect.left();
    // Alignment matters only when there is room to spare and no spacer to take it; a row that is
    // too wide starts at the left edge.
    if (extra > 0 && spacers == 0) {
        if (alignment & Qt::AlignRight)
            x += extra;
        else if (alignment & Qt::AlignHCenter)
            x += extra / 2;
    }
    // Added to each spacer's minimum: 30 extra with two spacers gives 15 to each.
    const double spacerExtra = extra > 0 && spacers > 0 ? extra / double(spacers) : 0;
    const double midY = rect.center().y();

    for (size_t k = 0; k < parts.size(); ++k) {
        const LabelPart& part = parts[k];
        double w = widths[k];
        if (part.kind == LabelPart::Kind::spacer)
            w += spacerExtra;
        const QRectF box(x, midY - sizes[k].height() / 2, w, sizes[k].height());
        const QColor color =
            Drawing::withAlpha(part.foreground.resolve(defaults.appearance, defaults.color), part.opacity);
        // Saved for each part so that its rotation, pen and font don't carry over to the next one.
        painter.save();
        if (part.rotation != 0) {
            // Moves the origin to the part's centre, turns, and moves back. The layout ignores the
            // turn: the next part starts after the unrotated width.
            painter.translate(box.center());
            painter.rotate(part.rotation);
            painter.translate(-box.center());
        }
        switch (part.kind) {
        case LabelPart::Kind::text: {
            const QFont font = fontOf(part, defaults);
            const QFontMetricsF metrics(font);
            // Centres the line from ascent to descent on midY: with an ascent of 12 and a descent
            // of 4 the baseline lies 4 below midY, and the line reaches 8 to either side.
            const double baseline = midY + (metrics.ascent() - metrics.descent()) / 2;
            painter.setPen(color);
            painter.setFont(font);
            // Tabular digits are drawn only when the text is uncut; a shortened one goes through
            // elidedText, which measures with the font's ordinary digit widths.
            if (part.tabularDigits && w >= sizes[k].width() - 0.01) {
                TabularDigits::draw(painter, QPointF(box.left(), baseline), part.value, font);
            } else {
                const QString shown = w >= sizes[k].width() - 0.01
                                          ? part.value
                                          : metrics.elidedText(part.value, Qt::ElideRight, w);
                painter.drawText(QPointF(box.left(), baseline), shown);
            }
            break;
        }
        case LabelPart::Kind::symbol:
            Symbols::paint(painter, part.value, box, sizeOf(part, defaults),
                           symbolWeight(part.weight.value_or(defaults.weight)), color);
            break;
        case LabelPart::Kind::spinner:
            // The step comes from the time passed in, and nothing is stored here, so a spinner
            // turns only if the label is painted again with a later time.
            ActivitySpinner::paint(painter, box, color, ActivitySpinner::step(now, defaults.animates));
            break;
        case LabelPart::Kind::spacer:
            break;
        }
        painter.restore();
        // A text cut to no width still keeps its spacing, as naturalSize counted it.
        x += w + spacing;
    }
}

} // namespace corvelle
