#include "CorvelleAppUI/Onboarding/OnboardingView.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingStepHeaderView.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/OnboardingNavigationBar.h"
#include "CorvelleAppUI/Onboarding/OnboardingPage.h"
#include "CorvelleAppUI/Onboarding/OnboardingRevealModifier.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingAgentsStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingBeforeAfterStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingConnectAgentsStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingDemoStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingFinishStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingLiveDemoStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingPermissionStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingPlaceholderStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingSettingsIllustration.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingSignInStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingWelcomeStep.h"
#include "CorvelleAppUI/Support/LiveAgentToolControl.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "CorvelleUIKit/ScratchImage.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <algorithm>
#include <array>

namespace corvelle {

namespace {

// A picture of a page that is leaving.
class PageImage : public QWidget {
public:
    PageImage(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(rect(), image_); }

private:
    QImage image_;
};

// The bar's way in and out.
const OnboardingBlurSlideModifier barAway{0, 20, 0, 0, 1};

Q_LOGGING_CATEGORY(onboardingLog, "corvelle.onboarding")

const char* stepName(OnboardingStep step) {
    static constexpr std::array names{"welcome",    "beforeAfter", "liveDemo",      "agents",
                                      "permission", "signIn",      "connectAgents", "finish"};
    return names[std::size_t(OnboardingSteps::rawValue(step))];
}

} // namespace

OnboardingServices OnboardingServices::live(std::function<void()> cancelSignIn,
                                            std::function<bool()> hasTray) {
    return {&AccountModel::shared(), std::move(cancelSignIn), std::move(hasTray),
            std::make_shared<LiveAgentToolControl>(AgentPaths::current(), AppSettings::shared())};
}

OnboardingView::OnboardingView(OnboardingServices services, std::function<void()> onFinish,
                               OnboardingStep initialStep, PageOverride pageOverride, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), onFinish_(std::move(onFinish)),
      pageOverride_(std::move(pageOverride)), flow_(initialStep) {
    setMinimumSize(minimumSize);
    resize(minimumSize);
    // It paints every pixel of its rectangle: the window need not paint behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    EnvironmentScope::on(this).setForeground(Theme::ink());
    bar_ = new OnboardingNavigationBar(flow_, this);
    // The flow announces a step before it stores it: the new step is the signal's.
    connect(&flow_, &OnboardingFlow::stepChanged, this,
            [this](OnboardingStep step) { showStep(step, isVisible()); });
    // A step installs its secondary button once it shows: Tab reaches it after Back, not last.
    connect(&flow_, &OnboardingFlow::secondaryActionChanged, this, [this] { orderFocusChain(); });
    // The view never holds the focus itself (focusInEvent): a screen reader would land on a
    // nameless box. With no control focused the window holds it, and Return reaches the view from
    // there (eventFilter). Its policy is a click's only so that Qt orders the Tab chain after it.
    setFocusPolicy(Qt::ClickFocus);
    showStep(flow_.step(), false);
}

OnboardingView::~OnboardingView() {
    barHide_.cancel();
    if (ahead_)
        delete ahead_->page.data();
    // The page goes first, while the flow it holds on to still exists.
    delete page_.data();
}

std::vector<QWidget*> OnboardingView::leavingPages() const {
    std::vector<QWidget*> pages;
    for (const QPointer<QWidget>& page : leaving_)
        if (page)
            pages.push_back(page);
    return pages;
}

QWidget* OnboardingView::makePage(OnboardingStep step) {
    if (pageOverride_)
        return pageOverride_(flow_);
    switch (step) {
    case OnboardingStep::welcome:
        return new OnboardingWelcomeStep(flow_);
    case OnboardingStep::beforeAfter:
        return new OnboardingBeforeAfterStep();
    case OnboardingStep::liveDemo:
        return new OnboardingLiveDemoStep();
    case OnboardingStep::agents:
        return new OnboardingAgentsStep();
    case OnboardingStep::permission:
        return new OnboardingPermissionStep(flow_);
    case OnboardingStep::signIn:
        return new OnboardingSignInStep(flow_, *services_.account, std::nullopt, services_.cancelSignIn);
    case OnboardingStep::finish:
        return new OnboardingFinishStep(flow_, *services_.account,
                                        !services_.hasTray || services_.hasTray()
                                            ? OnboardingHome::tray
                                            : OnboardingHome::applicationsMenu);
    case OnboardingStep::connectAgents:
        if (services_.agentControl)
            return new OnboardingConnectAgentsStep(flow_, *services_.agentControl);
        break;
    }
    return new OnboardingPlaceholderStep(flow_, step);
}

QRect OnboardingView::pageRect(OnboardingStep step, const QWidget* page) const {
    const int bottom = step == OnboardingStep::welcome ? 0 : OnboardingNavigationBar::height;
    const auto* onboardingPage = qobject_cast<const OnboardingPage*>(page);
    const int top = onboardingPage && onboardingPage->extendsUnderTopPadding() ? 0 : topPadding;
    return QRect(0, top, width(), std::max(0, height() - top - bottom));
}

Curve OnboardingView::transitionCurve() const {
    const OnboardingTransition& transition = flow_.transition();
    if (transition.spring)
        return Curve::springy(*transition.spring);
    return Curve::easeInOut(transition.duration > 0 ? transition.duration : 0.35);
}

void OnboardingView::showStep(OnboardingStep step, bool animated) {
    const EnvironmentValues environment = EnvironmentValues::at(this);
    animated = animated && !(EnvironmentValues::at(this, onboardingSnapshotMode) || environment.snapshot);
    const Curve curve = transitionCurve();
    const MotionPolicy motion{flow_.reduceMotion() || environment.reduceMotion};

    if (QWidget* old = page_) {
        page_ = nullptr;
        if (animated && !old->size().isEmpty()) {
            // The page's own drawing only, on nothing: the window's paper shows around it.
            QImage& picture = leavingMemory(old->size());
            picture.fill(Qt::transparent);
            old->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            auto* image = new PageImage(picture, this);
            image->setGeometry(old->geometry());
            image->stackUnder(bar_);
            image->show();
            OnboardingBlurSlideEffect& leavingEffect = OnboardingBlurSlideEffect::on(image);
            leavingEffect.setStill(picture);
            leavingEffect.animate(OnboardingBlurSlideModifier{0, 0, 18, 0, 0.96}.under(motion), curve);
            leaving_.emplace_back(image);
            QPointer<QWidget> going(image);
            environment.clock->after(seconds(curve.duration), [going] { delete going.data(); });
        }
        // A new page starts afresh for the keyboard: Tab reaches its first control and Return its
        // default, wherever the focus was (Back, or the bar's button that took it from a control
        // the old page disabled). The window takes the focus, on no control.
        if (isAncestorOf(QApplication::focusWidget()))
            window()->setFocus(Qt::OtherFocusReason);
        // Hidden now, so its timers and polling stop with the step; deleted once whatever runs
        // in it (the button that moved the flow) has returned.
        old->hide();
        old->deleteLater();
    }
    std::erase_if(leaving_, [](const QPointer<QWidget>& page) { return page.isNull(); });

    step_ = step;
    // The page made ahead for this step, if there is one; otherwise a new one.
    QWidget* page = ahead_ && ahead_->step == step ? ahead_->page.data() : nullptr;
    if (page) {
        ahead_.reset();
        page->setGeometry(pageRect(step, page));
    } else {
        page = placedPage(step);
    }
    dropAhead();
    page_ = page;
    if (animated) {
        OnboardingBlurSlideEffect& effect = OnboardingBlurSlideEffect::on(page);
        effect.setValue(OnboardingBlurSlideModifier{flow_.direction() * 90, 0, 18, 0, 1}.under(motion));
        effect.animate({}, curve);
    }
    page->show();
    showBar(step != OnboardingStep::welcome, animated, curve);
    orderFocusChain();
    qCInfo(onboardingLog, "Onboarding shows the %s step", stepName(step));
    // (The first page is shown before the view is in its window: its next page waits for that.)
    if (isVisible())
        prepareNextPage();
}

QWidget* OnboardingView::placedPage(OnboardingStep step) {
    QWidget* page = makePage(step);
    page->setParent(this);
    page->setGeometry(pageRect(step, page));
    page->stackUnder(bar_);
    return page;
}

QImage& OnboardingView::leavingMemory(QSize size) {
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    // Fresh memory for a picture of a whole page is faulted in page by page: a frame's worth.
    if (!leavingMemory_.isDetached() || leavingMemory_.size() != pixels) {
        leavingMemory_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        leavingMemory_.fill(Qt::transparent);
    }
    leavingMemory_.setDevicePixelRatio(ratio);
    return leavingMemory_;
}

void OnboardingView::dropAhead() {
    if (ahead_ && ahead_->page)
        ahead_->page->deleteLater();
    ahead_.reset();
}

void OnboardingView::prepareNextPage() {
    FrameDriver& driver = FrameDriver::of(this);
    driver.dropPreparations(this);
    const std::optional<OnboardingStep> next = OnboardingSteps::next(step_);
    if (!next || pageOverride_ || EnvironmentValues::at(this, onboardingSnapshotMode) ||
        EnvironmentValues::at(this).snapshot)
        return;
    // The memory the picture of this page will be drawn into as it leaves, and the frames' own
    // memory at that size (the way in draws both pages through it), faulted in: each in a quiet
    // frame of its own, as a window's worth of fresh memory takes several milliseconds.
    driver.prepare(this, [this] {
        if (page_)
            leavingMemory(page_->size());
    });
    driver.prepare(this, [this] {
        if (!page_)
            return;
        ScratchImage frame(leavingMemory(page_->size()).size());
        frame.image().fill(Qt::transparent);
    });
    // The page made hidden, then drawn off screen as it will look once revealed, a part a frame:
    // what its opening frames draw is made by then.
    driver.prepare(this, [this, step = *next] {
        ahead_ = Ahead{step, placedPage(step)};
        QWidget* page = ahead_->page;
        // Laid out now, as showing it would: its parts take their places.
        page->ensurePolished();
        if (QLayout* layout = page->layout())
            layout->activate();
        FrameDriver& driver = FrameDriver::of(this);
        if (auto* demo = qobject_cast<OnboardingDemoStep*>(page)) {
            for (std::function<void()>& work : demo->workAhead())
                driver.prepare(this, std::move(work));
            return;
        }
        // Each part of the page as the page draws it (a part's effect, its shadow, included),
        // then the page's own drawing. Its headers' titles are drawn meanwhile on a helper
        // thread, and the parts that draw a header (its effect may reach past it) last.
        std::vector<QRect> headerAreas;
        // A settings illustration's unchanging picture first, on its own: with its shadow, its
        // first drawing is more than a quiet frame takes.
        for (OnboardingSettingsIllustration* illustration :
             page->findChildren<OnboardingSettingsIllustration*>())
            driver.prepare(this, [this, illustration = QPointer(illustration)] {
                if (illustration)
                    illustration->drawAhead(devicePixelRatioF());
            });
        for (OnboardingStepHeaderView* header : page->findChildren<OnboardingStepHeaderView*>()) {
            header->drawTitleAhead();
            const QRectF area =
                header->graphicsEffect() ? header->graphicsEffect()->boundingRect() : QRectF(header->rect());
            headerAreas.push_back(area.toAlignedRect().translated(header->mapTo(page, QPoint())));
        }
        std::vector<QRect> parts;
        std::vector<QRect> withTitles;
        std::vector<QPointer<QWidget>> pieces;
        // The parts are the page's children, and the children of those that only hold others (no
        // effect of their own drawing them as one picture): a whole column of a page is more than
        // one quiet frame can take. Each inside what holds it, which shows no more of it.
        const std::function<void(QWidget*, const QRect&)> collect = [&](QWidget* parent,
                                                                        const QRect& inside) {
            for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->isHidden())
                    continue;
                const QRect part = QRect(child->mapTo(page, QPoint()), child->size()) & inside;
                if (part.isEmpty())
                    continue;
                if (!child->graphicsEffect() &&
                    !child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
                    collect(child, part);
                    continue;
                }
                // What a part's effect draws as one picture is first drawn piece by piece, each
                // by itself: the whole in one quiet frame can take a frame's worth.
                if (child->graphicsEffect())
                    for (QWidget* piece : child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                        if (!piece->isHidden())
                            pieces.emplace_back(piece);
                const bool drawsHeader =
                    std::any_of(headerAreas.begin(), headerAreas.end(),
                                [&](const QRect& area) { return area.intersects(part); });
                (drawsHeader ? withTitles : parts).push_back(part);
            }
        };
        collect(page, page->rect());
        parts.insert(parts.end(), withTitles.begin(), withTitles.end());
        for (const QPointer<QWidget>& piece : pieces)
            driver.prepare(this, [this, piece] {
                if (piece)
                    rehearse(piece, piece->rect(), QWidget::DrawChildren, devicePixelRatioF());
            });
        for (const QRect& part : parts)
            driver.prepare(this, [this, page = QPointer<QWidget>(page), part] {
                if (page)
                    rehearse(page, part, QWidget::DrawChildren, devicePixelRatioF());
            });
        // Then what the page draws itself: its parts were all drawn by then (drawing them again
        // with it would take a frame's worth in one quiet frame).
        driver.prepare(this, [this, page = QPointer<QWidget>(page)] {
            if (page)
                rehearse(page, page->rect(), {}, devicePixelRatioF());
        });
    });
}

void OnboardingView::rehearse(QWidget* page, const QRect& part, QWidget::RenderFlags flags, double ratio) {
    const OnboardingRevealModifier::Rehearsal rehearsal;
    ScratchImage scratch((QSizeF(part.size()) * ratio).toSize().expandedTo(QSize(1, 1)));
    QImage& picture = scratch.image();
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    // The part's corner lands on the picture's.
    page->render(&picture, QPoint(), QRegion(part), flags);
}

void OnboardingView::orderFocusChain() {
    // Tab goes through the page's controls, then the bar's from left to right, whatever order
    // they were made in (a step installs its secondary button once it shows).
    std::vector<QWidget*> pageControls;
    for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain())
        if ((widget->focusPolicy() & Qt::TabFocus) && page_ && page_->isAncestorOf(widget))
            pageControls.push_back(widget);
    std::vector<QWidget*> barControls = bar_->keyboardOrder();
    QWidget* previous = this;
    for (auto* controls : {&pageControls, &barControls})
        for (QWidget* control : *controls) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
}

void OnboardingView::showBar(bool shown, bool animated, const Curve& curve) {
    if (shown == barShown_ && shown != bar_->isHidden())
        return;
    barShown_ = shown;
    barHide_.cancel();
    if (shown) {
        bar_->show();
        bar_->raise();
        if (animated) {
            OnboardingBlurSlideEffect& effect = OnboardingBlurSlideEffect::on(bar_);
            effect.setValue(barAway);
            effect.animate({}, curve);
        } else if (OnboardingBlurSlideEffect* effect = OnboardingBlurSlideEffect::find(bar_)) {
            effect->setValue({});
        }
        return;
    }
    if (!animated || bar_->isHidden()) {
        bar_->hide();
        return;
    }
    OnboardingBlurSlideEffect::on(bar_).animate(barAway, curve);
    bar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    barHide_.schedule(*EnvironmentValues::at(this).clock, curve.duration, [this] {
        bar_->hide();
        bar_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    });
}

void OnboardingView::pressDefault() {
    if (auto* control = qobject_cast<PaintedControl*>(QApplication::focusWidget());
        control && isAncestorOf(control)) {
        control->trigger();
        return;
    }
    if (auto* page = qobject_cast<OnboardingPage*>(page_.data()); page && page->defaultButton()) {
        page->defaultButton()->trigger();
        return;
    }
    if (barShown_)
        bar_->primaryButton()->trigger();
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::paper().resolved(EnvironmentValues::at(this).appearance));
}

void OnboardingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (page_)
        page_->setGeometry(pageRect(step_, page_));
    bar_->setGeometry(0, height() - OnboardingNavigationBar::height, width(),
                      OnboardingNavigationBar::height);
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        pressDefault();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (window() != this)
        window()->setFocus(event->reason());
}

bool OnboardingView::eventFilter(QObject* watched, QEvent* event) {
    // The window's own keys: those that reach it while no control has the focus.
    if (watched == window() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            pressDefault();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window() != this)
        window()->installEventFilter(this);
    // Held by the window (a frame named after the application), so that activating it focuses no
    // control of its own accord.
    if (!window()->focusWidget())
        window()->setFocus(Qt::OtherFocusReason);
    flow_.setOnFinish(onFinish_);
    flow_.setReduceMotion(EnvironmentValues::at(this).reduceMotion);
    if (!ahead_)
        prepareNextPage();
}

bool OnboardingView::event(QEvent* event) {
    if (EnvironmentScope::isChange(event))
        flow_.setReduceMotion(EnvironmentValues::at(this).reduceMotion);
    return QWidget::event(event);
}

} // namespace corvelle
