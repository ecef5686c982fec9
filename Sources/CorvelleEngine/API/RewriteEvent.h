#pragma once

#include "CorvelleEngine/API/APIContract.h"
#include "CorvelleEngine/API/ServerSentEvents.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace corvelle {

// One decoded event of the rewrite stream. The JSON "type" of its data decides what it is; the
// event's name is not looked at.
class RewriteEvent {
public:
    enum class Result { rewrite, alreadyClear };

    struct Tells {
        QList<TextRange> ranges; // in UTF-16 units of the text that was sent
        bool operator==(const Tells&) const = default;
    };
    struct Update {
        QString revised;
        QString rationale;
        bool operator==(const Update&) const = default;
    };
    struct Done {
        Result result = Result::rewrite;
        QString revised;
        QString rationale;
        bool operator==(const Done&) const = default;
    };
    struct Error {
        APIErrorCode code = APIErrorCode::internal;
        QString message;
        bool operator==(const Error&) const = default;
    };
    using Value = std::variant<Tells, Update, Done, Error>;

    template <typename T>
    requires std::is_constructible_v<Value, T> RewriteEvent(T value) : value_(std::move(value)) {}

    // None for a type the client does not know (the caller skips the event). Throws
    // RewriteError::badResponse for data that is not a JSON object with a string "type", for a
    // known type whose payload does not decode, and for a tell that starts below 0 or is empty.
    static std::optional<RewriteEvent> decode(const ServerSentEvent& event);

    const Value& value() const { return value_; }
    template <typename T> const T* as() const { return std::get_if<T>(&value_); }

    bool operator==(const RewriteEvent&) const = default;

private:
    Value value_;
};

} // namespace corvelle
