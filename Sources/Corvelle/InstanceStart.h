#pragma once

#include <QStringList>
#include <QUrl>
#include <optional>

namespace corvelle {

struct Platform;

// What `corvelle` does at start until the application shell exists: one running Corvelle per
// user, to which a later start hands its sign-in callback address.
namespace InstanceStart {

// The first argument that is an address of the callback scheme.
std::optional<QUrl> callbackArgument(const QStringList& arguments);

// Claims the running instance, or hands `callback` to the one running. Returns the exit status
// when this process is done (0: handed over, or nothing to hand; 1: the hand-over failed), or
// none when this process is now the running Corvelle: it then serves hand-overs, has registered
// itself as the handler of the scheme, and has taken `callback` itself.
std::optional<int> claimOrHandOver(const Platform& platform, const std::optional<QUrl>& callback,
                                   const QString& program);

} // namespace InstanceStart
} // namespace corvelle
