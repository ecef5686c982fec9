#pragma once

#include "CorvelleAppUI/Support/ForegroundStyle.h"

#include <QLabel>

namespace corvelle {

// A text of the kit: a QLabel (so assistive technologies read it and long texts wrap) in a
// theme font and a foreground style resolved for the environment's appearance; an inherited
// style takes the environment's foreground. Wrapping texts take as many lines as they need and
// grow their row; others stay on one line.
class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QString& text, const QFont& font,
                ForegroundStyle foreground = ForegroundStyle::inherited(), bool wraps = false,
                QWidget* parent = nullptr);

    // The system font at that size and weight.
    static QFont systemFont(double size, QFont::Weight weight = QFont::Normal);

    void setForeground(ForegroundStyle foreground);
    const ForegroundStyle& foreground() const { return foreground_; }

protected:
    bool event(QEvent* event) override;

private:
    void applyColor();

    ForegroundStyle foreground_;
};

} // namespace corvelle
