#pragma once

#include "CorvelleEngine/Engine/LRUCache.h"
#include "CorvelleShared/Text/Models.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <variant>

namespace corvelle {

// What the engine remembers about texts: the service's answers (by the engine's cache key), the
// texts the user dismissed and the texts the application wrote into fields. Dismissed and written
// texts are kept only as text keys, never as text. Main thread only, owned by the engine.
class ReviewMemory {
public:
    static constexpr qsizetype resultsCapacity = 50;
    static constexpr qsizetype dismissedCapacity = 200;
    static constexpr qsizetype writtenCapacity = 50;

    // The service's answer for one text.
    class Result {
    public:
        static Result revised(QString text, QString rationale, QList<TextRange> tells) {
            return Result(Revised{std::move(text), std::move(rationale), std::move(tells)});
        }
        static Result unchanged() { return Result(Unchanged{}); }

        bool isUnchanged() const { return std::holds_alternative<Unchanged>(value_); }
        // Empty for unchanged.
        QString revisedText() const { return isUnchanged() ? QString() : std::get<Revised>(value_).text; }
        QString rationale() const { return isUnchanged() ? QString() : std::get<Revised>(value_).rationale; }
        QList<TextRange> tells() const {
            return isUnchanged() ? QList<TextRange>() : std::get<Revised>(value_).tells;
        }

        bool operator==(const Result&) const = default;

    private:
        struct Revised {
            QString text;
            QString rationale;
            QList<TextRange> tells;
            bool operator==(const Revised&) const = default;
        };
        struct Unchanged {
            bool operator==(const Unchanged&) const = default;
        };
        explicit Result(std::variant<Revised, Unchanged> value) : value_(std::move(value)) {}
        std::variant<Revised, Unchanged> value_;
    };

    // Loads the last writtenCapacity persisted keys, in order: the last becomes the most recent.
    explicit ReviewMemory(const QStringList& writtenFingerprints = {});

    // Lowercase hexadecimal SHA-256 of the UTF-8 of the text's letters and digits, so texts that
    // differ only in spacing, punctuation or symbols share a key.
    static QString textKey(QStringView text);

    // Whether the text was dismissed or, failing that, written; the set holding it counts a use.
    bool isDismissedOrWritten(QStringView text);
    bool isWritten(QStringView text);

    LRUCache<QString, Result> results{resultsCapacity};
    BoundedSet<QString> dismissed{dismissedCapacity};
    BoundedSet<QString> written{writtenCapacity};
};

} // namespace corvelle
