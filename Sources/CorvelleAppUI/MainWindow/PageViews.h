#pragma once

#include "CorvelleAppUI/Support/ForegroundStyle.h"
#include "CorvelleShared/Text/DiffText.h"
#include "CorvelleShared/Text/Readability.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/PaintedView.h"

#include <QFont>
#include <QTextEdit>
#include <optional>

class QVBoxLayout;

namespace corvelle {

// Small painted pieces of the settings pages. Main thread only.

// The monospaced font of server and tool names.
QFont monospacedFont(double size);

// One symbol at a point size and weight, centred in a frame `frameWidth` wide (the symbol's own
// width when 0), turned by `rotation` degrees about its centre. Decoration: assistive technologies
// see an unnamed image.
class SymbolView : public PaintedView {
    Q_OBJECT
public:
    SymbolView(QString symbol, double size, Symbols::Weight weight, ForegroundStyle color,
               double frameWidth = 0, QWidget* parent = nullptr);

    void setSymbol(QString symbol);
    void setColor(ForegroundStyle color);
    void setRotation(double degrees);
    const QString& symbol() const { return symbol_; }
    double rotation() const { return rotation_; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    QString symbol_;
    double size_;
    Symbols::Weight weight_;
    ForegroundStyle color_;
    double frameWidth_;
    double rotation_ = 0;
};

// One line of text cut with an ellipsis where it does not fit (at the end or in the middle).
// Assistive technologies read the whole text.
class ElidedText : public PaintedView {
    Q_OBJECT
public:
    ElidedText(QString text, QFont font, ForegroundStyle color, Qt::TextElideMode mode = Qt::ElideRight,
               QWidget* parent = nullptr);

    void setText(QString text);
    const QString& text() const { return text_; }
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString accessibleText() const override { return text_; }
    QString accessibleValue() const override { return text_; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    QString text_;
    QFont font_;
    ForegroundStyle color_;
    Qt::TextElideMode mode_;
};

// A rounded rectangle of a fill (Theme.cardWell unless set) behind its content, which it stacks
// with the given margins and spacing.
class WellBox : public PaintedView {
    Q_OBJECT
public:
    WellBox(QMargins margins, int spacing, double radius = 8, QWidget* parent = nullptr);

    void setFill(AdaptiveColor fill, double opacity = 1);
    void addWidget(QWidget* widget);
    QVBoxLayout* contentLayout() const { return layout_; }
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    QVBoxLayout* layout_;
    double radius_;
    AdaptiveColor fill_;
    double opacity_ = 1;
};

// A wrapping text the user can select and copy, styled as a word diff draws it (or plain), with
// extra space between lines; as tall as its text at its width, never scrolling. Assistive
// technologies read it as read-only text.
class SelectableText : public QTextEdit {
    Q_OBJECT
public:
    SelectableText(DiffText text, double lineSpacing, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fill();

    DiffText text_;
    double lineSpacing_;
    std::optional<Appearance> filledFor_;
};

// The figures of a rewrite's readability at a font size.
class ReadabilityView : public PaintedView {
    Q_OBJECT
public:
    ReadabilityView(Readability readability, double fontSize, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString accessibleText() const override { return stats_.accessibilityLabel(); }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    ReadabilityStats stats_;
};

} // namespace corvelle
