/*
 * Shows the message log as a list of rows that open to reveal the text, with an empty state and a
 * confirmed Clear. A change in the log leads to refresh(), which matches records to existing rows
 * by id, deletes the leftovers and rebuilds the layout. A press on a header travels up as
 * toggled() to the group, which notes the id in expanded_ and calls back down to open or close the
 * row. While the group is shown, a tick each minute passes a new time to the rows, which repaint
 * if their wording changed.
 */
#include "CorvelleAppUI/MainWindow/AgentsRecentGroup.h"

#include "CorvelleAppUI/MainWindow/AgentMessageRowContent.h"
#include "CorvelleAppUI/MainWindow/AgentsCopy.h"
#include "CorvelleAppUI/MainWindow/AgentsNote.h"
#include "CorvelleAppUI/MainWindow/PageViews.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsDivider.h"
#include "CorvelleAppUI/Support/SettingsStatusPill.h"
#include "CorvelleAppUI/Support/SymbolTile.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/Text/WordDiff.h"
#include "CorvelleUIKit/Drawing.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace corvelle {

namespace {

// The text column starts at leading + tileSize + 12, that is 14 + 26 + 12 = 52. The notes and the
// open message use textLeft as their margin and the dividers pass 52 themselves, so a change here
// must reach them too.
constexpr double tileSize = 26, leading = 14, textLeft = 52, chevronSize = 10.5;

QFont sourceFont() {
    return ThemedLabel::systemFont(13, QFont::Medium);
}
QFont timeFont() {
    return ThemedLabel::systemFont(12);
}
QFont previewFont() {
    return ThemedLabel::systemFont(11.5);
}
QString middleDot() {
    return QStringLiteral(" \u00B7 ");
}

// Line breaks become spaces so that the message can be measured, shortened and drawn as one line.
QString preview(const QString& sent) {
    QString joined = sent;
    return joined.replace(QChar('\n'), QChar(' '));
}

// The open message: what was sent (against the original when changed), its readability figures
// when changed, and the MCP tool it went through.
QWidget* messageDetail(const AgentMessageRecord& record, bool isChanged) {
    // Made without a parent: the row's holder layout adopts it when it is added, and it is then
    // deleted together with detail_.
    auto* detail = new QWidget;
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QFont font = ThemedLabel::systemFont(12.5);
    DiffText text =
        isChanged ? DiffText(WordDiff::diff(record.original, record.sent), DiffText::Style::inlined, font)
                  : DiffText(record.sent, {}, font);
    auto* well = new WellBox(QMargins(10, 8, 10, 8), 0);
    well->addWidget(new SelectableText(std::move(text), 2.5));
    column->addWidget(well);
    auto* facts = new QWidget;
    auto* row = new QHBoxLayout(facts);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // An unchanged message has the same word count before and after, so the comparison is left
    // out.
    if (isChanged) {
        row->addWidget(new ReadabilityView(
            Readability(WordDiff::wordCount(record.original), WordDiff::wordCount(record.sent)), 11.5));
    }
    row->addWidget(
        new ThemedLabel(QStringLiteral("via ") + record.toolName, monospacedFont(11), Theme::ink3()));
    row->addStretch(1);
    column->addWidget(facts);
    return detail;
}

QWidget* makeEmptyState() {
    auto* empty = new QWidget;
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(14, 28, 14, 28);
    column->setSpacing(6);
    column->addWidget(
        new SymbolView(QStringLiteral("tray"), 26, Symbols::Weight::regular, Theme::accentText()), 0,
        Qt::AlignHCenter);
    auto* title =
        new ThemedLabel(QStringLiteral("No AI messages yet"), ThemedLabel::systemFont(13, QFont::Medium));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* detail = new ThemedLabel(QStringLiteral("Messages your AI tools send through ") +
                                       AgentsCopy::connectorNames() + QStringLiteral(" appear here."),
                                   ThemedLabel::systemFont(11.5), Theme::ink2(), true);
    detail->setAlignment(Qt::AlignHCenter);
    column->addWidget(detail);
    return empty;
}

} // namespace

AgentsMessageHeader::AgentsMessageHeader(AgentMessageRecord record, QWidget* parent)
    : PaintedControl(parent), record_(std::move(record)), now_(QDateTime::currentDateTimeUtc()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Shows the message"));
}

// Compares the wording rather than the times. A row that reads "3 hr ago" stays the same through
// most ticks, and then it neither repaints nor announces a new accessible name.
void AgentsMessageHeader::setNow(const QDateTime& now) {
    const QString before = timeText();
    now_ = now;
    if (timeText() != before) {
        update();
        announceNameChange();
    }
}

void AgentsMessageHeader::setExpanded(bool expanded) {
    // refresh() calls this for rows it keeps, too, so without the early return each refresh would
    // announce a state change that didn't happen.
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    setToolTip(expanded ? QStringLiteral("Hides the message") : QStringLiteral("Shows the message"));
    update();
    // These flags mark what changed, not the new values, so both are set whichever way the row
    // went; accessibleState() gives the values.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    announceStateChange(changed);
}

void AgentsMessageHeader::setBottomPadding(double padding) {
    bottomPadding_ = padding;
    // The padding is part of sizeHint(), so the layout has to ask for the height again.
    updateGeometry();
}

QString AgentsMessageHeader::timeText() const {
    return AgentMessageRowContent(record_, now_).time;
}

// The height is 10 above, the taller of the tile and the two text lines with 2 between them, and
// the bottom padding. With texts 34 high and a padding of 6 that is 10 + 34 + 6 = 50. Rounding up
// keeps a fraction of a line from being cut off.
QSize AgentsMessageHeader::sizeHint() const {
    const double texts = QFontMetricsF(sourceFont()).height() + 2 + QFontMetricsF(previewFont()).height();
    return {320, int(std::ceil(10 + std::max(tileSize, texts) + bottomPadding_))};
}

QSize AgentsMessageHeader::minimumSizeHint() const {
    return {160, sizeHint().height()};
}

// Carries what paint() draws, but with the message in full where the drawn preview may be
// shortened.
QString AgentsMessageHeader::accessibleText() const {
    const AgentMessageRowContent content(record_, now_);
    return content.source + middleDot() + content.time + QStringLiteral(", ") + content.badge +
           QStringLiteral(": ") + preview(record_.sent);
}

QAccessible::State AgentsMessageHeader::accessibleState() const {
    QAccessible::State state;
    state.expandable = true;
    state.expanded = expanded_;
    state.collapsed = !expanded_;
    return state;
}

void AgentsMessageHeader::paint(QPainter& painter, Clock::TimePoint) {
    const EnvironmentValues values = environment();
    const Appearance appearance = values.appearance;
    const AgentMessageRowContent content(record_, now_);
    const double top = 10, bottom = height() - bottomPadding_;
    // Centres on the space between the paddings, not on the widget: at a height of 50 with 6
    // below, the middle is (10 + 44) / 2 = 27, not 25.
    const double middle = (top + bottom) / 2;

    SymbolTile::paint(painter, QRectF(leading, middle - tileSize / 2, tileSize, tileSize),
                      AgentsLook::symbol(record_.agent),
                      SymbolTile::Style::settings(tileSize, AgentsLook::tint(record_.agent)), appearance);

    // From the trailing edge: the chevron, 12 apart the pill, at least 8 apart the texts.
    const QSizeF chevronBox = Symbols::size(u"chevron.right", chevronSize);
    // A square of the symbol's longer side has room for it both upright and turned, so the pill
    // and the texts don't shift when the row opens.
    const double chevronFrame = std::max(chevronBox.width(), chevronBox.height());
    const QRectF chevron(width() - leading - chevronFrame, middle - chevronFrame / 2, chevronFrame,
                         chevronFrame);
    painter.save();
    // Moves the origin to the chevron's centre, turns, and moves back. Without the two moves the
    // chevron would swing around the header's top left corner.
    painter.translate(chevron.center());
    painter.rotate(expanded_ ? 90 : 0);
    painter.translate(-chevron.center());
    Symbols::paint(painter, u"chevron.right", chevron, chevronSize, Symbols::Weight::semibold,
                   Theme::ink3().resolved(appearance));
    painter.restore();
    const QSizeF pill = SettingsStatusPill::sizeFor(content.badge, content.badgeSymbol);
    const double pillLeft = chevron.left() - 12 - pill.width();
    SettingsStatusPill::paint(painter, QPointF(pillLeft, middle - pill.height() / 2), content.badge,
                              AgentsLook::toneColor(content.tone).resolved(appearance), content.badgeSymbol);

    // At a width of 300 with a chevron of 10 and a pill of 90, the pill starts at 300 - 14 - 10 -
    // 12 - 90 = 174, which leaves 174 - 8 - 52 = 114 for the texts. A row too narrow for that gets
    // 0 rather than a negative width.
    const double textWidth = std::max(0.0, pillLeft - 8 - textLeft);
    const QFontMetricsF source(sourceFont()), time(timeFont()), previewMetrics(previewFont());
    const double textsHeight = source.height() + 2 + previewMetrics.height();
    const double firstTop = middle - textsHeight / 2;
    const double baseline = firstTop + source.ascent();
    // One line for the source and time together: the time keeps its place, the source gives way.
    const QString timePart = middleDot() + content.time;
    // With 200 to share and a time of 70, the source is cut at 130. A time wider than the whole
    // space is cut as well, and the source is left with 0.
    const double timeWidth = std::min(textWidth, time.horizontalAdvance(timePart));
    const QString sourceShown = source.elidedText(content.source, Qt::ElideRight, textWidth - timeWidth);
    painter.setFont(sourceFont());
    painter.setPen(values.foreground);
    painter.drawText(QPointF(textLeft, baseline), sourceShown);
    painter.setFont(timeFont());
    painter.setPen(Theme::ink2().resolved(appearance));
    // Starts where the source as shown ends, so the time follows closely whether or not the source
    // was shortened.
    painter.drawText(QPointF(textLeft + source.horizontalAdvance(sourceShown), baseline),
                     time.elidedText(timePart, Qt::ElideRight, timeWidth));
    painter.setFont(previewFont());
    painter.drawText(QPointF(textLeft, firstTop + source.height() + 2 + previewMetrics.ascent()),
                     previewMetrics.elidedText(preview(record_.sent), Qt::ElideRight, textWidth));
}

std::optional<FocusRing> AgentsMessageHeader::focusRing() const {
    return FocusRing::accent(Drawing::roundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 8),
                             environment().appearance);
}

AgentsMessageRow::AgentsMessageRow(const AgentMessageRecord& record, QWidget* parent)
    : QWidget(parent), record_(record) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    header_ = new AgentsMessageHeader(record, this);
    // The row doesn't open itself: it reports the press, and the group decides and calls
    // setExpanded(), which keeps expanded_ and the rows in step.
    header_->setAction([this] { emit toggled(); });
    column_->addWidget(header_);
    const AgentMessageRowContent content(record, QDateTime::currentDateTimeUtc());
    // The note is built once here. When a record changes under the same id, refresh() makes a new
    // row instead of updating this one.
    if (content.reason) {
        // The note tucks up under the header's texts.
        header_->setBottomPadding(6);
        reason_ = new QWidget(this);
        auto* holder = new QVBoxLayout(reason_);
        holder->setContentsMargins(int(textLeft), 0, 14, 10);
        holder->addWidget(new AgentsNote(QStringLiteral("info.circle"), Theme::warning(), *content.reason));
        column_->addWidget(reason_);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AgentsMessageRow::setExpanded(bool expanded) {
    header_->setExpanded(expanded);
    // The presence of detail_ stands for the open state, so a repeated call builds no second
    // detail and deletes nothing.
    if (expanded == (detail_ != nullptr))
        return;
    if (reason_)
        reason_->layout()->setContentsMargins(int(textLeft), 0, 14, expanded ? 8 : 10);
    if (!expanded) {
        // Deleting the widget also takes it out of the column. The pointer must be cleared because
        // the test above reads it on the next call.
        delete detail_;
        detail_ = nullptr;
        return;
    }
    // Built only while open: the diff and the word counts cost something for long messages.
    detail_ = new QWidget(this);
    auto* holder = new QVBoxLayout(detail_);
    holder->setContentsMargins(int(textLeft), 0, 14, 12);
    holder->addWidget(messageDetail(record_, record_.original != record_.sent));
    column_->addWidget(detail_);
}

void AgentsMessageRow::paintEvent(QPaintEvent*) {
    if (!hovering_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(),
                     Drawing::withAlpha(Theme::ink().resolved(EnvironmentValues::at(this).appearance), 0.03));
}

void AgentsMessageRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void AgentsMessageRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

AgentsRecentGroup::AgentsRecentGroup(AgentMessageLog& log, QSet<QUuid> expanded, QWidget* parent)
    : SettingsGroup(
          QStringLiteral("Recent AI messages"),
          QStringLiteral("Kept on this computer only, up to %1 messages. Includes the message text.")
              .arg(AgentMessageLog::capacity),
          new PaintedButton(ButtonLabel::text(QStringLiteral("Clear")),
                            BrandLinkButtonStyle(BrandButtonSize::regular)),
          parent),
      log_(log), expanded_(std::move(expanded)) {
    // The button is created in the base class's argument list, before this object's members exist,
    // so it is looked up afterwards. The search takes a PaintedButton in the header by type alone,
    // so a second one added there could be picked instead.
    clearButton_ = header()->findChild<PaintedButton*>();
    clearButton_->setAction([this] { confirmClear(); });
    empty_ = makeEmptyState();
    addWidget(empty_);
    list_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    addWidget(list_);
    connect(&log_, &AgentMessageLog::recordsChanged, this, [this] { scheduleRefresh(); });
    // Fills the list with what the log already holds; the connection above covers later changes.
    refresh();
}

AgentsRecentGroup::~AgentsRecentGroup() {
    // The pending tick holds a pointer to this group and must not outlive it.
    minute_.cancel();
}

// Goes through order_ because rows_ is a map sorted by id, which is not the log's order.
QList<AgentsMessageRow*> AgentsRecentGroup::rows() const {
    QList<AgentsMessageRow*> shown;
    for (const QUuid& id : order_)
        shown.append(rows_.at(id));
    return shown;
}

// The set is changed first and the row, if there is one, follows it. refresh() reads the same set,
// so a row rebuilt for this id opens again.
void AgentsRecentGroup::toggle(const QUuid& id) {
    if (expanded_.contains(id))
        expanded_.remove(id);
    else
        expanded_.insert(id);
    if (const auto row = rows_.find(id); row != rows_.end())
        row->second->setExpanded(expanded_.contains(id));
}

void AgentsRecentGroup::scheduleRefresh() {
    refreshCall_.schedule();
}

void AgentsRecentGroup::refresh() {
    const QList<AgentMessageRecord>& records = log_.records();
    // Rows are kept by id, so an open message stays open and a focused row keeps its focus.
    std::map<QUuid, AgentsMessageRow*> kept;
    QList<QUuid> order;
    for (const AgentMessageRecord& record : records) {
        if (kept.count(record.id))
            continue; // an id the log holds twice is shown once
        AgentsMessageRow* row = nullptr;
        // A row is kept only when the whole record is equal, since its texts are set at
        // construction. A changed record gets a new row, and the old one stays in rows_ to be
        // deleted below.
        if (const auto found = rows_.find(record.id);
            found != rows_.end() && found->second->record() == record) {
            row = found->second;
            // Taking reused rows out of the old map leaves just the stale ones in it.
            rows_.erase(found);
        } else {
            row = new AgentsMessageRow(record, list_);
            // The id is copied for the lambda because the record is a reference into the log's
            // list, which can change while the row lives.
            const QUuid id = record.id;
            connect(row, &AgentsMessageRow::toggled, this, [this, id] { toggle(id); });
        }
        row->setExpanded(expanded_.contains(record.id));
        kept.emplace(record.id, row);
        order.append(record.id);
    }
    // What remains has lost its record or was replaced. These rows must go before rows_ is
    // overwritten, which would drop the pointers without deleting the widgets.
    for (const auto& [id, row] : rows_)
        delete row;
    rows_ = std::move(kept);
    order_ = std::move(order);

    // Lay the rows out again in the log's order, a divider above every row but the first.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        // Taking an item out doesn't delete its widget. Dividers are deleted here and made anew
        // below, while the rows survive to be added again; the item itself belongs to the caller
        // and is deleted in either case.
        if (auto* divider = qobject_cast<SettingsDivider*>(item->widget()))
            delete divider;
        delete item;
    }
    const QDateTime now = currentTime();
    for (qsizetype k = 0; k < order_.size(); ++k) {
        if (k > 0)
            listLayout_->addWidget(new SettingsDivider(52, list_));
        AgentsMessageRow* row = rows_.at(order_[k]);
        row->setNow(now);
        listLayout_->addWidget(row);
    }
    const bool hasRecords = !order_.isEmpty();
    empty_->setVisible(!hasRecords);
    list_->setVisible(hasRecords);
    clearButton_->setVisible(hasRecords);
}

void AgentsRecentGroup::showEvent(QShowEvent* event) {
    SettingsGroup::showEvent(event);
    // The check for an active timer keeps a repeated show from starting a second chain of ticks. A
    // snapshot starts none, so its times don't move.
    if (!minute_.isActive() && !EnvironmentValues::at(this).snapshot)
        minute_ = EnvironmentValues::at(this).clock->after(std::chrono::seconds(60), [this] { tick(); });
}

void AgentsRecentGroup::hideEvent(QHideEvent* event) {
    minute_.cancel();
    SettingsGroup::hideEvent(event);
}

QDateTime AgentsRecentGroup::currentTime() {
    const Clock& clock = *EnvironmentValues::at(this).clock;
    const QDateTime wall = QDateTime::currentDateTimeUtc();
    // The first call notes both clocks together, so that later differences on one can be added to
    // the start time of the other.
    if (!wallStart_.isValid()) {
        wallStart_ = wall;
        clockStart_ = clock.now();
    }
    // The minutes are counted on the environment's clock, which drives the ticks; the wall clock
    // wins where it is ahead, as after a suspend that the monotonic clock does not count.
    const auto counted = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - clockStart_);
    // Started at 12:00 with 60 s counted, this gives 12:01 even if the wall clock was set back to
    // 11:30. After an hour's suspend the wall clock reads 13:01 and is the later one, so it is
    // used.
    return std::max(wall, wallStart_.addMSecs(counted.count()));
}

void AgentsRecentGroup::tick() {
    const QDateTime now = currentTime();
    for (const auto& [id, row] : rows_)
        row->setNow(now);
    // Each tick books the next one, so the chain ends by itself once the group is hidden;
    // showEvent starts it again.
    if (isVisible() && !EnvironmentValues::at(this).snapshot)
        minute_ = EnvironmentValues::at(this).clock->after(std::chrono::seconds(60), [this] { tick(); });
}

void AgentsRecentGroup::confirmClear() {
    // One question at a time: while a box is open, another press on Clear does nothing.
    if (confirmation_)
        return;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(AgentsLogCopy::clearTitle(log_.records().size()));
    box->setText(AgentsLogCopy::clearTitle(log_.records().size()));
    box->setInformativeText(QStringLiteral("This removes the recent AI messages stored on this computer. "
                                           "Messages already sent aren't affected."));
    QPushButton* clear = box->addButton(QStringLiteral("Clear"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // With Cancel as the default, pressing Return leaves the messages in place.
    box->setDefaultButton(QMessageBox::Cancel);
    // The open ids go together with the messages, and the direct refresh() brings up the empty
    // state without relying on recordsChanged.
    connect(clear, &QPushButton::clicked, this, [this] {
        log_.clear();
        expanded_.clear();
        refresh();
    });
    confirmation_ = box;
    // open() returns at once, which is why clearing happens in the handler above and the box is on
    // the heap, deleting itself on close.
    box->open();
}

} // namespace corvelle
