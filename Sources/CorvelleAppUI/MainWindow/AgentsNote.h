#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAppUI/MainWindow/AgentCardContent.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QString>
#include <QWidget>

namespace corvelle {

class SymbolView;
class ThemedLabel;

// The looks the AI tool cards and the message rows share.
namespace AgentsLook {
// "terminal", "cursorarrow.rays", "macwindow", "chevron.left.forwardslash.chevron.right".
QString symbol(AgentTool tool);
// Theme.accent, and a blue of its own for VS Code.
AdaptiveColor tint(AgentTool tool);
// The tint of a tool that is not installed.
AdaptiveColor systemGray();
// positive Theme.good, neutral Theme.ink2, caution Theme.warning.
AdaptiveColor toneColor(AgentsTone tone);
} // namespace AgentsLook

// A note of the AI Agents page: a small symbol in its tint beside a wrapping text (11.5 pt),
// medium in Theme.ink when emphasized, else regular in Theme.ink2.
class AgentsNote : public QWidget {
    Q_OBJECT
public:
    AgentsNote(QString symbol, AdaptiveColor tint, QString text, bool emphasized = false,
               QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    ThemedLabel* label() const { return label_; }

private:
    SymbolView* symbol_;
    ThemedLabel* label_;
};

} // namespace corvelle
