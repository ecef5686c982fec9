#pragma once

#include <chrono>
#include <functional>

class QThreadPool;

namespace corvelle {

// Work kept off the main thread: folder scans, icon decoding, sorting long lists. It runs on
// pools of its own, never on QThreadPool::globalInstance(): Qt's raster engine splits large fills
// and image conversions over that pool and waits for them, so a long task there would hold up
// every frame of every window until it ends; and the application's end waits for that pool too.
//
// The pools are never torn down, so a task that never returns (a read stuck in the kernel, a
// decoder stuck in a picture) does not keep the process from ending: at the application's end the
// tasks not yet begun are dropped and those running get `exitGrace` to finish (finish()). A
// process whose task is still running then must not tear down what that task uses (the
// application object, the image plug-ins): it ends without returning from main.
namespace BackgroundWork {

// Pictures of other programs are decoded by image plugins we do not control, on a pool of their
// own: a decoding that stalls can hold up other pictures, never the reading of entries or sorting.
enum class Lane { general, pictures };

constexpr std::chrono::milliseconds exitGrace{2000};

void start(std::function<void()> task, Lane lane = Lane::general);
QThreadPool& pool(Lane lane = Lane::general);

// Drops the tasks not yet begun and waits up to exitGrace for those running; whether every task
// ended. Also run as the application object goes.
bool finish();

} // namespace BackgroundWork

} // namespace corvelle
