#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleUIKit/Motion.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

class AccountModel;
class AgentToolControlling;
class OnboardingNavigationBar;

// What the onboarding pages work with besides the flow.
struct OnboardingServices {
    // The account the sign-in and finish pages show and change.
    AccountModel* account = nullptr;
    // Ends a sign-in that waits for the browser (the service client's presenter); none leaves the
    // sign-in page without Cancel.
    std::function<void()> cancelSignIn;
    // Whether the desktop shows a tray (the finish page points at it, else at the applications
    // menu); none counts as a tray.
    std::function<bool()> hasTray;
    // The switch the connect-agents page turns the AI tools on with.
    std::shared_ptr<AgentToolControlling> agentControl;

    // The application's: the shared account model and the switch over the tools' real
    // configuration files.
    static OnboardingServices live(std::function<void()> cancelSignIn = {},
                                   std::function<bool()> hasTray = {});
};

// The whole content of the onboarding window, 860 × 600 at least: it owns the flow, shows the
// page of the current step (built anew at every change of step) and lays the navigation bar
// over the bottom of every page but the welcome page.
//
// A change of step slides the new page in from 90 points on the side the flow moved towards,
// blurred and transparent, while a picture of the old page blurs, fades and shrinks in place
// (a plain fade under reduce motion), along the flow's curve. The old page is hidden at once,
// so its timed work stops with the step. Return presses the focused control, else the page's
// own default button, else the bar's primary button; the view takes the keys no control
// takes.
//
// While a page shows, the next step's page is made in the window's quiet frames, hidden, and
// drawn once off screen as it will look revealed, so that its opening frames find its pictures,
// text and glyphs made. It starts its life (its story, its polling, its buttons) only when it
// shows.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    // Builds a page in place of the step's own (the snapshot renderer's scenes).
    using PageOverride = std::function<QWidget*(OnboardingFlow&)>;

    OnboardingView(OnboardingServices services, std::function<void()> onFinish,
                   OnboardingStep initialStep = OnboardingStep::welcome, PageOverride pageOverride = {},
                   QWidget* parent = nullptr);
    ~OnboardingView() override;

    static constexpr QSize minimumSize{860, 600};
    static constexpr int topPadding = 34;

    OnboardingFlow& flow() { return flow_; }
    QWidget* page() const { return page_; }
    OnboardingNavigationBar* navigationBar() const { return bar_; }
    bool isNavigationBarShown() const { return barShown_; }
    // The pictures of old pages still leaving.
    std::vector<QWidget*> leavingPages() const;

    // What Return does now.
    void pressDefault();

    // Draws `part` of `page` (its own coordinates, with `flags`' children) off screen at `ratio`,
    // as it will look once revealed: what drawing it on screen first makes (text, pictures,
    // glyphs) is made then.
    static void rehearse(QWidget* page, const QRect& part, QWidget::RenderFlags flags, double ratio);

    QSize sizeHint() const override { return minimumSize; }
    QSize minimumSizeHint() const override { return minimumSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* makePage(OnboardingStep step);
    // A page of the view for `step`, placed and hidden.
    QWidget* placedPage(OnboardingStep step);
    void prepareNextPage();
    void dropAhead();
    // The memory a picture of a leaving page of `size` is drawn into: the last one's once no
    // leaving page shows it (drawing into a picture still shown would copy it first), made anew
    // otherwise. Made ahead in a quiet frame, so that the turn finds it faulted in.
    QImage& leavingMemory(QSize size);
    QRect pageRect(OnboardingStep step, const QWidget* page) const;
    void showStep(OnboardingStep step, bool animated);
    void showBar(bool shown, bool animated, const Curve& curve);
    void orderFocusChain();
    Curve transitionCurve() const;

    OnboardingServices services_;
    std::function<void()> onFinish_;
    PageOverride pageOverride_;
    OnboardingFlow flow_;
    // The step whose page is shown.
    OnboardingStep step_;
    QPointer<QWidget> page_;
    // The next step's page, made ahead.
    struct Ahead {
        OnboardingStep step;
        QPointer<QWidget> page;
    };
    std::optional<Ahead> ahead_;
    std::vector<QPointer<QWidget>> leaving_;
    QImage leavingMemory_;
    OnboardingNavigationBar* bar_;
    bool barShown_ = false;
    PendingWork barHide_;
};

} // namespace corvelle
