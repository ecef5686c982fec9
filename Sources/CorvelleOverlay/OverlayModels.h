#pragma once

#include "CorvelleShared/Settings/FirstUseTip.h"
#include "CorvelleShared/Text/DiffText.h"
#include "CorvelleShared/Text/Models.h"
#include "CorvelleShared/Text/Readability.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

namespace corvelle {

// What the badge shows.
class IndicatorState {
public:
    // In this order; the order is part of the hash.
    enum class Case {
        watching,
        analyzing,
        streaming,
        ready,
        applying,
        polished,
        tooLong,
        applied,
        copied,
        failed,
        tip
    };
    // analyzing, streaming and applying share the kind working.
    enum class Kind { watching, working, ready, polished, tooLong, applied, copied, failed, tip };

    IndicatorState() = default; // watching
    static IndicatorState watching() { return IndicatorState(Case::watching); }
    static IndicatorState analyzing() { return IndicatorState(Case::analyzing); }
    static IndicatorState streaming() { return IndicatorState(Case::streaming); }
    static IndicatorState applying() { return IndicatorState(Case::applying); }
    static IndicatorState polished() { return IndicatorState(Case::polished); }
    static IndicatorState copied() { return IndicatorState(Case::copied); }
    static IndicatorState ready(qsizetype wordsSaved);
    static IndicatorState tooLong(qsizetype words);
    static IndicatorState applied(qsizetype wordsSaved);
    static IndicatorState failed(QString message);
    static IndicatorState tip(FirstUseTip tip);

    // The badge state of a phase; none for ready (built from the card's suggestion) and idle.
    static std::optional<IndicatorState> from(const SuggestionPhase& phase);

    Case which() const { return case_; }
    Kind kind() const;
    // wordsSaved of ready and applied, words of tooLong; 0 otherwise.
    qsizetype number() const { return number_; }
    const QString& message() const { return message_; }
    FirstUseTip firstUseTip() const { return tip_; }

    bool operator==(const IndicatorState& other) const;
    size_t hash() const;

private:
    explicit IndicatorState(Case c) : case_(c) {}
    Case case_ = Case::watching;
    qsizetype number_ = 0;
    QString message_;
    FirstUseTip tip_ = FirstUseTip::shortcut;
};

// The view model of the badge and its pill. Every observable change emits changed() once the
// value is stored; setting an equal value emits nothing. Main thread only.
class IndicatorModel : public QObject {
    Q_OBJECT
public:
    explicit IndicatorModel(QObject* parent = nullptr) : QObject(parent) {}

    const IndicatorState& state() const { return state_; }
    void setState(const IndicatorState& value);
    bool isHovering() const { return isHovering_; }
    void setIsHovering(bool value);
    bool isMessagePinned() const { return isMessagePinned_; }
    void setIsMessagePinned(bool value);
    bool polishedSettled() const { return polishedSettled_; }
    void setPolishedSettled(bool value);
    double appliedDelay() const { return appliedDelay_; }
    void setAppliedDelay(double value);
    qint64 epoch() const { return epoch_; }
    void setEpoch(qint64 value);
    bool isCardPresented() const { return isCardPresented_; }
    void setIsCardPresented(bool value);
    bool growsLeading() const { return growsLeading_; }
    void setGrowsLeading(bool value);
    // Top left of the badge inside the panel's content, x to the right, y downwards.
    QPointF badgeOffset() const { return badgeOffset_; }
    void setBadgeOffset(QPointF value);
    // The caret's line, where the overlay knows it: the line's text inside the panel's content (x
    // to the right, y downwards), which the badge's surroundings keep clear of together with the
    // lines above it, and the side of the badge with room for the applied words-saved tag.
    struct LinePlace {
        QRectF line;
        bool leading = false;
        bool operator==(const LinePlace&) const = default;
    };
    const std::optional<LinePlace>& linePlace() const { return linePlace_; }
    void setLinePlace(const std::optional<LinePlace>& value);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool value);

    // Not observed.
    QSizeF contentSize = {26, 26};
    std::function<void()> onContentSizeChange;
    std::function<void()> activate = [] {};

    // The pill shows its label: hovered or pinned, while no card is on screen and no rewrite was
    // just applied.
    bool isPillExpanded() const;

signals:
    void changed();

private:
    template <class T> void assign(T& field, const T& value);

    IndicatorState state_;
    bool isHovering_ = false;
    bool isMessagePinned_ = false;
    bool polishedSettled_ = false;
    double appliedDelay_ = 0;
    qint64 epoch_ = 0;
    bool isCardPresented_ = false;
    bool growsLeading_ = false;
    QPointF badgeOffset_{10, 10};
    std::optional<LinePlace> linePlace_;
    bool reduceMotion_ = false;
};

// The card's side of the badge and the caret line.
enum class CardPlacement { below, above };

// The text as the card shows it before a rewrite is known.
struct OriginalText {
    QString text;
    WritingKind kind = WritingKind::message;
    QList<TextRange> tellRanges; // always empty for a prompt

    bool operator==(const OriginalText&) const = default;
};

// A finished suggestion with what the card needs computed once.
struct ReadySuggestion {
    Suggestion suggestion;
    QList<DiffSegment> segments;
    OriginalText original;
    Readability readability;

    explicit ReadySuggestion(Suggestion suggestion);
    // The same suggestion: identifier and texts; the context (where the field is) is not compared.
    bool operator==(const ReadySuggestion& other) const;
};

// What the card shows.
class CardContent {
public:
    enum class Kind { analyzing, streaming, ready };

    static CardContent analyzing(OriginalText original);
    static CardContent streaming(OriginalText original, QString partial);
    static CardContent ready(ReadySuggestion suggestion);

    // The content of a phase; none for phases without a card.
    static std::optional<CardContent> from(const SuggestionPhase& phase);
    // The content to show for a new phase, or none when the current content stays.
    static std::optional<CardContent> replacement(const SuggestionPhase& phase,
                                                  const std::optional<CardContent>& current);

    Kind kind() const { return kind_; }
    // The original of analyzing and streaming; the ready suggestion's original for ready.
    const OriginalText& original() const;
    const QString& partial() const { return partial_; }
    // Only for ready content.
    const ReadySuggestion& readySuggestion() const { return *ready_; }

    bool operator==(const CardContent& other) const;

private:
    Kind kind_ = Kind::analyzing;
    OriginalText original_;
    QString partial_;
    std::optional<ReadySuggestion> ready_;
};

// The view model of the suggestion card. Observable changes emit changed(). Main thread only.
class CardModel : public QObject {
    Q_OBJECT
public:
    explicit CardModel(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<CardContent>& content() const { return content_; }
    void setContent(const std::optional<CardContent>& value);
    bool isApplying() const { return isApplying_; }
    void setIsApplying(bool value);
    DiffText::Style diffStyle() const { return diffStyle_; }
    void setDiffStyle(DiffText::Style value);
    CardPlacement placement() const { return placement_; }
    void setPlacement(CardPlacement value);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool value);
    // The cap of the scrolling text body, between 140 and 340.
    double bodyMaxHeight() const { return bodyMaxHeight_; }
    void setBodyMaxHeight(double value);

    // Not observed.
    QSizeF size = {400, 220};
    double bodyHeight = 0;
    std::function<void()> onSizeChange;
    std::function<void()> acceptSuggestion = [] {};
    std::function<void()> dismissSuggestion = [] {};
    std::function<void()> closeCard = [] {};

signals:
    void changed();

private:
    template <class T> void assign(T& field, const T& value);

    std::optional<CardContent> content_;
    bool isApplying_ = false;
    DiffText::Style diffStyle_ = DiffText::Style::inlined;
    CardPlacement placement_ = CardPlacement::below;
    bool reduceMotion_ = false;
    double bodyMaxHeight_ = 340;
};

// Where the reviewed text is on screen, in screen space (y upwards).
struct TextGeometry {
    std::optional<QRectF> caret;    // the caret or selection
    std::optional<QRectF> lastLine; // the text's last line
    std::optional<QRectF> field;    // the field's frame

    // None when the context gives no rectangle; a caret of height 0 counts as none.
    static std::optional<TextGeometry> from(const TextContext& context);
    // x of the start of the caret's line, when the geometry gives it.
    std::optional<qreal> lineStart() const;

    bool operator==(const TextGeometry& other) const;
};

// The phase's case name, for the overlay's log.
QString logName(const SuggestionPhase& phase);

} // namespace corvelle
