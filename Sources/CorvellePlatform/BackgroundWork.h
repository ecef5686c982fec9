#pragma once

#include <functional>

class QThreadPool;

namespace corvelle {

// Work kept off the main thread: folder scans, icon decoding, sorting long lists. It runs on a
// pool of its own, never on QThreadPool::globalInstance(): Qt's raster engine splits large fills
// and image conversions over that pool and waits for them, so a long task there would hold up
// every frame of every window until it ends.
namespace BackgroundWork {

void start(std::function<void()> task);
QThreadPool& pool();

} // namespace BackgroundWork

} // namespace corvelle
