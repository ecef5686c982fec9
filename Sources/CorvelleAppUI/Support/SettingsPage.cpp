/*
 * Builds a page with a header and a centred column of widgets, and moves that column in or out of
 * a scroll area as the environment asks. The constructor assembles body_ and then calls arrange;
 * later environment changes reach arrange through event. At any time outer_ holds either body_
 * itself or the scroll area around it, and switching keeps the same body_, so the added widgets
 * survive.
 */
#include "CorvelleAppUI/Support/SettingsPage.h"

#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ThemedScrollBar.h"
#include "CorvelleUIKit/Environment.h"

#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace corvelle {

namespace {

// One item, at most `maximum` wide, centred between the margins; its height follows its width.
class CentredColumnLayout : public QLayout {
public:
    CentredColumnLayout(QWidget* parent, int maximum) : QLayout(parent), maximum_(maximum) {}
    // A QLayout subclass must delete its own items. This frees the layout item, not the widget it
    // manages, which belongs to its parent.
    ~CentredColumnLayout() override { delete item_; }

    void addItem(QLayoutItem* item) override {
        // There is room for one item, so a second one replaces the first.
        delete item_;
        item_ = item;
    }
    int count() const override { return item_ ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? item_ : nullptr; }
    QLayoutItem* takeAt(int index) override {
        if (index != 0)
            return nullptr;
        // Ownership passes to the caller; clearing item_ keeps the destructor from deleting it a
        // second time.
        return std::exchange(item_, nullptr);
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return item_ && item_->hasHeightForWidth(); }
    // Takes the outer width, margins included, and needs an item: sizeHint returns early without
    // one, and hasHeightForWidth is false then.
    int heightForWidth(int width) const override {
        const QMargins m = contentsMargins();
        const int inner = columnWidth(width);
        const int h = item_->hasHeightForWidth() ? item_->heightForWidth(inner) : item_->sizeHint().height();
        return h + m.top() + m.bottom();
    }
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        if (!item_)
            return {m.left() + m.right(), m.top() + m.bottom()};
        const int w = std::min(item_->sizeHint().width(), maximum_);
        // The margins are added to the width passed on because heightForWidth takes them off
        // again.
        return {w + m.left() + m.right(), heightForWidth(w + m.left() + m.right())};
    }
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        const QSize inner = item_ ? item_->minimumSize() : QSize();
        return {inner.width() + m.left() + m.right(), inner.height() + m.top() + m.bottom()};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        if (!item_)
            return;
        const QMargins m = contentsMargins();
        const int w = columnWidth(rect.width());
        // Space left beside the column, half of it going to the left. With a rectangle 1000 wide,
        // side margins of 36 and a maximum of 600, 328 is free and the item starts at 36 + 164 =
        // 200.
        const int free = rect.width() - m.left() - m.right() - w;
        const int h =
            item_->hasHeightForWidth() ? item_->heightForWidth(w) : rect.height() - m.top() - m.bottom();
        item_->setGeometry(QRect(rect.left() + m.left() + free / 2, rect.top() + m.top(), w, h));
    }

private:
    int columnWidth(int width) const {
        const QMargins m = contentsMargins();
        // A width smaller than the margins gives 0 rather than a negative column.
        return std::clamp(width - m.left() - m.right(), 0, maximum_);
    }

    QLayoutItem* item_ = nullptr;
    int maximum_;
};

} // namespace

SettingsPage::SettingsPage(QString title, QString subtitle, QWidget* parent) : QWidget(parent) {
    EnvironmentScope::on(this).setForeground(Theme::ink());
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);

    body_ = new QWidget(this);
    auto* centring = new CentredColumnLayout(body_, maximumColumnWidth);
    centring->setContentsMargins(36, 30, 36, 36);
    auto* columnWidget = new QWidget(body_);
    centring->addWidget(columnWidget);
    column_ = new QVBoxLayout(columnWidget);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(22);

    auto* header = new QWidget(columnWidget);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 2);
    headerColumn->setSpacing(5);
    QFont titleFont = Theme::serif(30);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    headerColumn->addWidget(new ThemedLabel(std::move(title), titleFont, ForegroundStyle::inherited(), true));
    subtitle_ = new ThemedLabel(std::move(subtitle), ThemedLabel::systemFont(13), Theme::ink2(), true);
    headerColumn->addWidget(subtitle_);
    column_->addWidget(header);
    outer_->addWidget(body_);
    arrange();
}

void SettingsPage::addWidget(QWidget* widget) {
    column_->addWidget(widget);
}

void SettingsPage::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
}

void SettingsPage::arrange() {
    if (!body_)
        return; // still being built
    const bool wanted = EnvironmentValues::at(this, settingsPageScrolls);
    // Environment changes of other kinds also arrive here; without a change of mode the widgets
    // must not be reparented.
    if (wanted == scrolls())
        return;
    if (wanted) {
        // The scroll area becomes the parent of body_ below, and outer_ then manages the scroll
        // area in its place.
        outer_->removeWidget(body_);
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Beside the column, never over it: the column centres in what the bar leaves.
        scroll_->setVerticalScrollBar(new ThemedScrollBar);
        // The area and its viewport stay unfilled so that the background from paintEvent shows
        // through.
        scroll_->setAutoFillBackground(false);
        scroll_->viewport()->setAutoFillBackground(false);
        // Tab goes from control to control, the area scrolling each into view, and the keys that
        // scroll reach it from the focused control: as a Tab stop of its own it would be a nameless one.
        scroll_->setFocusPolicy(Qt::NoFocus);
        scroll_->setWidget(body_);
        // Has to follow setWidget, which turns the widget's background filling on; set earlier, it
        // would be undone and body_ would cover the page's background.
        body_->setAutoFillBackground(false);
        outer_->addWidget(scroll_);
    } else {
        // Takes body_ back before the scroll area is deleted, which would otherwise delete it
        // along with all the page's content.
        scroll_->takeWidget();
        body_->setParent(this);
        outer_->addWidget(body_);
        // Changing the parent hides a widget, so it has to be shown again.
        body_->show();
        delete scroll_;
        scroll_ = nullptr;
    }
    updateGeometry();
}

bool SettingsPage::event(QEvent* event) {
    if (EnvironmentScope::isChange(event))
        arrange();
    return QWidget::event(event);
}

void SettingsPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::paper().resolved(EnvironmentValues::at(this).appearance));
}

} // namespace corvelle
