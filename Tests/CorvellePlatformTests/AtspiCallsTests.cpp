#include "CorvellePlatform/Linux/AtspiCalls.h"
#include "Support/PrivateDesktop.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace corvelle::testing {
namespace {

using AtspiCalls::AwakeWait;

TEST(AwakeWaitTest, WaitsAwakeOnlyWhileThatCatchesReplies) {
    AwakeWait wait;
    // Each step: whether the call waits awake, and when it did, whether that caught its reply.
    struct Step {
        bool tries;
        bool caughtAwake;
    };
    std::vector<Step> steps = {{true, true}, {true, false}, {true, true}, {true, false}, {true, false}};
    // After two misses in a row: tried again on the 16th call only.
    for (int k = 1; k < AwakeWait::callsBetweenTries; ++k)
        steps.push_back({false, false});
    steps.push_back({true, false});
    for (int k = 1; k < AwakeWait::callsBetweenTries; ++k)
        steps.push_back({false, false});
    // A reply caught awake makes every call wait awake again.
    steps.push_back({true, true});
    steps.push_back({true, false});
    steps.push_back({true, true});
    for (size_t k = 0; k < steps.size(); ++k) {
        ASSERT_EQ(wait.worthTrying(), steps[k].tries) << "call " << k;
        if (steps[k].tries)
            wait.replied(steps[k].caughtAwake);
    }
}

// A peer on a private session bus that answers "Ask" after sending the caller a signal, and
// never answers "Ignore".
class Peer {
public:
    explicit Peer(const std::string& address) {
        connection_ = dbus_connection_open_private(address.c_str(), nullptr);
        if (connection_ && dbus_bus_register(connection_, nullptr))
            name_ = dbus_bus_get_unique_name(connection_);
        thread_ = std::thread([this] { serve(); });
    }
    ~Peer() {
        stop_ = true;
        thread_.join();
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    const std::string& name() const { return name_; }

private:
    void serve() {
        while (connection_ && !stop_ && dbus_connection_read_write(connection_, 20)) {
            while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                if (dbus_message_is_method_call(message, "test.Peer", "Ask")) {
                    DBusMessage* signal = dbus_message_new_signal("/test", "test.Peer", "Before");
                    dbus_message_set_destination(signal, dbus_message_get_sender(message));
                    dbus_connection_send(connection_, signal, nullptr);
                    dbus_message_unref(signal);
                    DBusMessage* reply = dbus_message_new_method_return(message);
                    dbus_connection_send(connection_, reply, nullptr);
                    dbus_message_unref(reply);
                }
                dbus_message_unref(message);
            }
        }
    }

    DBusConnection* connection_ = nullptr;
    std::string name_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

TEST(AtspiCallsTest, AWaitedReplyLeavesWhatCameBeforeItQueuedInOrder) {
    PrivateDesktop desktop({.accessibility = false, .windowManager = false});
    if (!desktop.skipReason().empty())
        GTEST_SKIP() << desktop.skipReason();
    ASSERT_TRUE(desktop.failure().empty()) << desktop.failure();
    Peer peer(desktop.sessionBusAddress());
    ASSERT_FALSE(peer.name().empty());
    DBusConnection* bus = dbus_connection_open_private(desktop.sessionBusAddress().c_str(), nullptr);
    ASSERT_TRUE(bus && dbus_bus_register(bus, nullptr));
    dbus_connection_set_exit_on_disconnect(bus, false);

    auto call = [&](const char* member, int timeoutMs, AwakeWait* awake) {
        DBusMessage* message =
            dbus_message_new_method_call(peer.name().c_str(), "/test", "test.Peer", member);
        DBusMessage* reply = AtspiCalls::sendAndWait(bus, message, timeoutMs, awake);
        dbus_message_unref(message);
        return reply;
    };
    // What the peer sent that waits in the queue (the bus daemon's own signals left out).
    auto queuedFromPeer = [&] {
        std::vector<std::string> members;
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            if (std::strcmp(dbus_message_get_sender(message), DBUS_SERVICE_DBUS) != 0)
                members.push_back(dbus_message_get_member(message));
            dbus_message_unref(message);
        }
        return members;
    };
    AwakeWait fresh, paused;
    paused.replied(false);
    paused.replied(false);
    struct Case {
        const char* name;
        AwakeWait* awake;
    };
    for (const Case& c :
         {Case{"awake first", &fresh}, Case{"asleep at once", &paused}, Case{"no policy", nullptr}}) {
        DBusMessage* reply = call("Ask", 5000, c.awake);
        ASSERT_NE(reply, nullptr) << c.name;
        EXPECT_EQ(dbus_message_get_type(reply), DBUS_MESSAGE_TYPE_METHOD_RETURN) << c.name;
        dbus_message_unref(reply);
        // The peer's signal came first and was neither dropped nor handled: it waits in the queue.
        EXPECT_EQ(queuedFromPeer(), std::vector<std::string>{"Before"}) << c.name;
    }

    // An unanswered call ends with the bus library's no-reply error, awake first or not.
    for (AwakeWait* awake : {&fresh, &paused}) {
        DBusMessage* reply = call("Ignore", 100, awake);
        ASSERT_NE(reply, nullptr);
        ASSERT_EQ(dbus_message_get_type(reply), DBUS_MESSAGE_TYPE_ERROR);
        EXPECT_STREQ(dbus_message_get_error_name(reply), DBUS_ERROR_NO_REPLY);
        EXPECT_EQ(AtspiCalls::classifyReplyError(dbus_message_get_error_name(reply)),
                  AXError::cannotComplete);
        dbus_message_unref(reply);
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

} // namespace
} // namespace corvelle::testing
