#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace corvelle {

class ThemedLabel;

// The scaffold of a settings page: a serif title (30 pt) over a wrapping subtitle (13 pt,
// Theme.ink2), then the content, 22 pt apart, in a column at most 680 wide, centred, with 36 pt
// margins at the sides and bottom and 30 at the top, on Theme.paper; texts inside take
// Theme.ink. It scrolls unless the environment's settingsPageScrolls (SettingsEnvironment.h) is false: then
// it lays out at its full height (heightForWidth) without a scroll view, for the snapshot renderer.
//
//   auto* page = new SettingsPage(u"Behavior"_qs, u"Decide when Corvelle speaks up."_qs);
//   page->addWidget(group);
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(QString title, QString subtitle, QWidget* parent = nullptr);

    static constexpr int maximumColumnWidth = 680;

    // Appends to the content, below what is there, 22 pt apart.
    void addWidget(QWidget* widget);
    // For a page whose subtitle follows its state.
    void setSubtitle(const QString& subtitle);
    bool scrolls() const { return scroll_ != nullptr; }
    // The column's holder: inside the scroll view while the page scrolls.
    QWidget* body() const { return body_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange();

    QVBoxLayout* outer_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ThemedLabel* subtitle_ = nullptr;
};

} // namespace corvelle
