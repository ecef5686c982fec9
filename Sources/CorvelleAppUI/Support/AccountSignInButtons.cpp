/*
 * Lays out and draws a pair of sign-in buttons that report presses through a callback. A shared
 * style measures and paints both, and two small subclasses supply the colours. The widget splits
 * its width between the buttons, and refresh() derives their labels and enabled state from busy_.
 * A press leaves busy_ as it is: the spinner appears and the row locks only when the owner passes
 * a busy method, at construction or through setBusy().
 */
#include "CorvelleAppUI/Support/AccountSignInButtons.h"

#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

namespace {

// The two buttons differ in their fill and foreground; both are rounded rectangles of radius 7
// at the row's height whose label fills the width, centred.
class SignInButtonStyle : public ButtonStyle {
public:
    explicit SignInButtonStyle(double height) : height_(height) {}

    // The 24 covers the inset of 8 that paint() takes off each side and leaves 8 to spare: a label
    // 100 wide asks for 124 and is painted into 108.
    QSizeF sizeThatFits(const ButtonLabel& label, Appearance appearance) const override {
        return {label.naturalSize(defaults(appearance)).width() + 24, height_};
    }
    bool stretchesHorizontally() const override { return true; }
    void paint(QPainter& painter, const QRectF& bounds, const ButtonLabel& label,
               const ButtonStyleState& state) const override {
        painter.save();
        // Multiplied into the painter's current opacity so that a fade set by the caller survives:
        // 0.5 inside an outer 0.5 gives 0.25.
        painter.setOpacity(painter.opacity() * AccountSignInButtons::opacity(state.enabled, state.pressed));
        painter.fillPath(Drawing::roundedRect(bounds, 7), fill(state.appearance));
        ButtonLabel::Defaults labelDefaults = defaults(state.appearance);
        labelDefaults.animates = state.animates;
        label.paint(painter, bounds.adjusted(8, 0, -8, 0), labelDefaults, state.now);
        painter.restore();
    }
    std::optional<FocusRing> focusRing(const QRectF& bounds, Appearance appearance) const override {
        // The radius is the button's 7 plus the 3.5 by which the ring stands off, which keeps the
        // corners concentric.
        return FocusRing::accent(Drawing::roundedRect(bounds.adjusted(-3.5, -3.5, 3.5, 3.5), 10.5),
                                 appearance);
    }
    // paint() reads the plain pressed flag, not a gradual amount, so there is nothing for a curve
    // to ease.
    Curve pressCurve() const override { return Curve::linear(0); }

protected:
    virtual QColor fill(Appearance appearance) const = 0;
    virtual QColor foreground(Appearance appearance) const = 0;

private:
    ButtonLabel::Defaults defaults(Appearance appearance) const {
        ButtonLabel::Defaults defaults;
        defaults.size = 13;
        defaults.weight = QFont::DemiBold;
        defaults.color = foreground(appearance);
        defaults.appearance = appearance;
        return defaults;
    }

    double height_;
};

class AppleButtonStyle final : public SignInButtonStyle {
public:
    using SignInButtonStyle::SignInButtonStyle;

protected:
    QColor fill(Appearance appearance) const override { return AccountSignInButtons::appleFill(appearance); }
    QColor foreground(Appearance appearance) const override {
        return AccountSignInButtons::appleForeground(appearance);
    }
};

class WebSignInButtonStyle final : public SignInButtonStyle {
public:
    using SignInButtonStyle::SignInButtonStyle;

protected:
    QColor fill(Appearance appearance) const override { return Theme::accent().resolved(appearance); }
    QColor foreground(Appearance) const override { return Qt::white; }
};

ButtonLabel label(const QString& symbol, const QString& text, bool spinning) {
    ButtonLabel made{{spinning ? LabelPart::spinner() : LabelPart::symbol(symbol), LabelPart::text(text)}, 6};
    made.alignment = Qt::AlignHCenter;
    return made;
}

} // namespace

AccountSignInButtons::AccountSignInButtons(std::optional<SignInMethod> busy,
                                           std::function<void(SignInMethod)> signIn, double height,
                                           QWidget* parent)
    : QWidget(parent), busy_(busy), signIn_(std::move(signIn)) {
    // Both buttons start with empty labels; refresh() at the end of the constructor fills them and
    // needs both to exist.
    apple_ = new PaintedButton(ButtonLabel(), AppleButtonStyle(height), this);
    web_ = new PaintedButton(ButtonLabel(), WebSignInButtonStyle(height), this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    apple_->setAction([this] {
        // Calling an empty std::function throws, so a row made without a callback ignores presses.
        if (signIn_)
            signIn_(SignInMethod::apple);
    });
    web_->setAction([this] {
        if (signIn_)
            signIn_(SignInMethod::web);
    });
    refresh();
}

QSize AccountSignInButtons::sizeHint() const {
    const QSize a = apple_->sizeHint(), b = web_->sizeHint();
    // Each half must fit the wider label, because the row is split evenly: widths of 150 and 130
    // give 2 * 150 + 10 = 310.
    return {2 * std::max(a.width(), b.width()) + int(spacing), std::max(a.height(), b.height())};
}

QSize AccountSignInButtons::minimumSizeHint() const {
    return {int(spacing) + 2 * apple_->minimumSizeHint().width(), sizeHint().height()};
}

void AccountSignInButtons::resizeEvent(QResizeEvent*) {
    // Equal halves, whatever the labels' lengths.
    const double half = (width() - spacing) / 2;
    const int h = sizeHint().height();
    const int top = (height() - h) / 2;
    // The left button is rounded down and the right one's start up, so the gap never drops below
    // the spacing. A width of 301 gives halves of 145.5: the left button ends at 145, the right
    // one starts at 156 and is 145 wide.
    apple_->setGeometry(0, top, int(std::floor(half)), h);
    const int webLeft = int(std::ceil(half + spacing));
    web_->setGeometry(webLeft, top, width() - webLeft, h);
}

void AccountSignInButtons::setBusy(std::optional<SignInMethod> busy) {
    if (busy_ == busy)
        return;
    busy_ = busy;
    refresh();
}

void AccountSignInButtons::refresh() {
    // An empty busy_ equals neither method, so both buttons then show their symbols.
    apple_->setLabel(label(QStringLiteral("apple.logo"), QStringLiteral("Continue with Apple"),
                           busy_ == SignInMethod::apple));
    web_->setLabel(label(QStringLiteral("envelope.fill"), QStringLiteral("Email or Google"),
                         busy_ == SignInMethod::web));
    // Either method disables both buttons, so no second sign-in can be started from the row while
    // one runs.
    apple_->setEnabled(!busy_);
    web_->setEnabled(!busy_);
}

QColor AccountSignInButtons::appleFill(Appearance appearance) {
    return appearance == Appearance::dark ? QColor(Qt::white) : QColor(Qt::black);
}

QColor AccountSignInButtons::appleForeground(Appearance appearance) {
    return appearance == Appearance::dark ? QColor(Qt::black) : QColor(Qt::white);
}

double AccountSignInButtons::opacity(bool enabled, bool pressed) {
    if (!enabled)
        return 0.5;
    return pressed ? 0.8 : 1;
}

} // namespace corvelle
