#pragma once

#include "CorvelleShared/Account/AccountService.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace corvelle {

class PaintedButton;

// The row of the two sign-in buttons, "Continue with Apple" and "Email or Google", sharing the
// row's width 10 pt apart. It does not sign in: a press reports the method to the owner, who
// passes back the method of the sign-in it runs as `busy`; that button then shows a spinner in
// place of its symbol and the whole row is disabled.
class AccountSignInButtons : public QWidget {
    Q_OBJECT
public:
    AccountSignInButtons(std::optional<SignInMethod> busy, std::function<void(SignInMethod)> signIn,
                         double height, QWidget* parent = nullptr);

    std::optional<SignInMethod> busy() const { return busy_; }
    void setBusy(std::optional<SignInMethod> busy);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    PaintedButton* appleButton() const { return apple_; }
    PaintedButton* webButton() const { return web_; }

    // The Apple button's colours: white with black text in the dark scheme, the reverse in the
    // light one.
    static QColor appleFill(Appearance appearance);
    static QColor appleForeground(Appearance appearance);
    // 0.5 disabled; enabled 0.8 while pressed, else 1.
    static double opacity(bool enabled, bool pressed);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr double spacing = 10;
    void refresh();

    std::optional<SignInMethod> busy_;
    std::function<void(SignInMethod)> signIn_;
    PaintedButton* apple_;
    PaintedButton* web_;
};

} // namespace corvelle
