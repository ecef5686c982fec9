/*
 * Builds the About page and keeps its values current. The constructor lays out the brand card, the
 * updates group and the tour group once; after that only refresh() changes what they show, reading
 * the statistics and the updater anew each time. Presses go the other way, from a control straight
 * to the updater, the tour callback or the reset confirmation. The statistics and the updater are
 * held by reference and must outlive the page.
 */
#include "CorvelleAppUI/MainWindow/MainWindowAboutSection.h"

#include "CorvelleAppUI/MainWindow/MainWindowParts.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsCard.h"
#include "CorvelleAppUI/Support/SettingsDivider.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/Settings/AppUpdates.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Theme/BrandMark.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace corvelle {

namespace {

// The brand wordmark in Theme.ink, `height` points high; read as the product's name.
class WordmarkView final : public PaintedView {
public:
    explicit WordmarkView(double height) {
        // Only the height is proposed, so the width follows from the wordmark's proportions. Both
        // are rounded up because a plain conversion to int would cut off a fraction of a point at
        // the edge.
        const QSizeF size = BrandWordmark().sizeThatFits({std::nullopt, height});
        setFixedSize(int(std::ceil(size.width())), int(std::ceil(height)));
        setAccessibleName(AppInfo::name);
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        // The ink is resolved at each paint rather than stored, so a repaint after a change of
        // appearance picks up the right colour.
        painter.fillPath(BrandWordmark().path(QRectF(rect())),
                         Theme::ink().resolved(environment().appearance));
    }
};

// The button is made without a parent; the caller has to place it in a widget that takes it over.
PaintedButton* secondaryButton(const QString& text, std::function<void()> action) {
    auto* button =
        new PaintedButton(ButtonLabel::text(text), BrandSecondaryButtonStyle(BrandButtonSize::regular));
    button->setAction(std::move(action));
    return button;
}

// Also the mark by which resetConfirmation() recognises its box, so the box's text must stay equal
// to it.
const QString resetTitle = QStringLiteral("Reset statistics?");

} // namespace

// Numbers follow the user's locale, the words stay English. Exactly 1 takes the singular and 0 the
// plural: 1 and 1200 give "1 message polished, 1,200 words saved." in a US English locale.
QString MainWindowAboutSection::statsSummary(long long accepted, long long wordsSaved) {
    const QLocale locale;
    return locale.toString(accepted) +
           (accepted == 1 ? QStringLiteral(" message") : QStringLiteral(" messages")) +
           QStringLiteral(" polished, ") + locale.toString(wordsSaved) +
           (wordsSaved == 1 ? QStringLiteral(" word") : QStringLiteral(" words")) + QStringLiteral(" saved.");
}

MainWindowAboutSection::MainWindowAboutSection(std::function<void()> onReplayOnboarding, UsageStats& stats,
                                               AppUpdates& updates, QWidget* parent)
    : SettingsPage(QStringLiteral("About"), QStringLiteral("Version, tour and statistics."), parent),
      onReplayOnboarding_(std::move(onReplayOnboarding)), stats_(stats), updates_(updates) {
    // 1. The brand card.
    auto* brand = new SettingsCard(28);
    auto* brandRow = new QWidget;
    auto* row = new QHBoxLayout(brandRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->addWidget(new BrandTileView(76), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new WordmarkView(30), 0, Qt::AlignLeft);
    texts->addWidget(pageText(AppInfo::tagline, 13, QFont::Normal, Theme::ink2()));
    version_ = new ThemedLabel(QStringLiteral("Version ") + AppInfo::version(), ThemedLabel::systemFont(11.5),
                               Theme::ink3());
    // Lets the user select the version with the mouse and copy it.
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addSpacing(4);
    texts->addWidget(version_);
    row->addLayout(texts);
    row->addStretch(1);
    brand->addWidget(brandRow);
    addWidget(brand);

    // 2. Updates, while an updater is connected.
    updatesGroup_ = new SettingsGroup(QStringLiteral("Updates"), std::nullopt);
    installSwitch_ = new ToggleSwitch(QStringLiteral("Install updates automatically"));
    connect(installSwitch_, &ToggleSwitch::toggled, &updates_, &AppUpdates::setInstallsAutomatically);
    updatesGroup_->addWidget(new SettingsRow(
        QStringLiteral("arrow.down.circle.fill"), Theme::accent(),
        QStringLiteral("Install updates automatically"),
        QStringLiteral(
            "Download new versions in the background and install them the next time Corvelle quits. "
            "When off, Corvelle asks first."),
        installSwitch_));
    updatesGroup_->addWidget(new SettingsDivider(52));
    checkButton_ =
        secondaryButton(QStringLiteral("Check for Updates\u2026"), [this] { updates_.checkForUpdates(); });
    updatesGroup_->addWidget(new SettingsRow(
        QStringLiteral("arrow.triangle.2.circlepath"), Theme::accent(), QStringLiteral("Check now"),
        QStringLiteral("Corvelle also checks once a day."), checkButton_));
    addWidget(updatesGroup_);

    // 3. The tour and the statistics.
    auto* tour = new SettingsGroup(std::nullopt, std::nullopt);
    replayButton_ = secondaryButton(QStringLiteral("Replay Onboarding"), [this] {
        // Calling an empty std::function throws, so a page made without a callback ignores the
        // press.
        if (onReplayOnboarding_)
            onReplayOnboarding_();
    });
    tour->addWidget(
        new SettingsRow(QStringLiteral("sparkles"), Theme::accent(), QStringLiteral("Welcome tour"),
                        QStringLiteral("Walk through setup and the principles again."), replayButton_));
    tour->addWidget(new SettingsDivider(52));
    resetButton_ = secondaryButton(QStringLiteral("Reset\u2026"), [this] { confirmReset(); });
    // The detail starts empty; refresh() writes the summary into it.
    statisticsRow_ = new SettingsRow(QStringLiteral("chart.bar.fill"), Theme::accent(),
                                     QStringLiteral("Statistics"), QString(), resetButton_);
    tour->addWidget(statisticsRow_);
    addWidget(tour);

    // Both sources share one refresher, so changes that come close together can end in a single
    // refresh. It also keeps the reading out of the willChange signal itself, at which point the
    // old values may still be in place.
    auto* refresher = new CoalescedRefresh(this, [this] { refresh(); });
    connect(&stats_, &UsageStats::willChange, refresher, &CoalescedRefresh::request);
    connect(&updates_, &AppUpdates::willChange, refresher, &CoalescedRefresh::request);
    // Comes last because refresh() uses the group, switch, buttons and row created above.
    refresh();
}

void MainWindowAboutSection::refresh() {
    updatesGroup_->setVisible(updates_.isAvailable());
    installSwitch_->setOn(updates_.installsAutomatically());
    checkButton_->setEnabled(updates_.canCheck());
    statisticsRow_->setDetail(statsSummary(stats_.suggestionsAccepted(), stats_.wordsSaved()));
    // Shown suggestions count as well, though the summary leaves them out: with 5 shown, 0
    // accepted and 0 words saved there is still something to reset.
    resetButton_->setEnabled(stats_.suggestionsShown() != 0 || stats_.suggestionsAccepted() != 0 ||
                             stats_.wordsSaved() != 0);
}

// Searches the children instead of keeping a pointer, which would dangle once the box deletes
// itself. A box that is closed but not yet deleted is hidden and so doesn't count as open.
QMessageBox* MainWindowAboutSection::resetConfirmation() const {
    for (auto* box : findChildren<QMessageBox*>())
        if (box->isVisible() && box->text() == resetTitle)
            return box;
    return nullptr;
}

void MainWindowAboutSection::confirmReset() {
    // A second press while the question is open must not stack another box on it.
    if (resetConfirmation())
        return;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks only the window the page is in; the application's other windows stay usable.
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(resetTitle);
    box->setText(resetTitle);
    box->setInformativeText(
        QStringLiteral("Messages polished, words saved and acceptance rate go back to zero. Your "
                       "settings stay as they are."));
    QPushButton* reset = box->addButton(QStringLiteral("Reset Statistics"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Return then picks Cancel, so the statistics can't be lost by a stray key press.
    box->setDefaultButton(QMessageBox::Cancel);
    // Only the destructive button resets; Cancel or Escape just closes the box. With the page as
    // context object, the connection ends when the page is destroyed.
    connect(box, &QMessageBox::buttonClicked, this, [this, reset](QAbstractButton* clicked) {
        if (clicked == reset)
            stats_.reset();
    });
    // Returns at once without waiting for an answer, which is why the choice arrives through the
    // signal connected above.
    box->open();
}

} // namespace corvelle
