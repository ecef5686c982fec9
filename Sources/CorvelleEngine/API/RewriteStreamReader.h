#pragma once

#include "CorvelleAgents/Formats/ProtectedText.h"
#include "CorvelleEngine/API/RewriteEvent.h"
#include "CorvelleShared/Text/Models.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvelle {

// Turns the decoded events of one rewrite into updates for the caller: secrets put back in
// place of their placeholders, tells moved from the text that was sent onto the caller's text.
class RewriteStreamReader {
public:
    explicit RewriteStreamReader(ProtectedText protectedText);

    const ProtectedText& protectedText() const { return protected_; }
    const QList<TextRange>& tells() const { return tells_; }

    // The update for one event. Throws RewriteError: badResponse for a tell outside the sent text
    // or an empty rewrite, lostSecret for a final rewrite that lost, repeated or invented a
    // secret's placeholder, and the mapped error of an "error" event.
    RewriteUpdate read(const RewriteEvent& event);

    // Ranges in the protected text as ranges in the text before protection: an offset after a
    // placeholder moves by the difference of lengths; a range that starts or ends inside a
    // placeholder widens to the whole token it stands for.
    static QList<TextRange> originalRanges(const QList<TextRange>& ranges,
                                           const ProtectedText& protectedText);

private:
    QString restoreKnown(const QString& partial) const;

    ProtectedText protected_;
    qsizetype sentLength_; // UTF-16 units of the text that was sent
    QList<TextRange> tells_;
};

} // namespace corvelle
