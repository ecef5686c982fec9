#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/ScreenGeometry.h"
#include "CorvelleShared/Text/SuggestionStore.h"

#include <functional>

namespace corvelle {

// A fixed, timed sequence of phases played on the suggestion store, so that the whole overlay can
// be watched without the accessibility service, the engine or the rewrite service: a user typing
// an email in a mail application in the middle of the main screen, a review that streams in and is
// accepted, a cached suggestion, a copy to the clipboard, a polished text, a failure and a text
// that is too long. About 46 seconds; it plays once. Main thread only.
namespace OverlayDemo {

// Cancels a demo still running, installs the demo's handlers on the store and plays the script.
// When it has played (not when cancelled) the card is closed, the phase is idle and `finished`
// runs. The clock and screens must outlive the demo.
void run(SuggestionStore& store, Clock& clock, const ScreenGeometry& screens,
         std::function<void()> finished = {});
// Over the installed platform's clock and displays.
void run(SuggestionStore& store, std::function<void()> finished = {});
void cancel();
bool isRunning();

// The pretended mail field: `text` on a line `lineWidth` points wide, in screen space.
TextContext context(const QString& text, double lineWidth, const ScreenGeometry& screens);

} // namespace OverlayDemo
} // namespace corvelle
