#pragma once

#include "CorvelleAppUI/Support/ForegroundStyle.h"
#include "CorvelleUIKit/LayerCache.h"
#include "CorvelleUIKit/PaintedView.h"

#include <QFont>
#include <optional>

class QTextLayout;

namespace corvelle {

// A text of an onboarding page: in a theme font and colour, wrapping onto as many lines as it
// needs within the width it is given (at most `maxWidth`), its lines aligned left or centred,
// `lineSpacing` points apart. Unwrapped, it stays on one line. Screen readers read it as static
// text, or as a heading. Its picture is kept while it shows the same: pages reveal their texts
// through pictures of them redrawn every frame.
class OnboardingText : public PaintedView {
    Q_OBJECT
public:
    struct Style {
        QFont font = {};
        ForegroundStyle foreground = ForegroundStyle::inherited();
        Qt::Alignment alignment = Qt::AlignLeft;
        double lineSpacing = 0;
        std::optional<double> maxWidth = std::nullopt;
        bool wraps = true;
        // Letter spacing in points.
        double tracking = 0;
        // A page's title: screen readers list it among the headings.
        bool heading = false;
    };

    OnboardingText(QString text, Style style, QWidget* parent = nullptr);
    ~OnboardingText() override;

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const Style& style() const { return style_; }
    void setForeground(ForegroundStyle foreground);

    // The lines the text takes at that width, as shown.
    QStringList lines(double width) const;

    bool hasHeightForWidth() const override { return style_.wraps; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role accessibleRole() const override {
        return style_.heading ? QAccessible::Heading : QAccessible::StaticText;
    }
    QString accessibleText() const override { return text_; }
    QString accessibleValue() const override { return text_; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    // The text laid out for `width` (the whole text on one line when unwrapped); its height.
    double layOut(QTextLayout& layout, double width) const;
    QFont font() const;
    void paintText(QPainter& painter, const QColor& color) const;

    QString text_;
    Style style_;
    LayerCache picture_;
};

} // namespace corvelle
