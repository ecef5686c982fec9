#pragma once

#include <QImage>
#include <QRect>
#include <QString>

namespace corvelle::testing {

// Looks at the screen after every request of this process that can change what it shows (a window
// mapped, moved, resized or reshaped, pixels put into a window), over the same X connection: the X
// server answers requests of one connection in order, so each picture is exactly what the screen
// shows between that request and the next, whatever the timing. It compares an area with a
// picture of it taken before the overlay showed anything and counts, in each picture, the points
// turned black and the points of text ink that changed, on the rows of the caret's line and
// above. Main thread only; one per process.
class ScreenFrames {
public:
    // Takes the reference picture of `area` (root coordinates) now, and watches from now on; `inkRows`
    // is the first row below the caret's line. The worst pictures go into `folder`.
    static void start(const QRect& area, int inkRows, const QString& folder);
    // Starts counting anew, under a name for the pictures kept.
    static void beginRun(const QString& name);

    struct Run {
        int pictures = 0;
        int mostBlack = 0, mostBlackAt = -1;
        int mostCovered = 0, mostCoveredAt = -1;
        int ink = 0; // points of text ink in the reference
    };
    static Run run();
};

} // namespace corvelle::testing
