#pragma once

#include "CorvelleShared/Text/Models.h"

#include <QList>
#include <QString>

namespace corvelle {

// Sample texts the overlay demo plays and the snapshot renderer draws.
namespace OverlaySamples {
// An email drafted by an AI: four lines joined with single spaces (361 characters, 66 words).
const QString& aiDraft();
// The phrases the service flags in aiDraft, as ranges of it.
const QList<TextRange>& aiDraftTells();
// The service's rewrite of aiDraft and the reason it gives.
const QString& aiRevision();
const QString& aiRationale();
// aiDraft with its tells, rewritten as aiRevision for aiRationale; no field.
Suggestion aiSuggestion();
} // namespace OverlaySamples

} // namespace corvelle
