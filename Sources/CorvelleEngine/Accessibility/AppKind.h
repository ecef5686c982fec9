#pragma once

#include "CorvellePlatform/Accessibility.h"

#include <QSet>
#include <QString>
#include <optional>

namespace corvelle::AppKind {

// Applications built on Chromium (browsers and Electron applications): their fields are
// measured through text markers where offered and written by select-and-paste.
const QSet<QString>& chromiumBundleIdentifiers();
// The runtime files whose presence in the application's folder marks a Chromium runtime, in
// test order.
const QStringList& chromiumRuntimeMarkers();

bool isChromiumBased(const std::optional<RunningApplication>& application);
// Forgets the cached answer of a process (it terminated).
void forget(int32_t processIdentifier);
// Forgets every cached answer.
void resetCacheForTesting();

} // namespace corvelle::AppKind
