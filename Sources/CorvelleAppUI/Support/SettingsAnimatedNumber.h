#pragma once

#include "CorvelleAppUI/Support/ForegroundStyle.h"
#include "CorvelleUIKit/Motion.h"
#include "CorvelleUIKit/PaintedView.h"

namespace corvelle {

// A number in the user's locale (grouping separators included) directly followed by a suffix,
// with equal-width digits. When the value changes, the digits that differ roll (Theme.spring):
// upwards when it grows, downwards when it shrinks. Font (QWidget::setFont) and colour come from
// the caller; the colour defaults to the environment's foreground.
class SettingsAnimatedNumber : public PaintedView {
    Q_OBJECT
public:
    SettingsAnimatedNumber(long long value, QString suffix, QWidget* parent = nullptr);

    // The shown text: the value in the default locale's integer format, then the suffix.
    static QString text(long long value, const QString& suffix);

    long long value() const { return value_; }
    void setValue(long long value);
    void setSuffix(QString suffix);
    void setForeground(ForegroundStyle foreground);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QString accessibleText() const override { return text(value_, suffix_); }
    QString accessibleValue() const override { return accessibleText(); }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;
    bool isAnimating(Clock::TimePoint now) const override;
    void changeEvent(QEvent* event) override;

private:
    long long value_;
    long long previous_;
    QString suffix_;
    ForegroundStyle foreground_ = ForegroundStyle::inherited();
    // 0 shows the previous value, 1 the current one.
    AnimatedValue progress_{1};
};

} // namespace corvelle
