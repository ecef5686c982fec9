/*
 * Keeps one current view and a list of views on their way out. swap() detaches the old view,
 * starts its leaving animation with a delayed deletion, and puts the new one in. Normally the view
 * sits in this widget's layout. When floating there is no layout: event() passes moves and
 * visibility on to the view, eventFilter() passes its layout requests back, and the size methods
 * answer from it. Views are held by QPointer, since they can be deleted while still listed.
 */
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwapView.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/ViewAccessibility.h"

#include <QApplication>
#include <QVBoxLayout>

namespace corvelle {

OnboardingSwapView::OnboardingSwapView(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

OnboardingSwapView::~OnboardingSwapView() {
    // Views that are not floating are children of this widget and are deleted with it.
    if (!floating_)
        return;
    // Floating views live in the parent; they go with the place.
    delete current_.data();
    for (const QPointer<QWidget>& view : leaving_)
        delete view.data();
}

// Only the layout is switched here. A view already placed is neither moved to the new host nor
// given the event filter, so the mode has to be chosen before the first swap.
void OnboardingSwapView::setFloating(bool floating) {
    if (floating == floating_)
        return;
    floating_ = floating;
    // Without a layout of its own, layouts ask the place (and so its view) for its height at a
    // width rather than an empty layout.
    if (floating) {
        delete layout_;
        layout_ = nullptr;
    } else {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
    }
}

// A floating place without a parent has nowhere beside it, so it holds the view itself.
QWidget* OnboardingSwapView::host() const {
    return floating_ && parentWidget() ? parentWidget() : const_cast<OnboardingSwapView*>(this);
}

void OnboardingSwapView::place(QWidget* view) {
    if (!floating_ || !view)
        return;
    if (view->parentWidget() != host())
        view->setParent(host());
    // geometry() is in the parent's coordinates, which are also those of a view floating there; a
    // view inside this widget needs rect().
    view->setGeometry(host() == this ? rect() : geometry());
    // setParent() hides a widget, so visibility is set again afterwards. isHidden() asks about the
    // place itself, so a parent that is not yet shown does not keep the view marked as hidden.
    view->setVisible(!isHidden());
    view->raise();
}

QSize OnboardingSwapView::sizeHint() const {
    return floating_ ? (current_ ? current_->sizeHint() : QSize(0, 0)) : QWidget::sizeHint();
}

QSize OnboardingSwapView::minimumSizeHint() const {
    return floating_ ? (current_ ? current_->minimumSizeHint() : QSize(0, 0)) : QWidget::minimumSizeHint();
}

bool OnboardingSwapView::hasHeightForWidth() const {
    return floating_ ? current_ && current_->hasHeightForWidth() : QWidget::hasHeightForWidth();
}

int OnboardingSwapView::heightForWidth(int width) const {
    return floating_ ? (current_ ? current_->heightForWidth(width) : 0) : QWidget::heightForWidth(width);
}

bool OnboardingSwapView::event(QEvent* event) {
    if (floating_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
        case QEvent::Show:
            // Only the current view follows the place; leaving views stay where they stood.
            place(current_);
            break;
        // Floating views are not children of the place, so Qt does not hide them with it.
        case QEvent::Hide:
            if (current_)
                current_->hide();
            for (const QPointer<QWidget>& view : leaving_)
                if (view)
                    view->hide();
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

bool OnboardingSwapView::eventFilter(QObject* watched, QEvent* event) {
    // A floating view's new size hint is the place's.
    if (floating_ && watched == current_ && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

std::vector<QWidget*> OnboardingSwapView::leaving() const {
    std::vector<QWidget*> views;
    for (const QPointer<QWidget>& view : leaving_)
        if (view)
            views.push_back(view);
    return views;
}

void OnboardingSwapView::swap(QWidget* view, const OnboardingBlurSlideModifier& enter,
                              const OnboardingBlurSlideModifier& leave, const Curve& curve, bool animated) {
    if (QWidget* old = current_) {
        current_ = nullptr;
        if (old->isAncestorOf(QApplication::focusWidget()) || old->hasFocus()) {
            // The keyboard focus leaves with the view, to the nearest enclosing view that takes it:
            // Tab and Return start again from there, not at whatever control comes next.
            QWidget* holder = parentWidget();
            while (holder && holder->focusPolicy() == Qt::NoFocus)
                holder = holder->parentWidget();
            if (holder)
                holder->setFocus(Qt::OtherFocusReason);
            else
                QApplication::focusWidget()->clearFocus();
        }
        const QRect where = old->geometry();
        old->removeEventFilter(this);
        if (!floating_)
            layout_->removeWidget(old);
        if (animated) {
            // It keeps its place, no longer takes clicks, and goes once it has left.
            old->setGeometry(where);
            old->setAttribute(Qt::WA_TransparentForMouseEvents);
            old->setFocusPolicy(Qt::NoFocus);
            ViewAccessibility::setHidden(old, true);
            OnboardingBlurSlideEffect::on(old).animate(leave, curve);
            leaving_.emplace_back(old);
            // The view may be deleted before the clock fires, by the destructor or with its
            // parent; the guarded pointer is then null and the delete does nothing.
            QPointer<QWidget> going(old);
            EnvironmentValues::at(this).clock->after(seconds(curve.duration),
                                                     [going] { delete going.data(); });
        } else {
            delete old;
        }
    }
    // Entries of deleted views are dropped here, at the next swap; until then they stay as null
    // pointers, which leaving() skips.
    std::erase_if(leaving_, [](const QPointer<QWidget>& view) { return view.isNull(); });
    if (!view)
        return;
    current_ = view;
    if (floating_) {
        // The view's layout requests go to the view, not to this widget, so a filter is needed to
        // notice them.
        view->installEventFilter(this);
        place(view);
        updateGeometry();
    } else {
        layout_->addWidget(view);
    }
    if (animated) {
        OnboardingBlurSlideEffect& effect = OnboardingBlurSlideEffect::on(view);
        // The entering value is set before show(), so the view does not flash up in its final
        // place first.
        effect.setValue(enter);
        effect.animate({}, curve);
    }
    // A floating view would appear even though its place is hidden, so it waits for the Show
    // event, where place() shows it. In a layout the hidden parent holds it back.
    if (!floating_ || !isHidden())
        view->show();
}

} // namespace corvelle
