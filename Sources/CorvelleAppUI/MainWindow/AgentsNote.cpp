/*
 * Supplies the symbols and colours that cards and message rows share, and lays out the small note
 * that pairs a symbol with wrapping text. The look functions map a tool or tone to a value and
 * hold no state. The note builds its two children once and afterwards passes text through to its
 * label.
 */
#include "CorvelleAppUI/MainWindow/AgentsNote.h"

#include "CorvelleAppUI/MainWindow/PageViews.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvelle {

namespace AgentsLook {

QString symbol(AgentTool tool) {
    switch (tool) {
    case AgentTool::claudeCode:
        return QStringLiteral("terminal");
    case AgentTool::cursor:
        return QStringLiteral("cursorarrow.rays");
    case AgentTool::claudeDesktop:
        return QStringLiteral("macwindow");
    case AgentTool::vsCode:
        break;
    }
    return QStringLiteral("chevron.left.forwardslash.chevron.right");
}

AdaptiveColor tint(AgentTool tool) {
    if (tool == AgentTool::vsCode) {
        // The same blue fills both slots, so this tint doesn't change with the appearance, and
        // systemGray() does likewise.
        const QColor blue = QColor::fromRgbF(0.16f, 0.52f, 0.93f);
        return {blue, blue};
    }
    return Theme::accent();
}

AdaptiveColor systemGray() {
    return {QColor(142, 142, 147), QColor(142, 142, 147)};
}

AdaptiveColor toneColor(AgentsTone tone) {
    switch (tone) {
    case AgentsTone::positive:
        return Theme::good();
    case AgentsTone::neutral:
        return Theme::ink2();
    case AgentsTone::caution:
        break;
    }
    return Theme::warning();
}

} // namespace AgentsLook

// Emphasis is read here once for the font and the colour; setText later changes the words and
// leaves both as they are.
AgentsNote::AgentsNote(QString symbol, AdaptiveColor tint, QString text, bool emphasized, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    const QFont font = ThemedLabel::systemFont(11.5, emphasized ? QFont::Medium : QFont::Normal);
    label_ = new ThemedLabel(std::move(text), font, emphasized ? Theme::ink() : Theme::ink2(), true, this);
    symbol_ = new SymbolView(std::move(symbol), 11, Symbols::Weight::semibold, tint, 14, this);
    // The symbol sits on the text's first line.
    auto* symbolLine = new QWidget(this);
    auto* symbolColumn = new QVBoxLayout(symbolLine);
    symbolColumn->setContentsMargins(0, 0, 0, 0);
    symbolColumn->addWidget(symbol_, 0, Qt::AlignCenter);
    // The holder is as high as one line of the label's font and centres the symbol in it. Aligned
    // to the top, it stays level with the first line however far the text wraps, so the font
    // measured here must remain the label's.
    symbolLine->setFixedHeight(QFontMetrics(font).height());
    row->addWidget(symbolLine, 0, Qt::AlignTop);
    row->addWidget(label_, 1, Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AgentsNote::setText(const QString& text) {
    label_->setText(text);
}

QString AgentsNote::text() const {
    return label_->text();
}

} // namespace corvelle
