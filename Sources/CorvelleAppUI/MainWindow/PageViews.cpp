/*
 * Draws and sizes the small parts of the settings pages. The painted views derive their size hints
 * from the symbol, font or figures they hold and look up the appearance while painting, so a
 * change of colour needs a repaint but no refill. SelectableText works differently: its colours
 * are written into a text document, which fill builds again when the appearance changes.
 */
#include "CorvelleAppUI/MainWindow/PageViews.h"

#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleUIKit/Drawing.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cmath>

namespace corvelle {

QFont monospacedFont(double size) {
    // A fixed family, so renders do not depend on the desktop's choice of monospaced font.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::TypeWriter);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Sizes are given in units of 1/96 inch and Qt wants 1/72 inch: 12 becomes 9 points, which is
    // 12 pixels at 96 dpi.
    font.setPointSizeF(size * 72.0 / 96.0);
    return font;
}

SymbolView::SymbolView(QString symbol, double size, Symbols::Weight weight, ForegroundStyle color,
                       double frameWidth, QWidget* parent)
    : PaintedView(parent), symbol_(std::move(symbol)), size_(size), weight_(weight), color_(std::move(color)),
      frameWidth_(frameWidth) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(QString symbol) {
    if (symbol_ == symbol)
        return;
    symbol_ = std::move(symbol);
    // Another symbol may have other proportions, so the layout has to ask for the size again
    // before the repaint.
    updateGeometry();
    update();
}

void SymbolView::setColor(ForegroundStyle color) {
    color_ = std::move(color);
    update();
}

void SymbolView::setRotation(double degrees) {
    rotation_ = degrees;
    update();
}

QSize SymbolView::sizeHint() const {
    const QSizeF box = Symbols::size(symbol_, size_);
    // A turned symbol keeps its frame: the frame is the larger side when it may turn.
    const double side = std::max(box.width(), box.height());
    // With no frame width set, a 10 by 14 symbol asks for 14 by 14, so a quarter turn still fits;
    // with a frame width of 20 it asks for 20 by 14. Fractions round up so that no edge is cut.
    return {int(std::ceil(frameWidth_ > 0 ? frameWidth_ : side)), int(std::ceil(side))};
}

void SymbolView::paint(QPainter& painter, Clock::TimePoint) {
    const EnvironmentValues values = environment();
    const QRectF frame(rect());
    if (rotation_ != 0) {
        // The painter turns about its origin, so the origin moves to the centre for the turn and
        // back again; without this the symbol would swing round the top left corner.
        painter.translate(frame.center());
        painter.rotate(rotation_);
        painter.translate(-frame.center());
    }
    Symbols::paint(painter, symbol_, frame, size_, weight_,
                   color_.resolve(values.appearance, values.foreground));
}

ElidedText::ElidedText(QString text, QFont font, ForegroundStyle color, Qt::TextElideMode mode,
                       QWidget* parent)
    : PaintedView(parent), text_(std::move(text)), font_(std::move(font)), color_(std::move(color)),
      mode_(mode) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedText::setText(QString text) {
    if (text_ == text)
        return;
    text_ = std::move(text);
    updateGeometry();
    update();
    // The text is also the accessible name and value, so assistive technologies have to be told
    // when it changes.
    announceNameChange();
}

QString ElidedText::shownText() const {
    // Worked out from the current width at each call, so a resize needs no stored text to be
    // brought up to date.
    return QFontMetricsF(font_).elidedText(text_, mode_, width());
}

QSize ElidedText::sizeHint() const {
    const QFontMetricsF metrics(font_);
    return {int(std::ceil(metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height()))};
}

QSize ElidedText::minimumSizeHint() const {
    // A minimum width of zero lets a layout squeeze the line below its full length, which is when
    // the ellipsis appears.
    return {0, sizeHint().height()};
}

void ElidedText::paint(QPainter& painter, Clock::TimePoint) {
    const EnvironmentValues values = environment();
    const QFontMetricsF metrics(font_);
    painter.setFont(font_);
    painter.setPen(color_.resolve(values.appearance, values.foreground));
    // drawText takes the baseline, not the top. In a view 20 high, a font of height 16 and ascent
    // 12 is drawn at 2 + 12 = 14, which centres the line.
    painter.drawText(QPointF(0, (height() - metrics.height()) / 2 + metrics.ascent()), shownText());
}

WellBox::WellBox(QMargins margins, int spacing, double radius, QWidget* parent)
    : PaintedView(parent), radius_(radius), fill_(Theme::cardWell()) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(margins);
    layout_->setSpacing(spacing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void WellBox::setFill(AdaptiveColor fill, double opacity) {
    fill_ = std::move(fill);
    opacity_ = opacity;
    update();
}

void WellBox::addWidget(QWidget* widget) {
    layout_->addWidget(widget);
}

void WellBox::paint(QPainter& painter, Clock::TimePoint) {
    // The opacity multiplies the alpha the fill already has: a fill of alpha 0.5 at opacity 0.5 is
    // painted at 0.25.
    painter.fillPath(Drawing::roundedRect(QRectF(rect()), radius_),
                     Drawing::withAlpha(fill_.resolved(environment().appearance),
                                        fill_.resolved(environment().appearance).alphaF() * opacity_));
}

SelectableText::SelectableText(DiffText text, double lineSpacing, QWidget* parent)
    : QTextEdit(parent), text_(std::move(text)), lineSpacing_(lineSpacing) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // A word longer than the line, such as a path, breaks inside itself; with the scroll bars off
    // its end would otherwise be out of reach.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // A click selects; Tab moves on to the next control rather than into the text.
    setFocusPolicy(Qt::ClickFocus);
    setTabChangesFocus(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    fill();
}

// Rebuilds the document when the appearance differs from the one it was last filled for. The early
// return matters because a rebuild drops the user's selection, and this is called on every show.
void SelectableText::fill() {
    const EnvironmentValues values = EnvironmentValues::at(this);
    if (filledFor_ == values.appearance)
        return;
    filledFor_ = values.appearance;
    const DiffText::Styled styled = text_.styledText(values.appearance);
    document()->setDefaultFont(text_.font);
    QTextCharFormat plain;
    plain.setFont(text_.font);
    plain.setForeground(values.foreground);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.insertText(styled.text, plain);
    for (const QTextLayout::FormatRange& range : styled.formats) {
        // The ranges count from the start of the styled text, which matches document positions
        // because the old content was removed first. Merging keeps the plain font and colour
        // wherever a range sets none.
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(range.format);
    }
    QTextBlockFormat spacing;
    spacing.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(spacing);
    // The cursor still spans the whole text here; handing it over as it is would show everything
    // selected.
    cursor.clearSelection();
    setTextCursor(cursor);
    updateGeometry();
}

int SelectableText::heightForWidth(int width) const {
    // Measured on a copy, since setting a trial width on the live document would lay out the
    // visible text again while a layout is still asking about sizes.
    QTextDocument* measured = document()->clone();
    measured->setTextWidth(width);
    const int height = int(std::ceil(measured->documentLayout()->documentSize().height()));
    delete measured;
    return height;
}

QSize SelectableText::sizeHint() const {
    return {200, heightForWidth(200)};
}

QSize SelectableText::minimumSizeHint() const {
    return {0, 0};
}

bool SelectableText::event(QEvent* event) {
    // The appearance may differ from the one found in the constructor once the widget sits in its
    // final parent, so showing it checks again.
    if (EnvironmentScope::isChange(event) || event->type() == QEvent::Show)
        fill();
    return QTextEdit::event(event);
}

void SelectableText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // A new width can wrap the text into more or fewer lines, so the layout must ask for the
    // height again.
    updateGeometry();
}

ReadabilityView::ReadabilityView(Readability readability, double fontSize, QWidget* parent)
    : PaintedView(parent), stats_(readability, fontSize) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ReadabilityView::sizeHint() const {
    const QSizeF size = stats_.idealSize(ReadabilityStats::Arrangement::oneLine);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize ReadabilityView::minimumSizeHint() const {
    const QSizeF size = stats_.idealSize(ReadabilityStats::Arrangement::wordsOnly);
    // The width may shrink to that of the words alone, but the height stays that of the one-line
    // arrangement.
    return {int(std::ceil(size.width())), sizeHint().height()};
}

void ReadabilityView::paint(QPainter& painter, Clock::TimePoint) {
    stats_.paint(painter, QRectF(rect()), environment().appearance);
}

} // namespace corvelle
