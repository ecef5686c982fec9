/*
 * Drives an AccountModel through start, reload, sign-in, sign-out and deletion against a scripted
 * service whose calls stay open until the test answers them. That lets a test pick the order in
 * which answers and pushed events arrive and check the model after each step. The fixture records
 * each signal of the watched model in states and created, and the URLs it opens in opened. A call
 * is probed first, then answered through the service's list of calls, then judged by the probe and
 * the recorded states. Much of the code is about stale answers: one that has been overtaken must
 * end its task without touching the state.
 */
#include "CorvelleShared/Account/AccountError.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "Support/QtApp.h"
#include "Support/ScriptedAccountService.h"
#include "Support/TaskProbe.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace corvelle {
namespace {

using testing::probe;
using testing::ScriptedAccountService;

AccountProfile person(const QString& name) {
    return {{"id-" + name, name.toLower() + "@example.com", name}, {}};
}

const AccountState signedOut = AccountState::signedOut();
const AccountState loading = AccountState::loading();
AccountState signedIn(const QString& name) {
    return AccountState::signedIn(person(name));
}

// Holds one service with a session and one model that is not started yet. Tests that loop over
// cases replace both or build local ones, so that no state leaks from case to case.
class AccountModelTest : public ::testing::Test {
public:
    // The model already exists here, built by its member initializer, so listening starts before a
    // test can call start() and the first signals are recorded too.
    void SetUp() override { watch(*model); }

    // Every service call still waiting is answered, so no suspended call outlives the test.
    void TearDown() override {
        for (auto& s : services)
            s->failUnanswered();
    }

    // The connections belong to the given model. A test that puts a new object into model has to
    // call this again, or states and created stay empty for it.
    void watch(AccountModel& m) {
        QObject::connect(&m, &AccountModel::stateChanged,
                         [this](const AccountState& s) { states.push_back(s); });
        QObject::connect(&m, &AccountModel::createdAccountChanged, [this](bool c) { created.push_back(c); });
    }

    std::shared_ptr<ScriptedAccountService> makeService(bool session) {
        auto s = std::make_shared<ScriptedAccountService>();
        s->session = session;
        // Registering the service here is what lets TearDown find its open calls, even after a
        // test has stopped using it. Create services through this method for that reason.
        services.push_back(s);
        return s;
    }

    // Starts the model on a service with a session and shows Ann's profile.
    void startSignedIn() {
        model->start(service);
        // Call 0 is the load that start() asked for, so in tests that begin here the next reload
        // is profileCalls.at(1).
        service->profileCalls.at(0).resolve(person("Ann"));
        ASSERT_EQ(model->state(), signedIn("Ann"));
        // The signals of the start itself are dropped, so a test sees just the changes it causes
        // afterwards.
        states.clear();
        created.clear();
    }

    // Must stay declared before service: members are initialized in this order, and makeService()
    // already appends to this list while service is being initialized.
    std::vector<std::shared_ptr<ScriptedAccountService>> services;
    std::shared_ptr<ScriptedAccountService> service = makeService(true);
    // The model begins in the loading state, so a move to signed out shows up as a change. The
    // function passed last takes the place of a real browser and records the URL.
    std::unique_ptr<AccountModel> model = std::make_unique<AccountModel>(
        nullptr, AccountState::loading(), true, [this](const QUrl& url) { opened.push_back(url); });
    std::vector<AccountState> states;
    std::vector<bool> created;
    std::vector<QUrl> opened;
};

TEST_F(AccountModelTest, StartsSignedOutWithoutASessionAndNeverAsksForAProfile) {
    // Set before start(), because the scripted service answers the session question during that
    // call unless answerSessionLater is set.
    service->session = false;
    model->start(service);
    EXPECT_EQ(states, std::vector{signedOut});
    // The flag is reported once as false even though no account was created before.
    EXPECT_EQ(created, std::vector{false});
    EXPECT_TRUE(service->profileCalls.empty());
    // A reload while signed out asks nothing either.
    auto reload = probe(model->refresh());
    EXPECT_TRUE(reload->finished);
    EXPECT_TRUE(service->profileCalls.empty());
}

TEST_F(AccountModelTest, StartWithASessionShowsLoadingThenTheLoadOutcome) {
    struct Case {
        const char* name;
        std::function<void(testing::Deferred<AccountProfile>&)> answer;
        AccountState expected;
    };
    const Case cases[] = {
        {"profile", [](auto& d) { d.resolve(person("Ann")); }, signedIn("Ann")},
        {"network failure", [](auto& d) { d.fail(AccountError::network("The request timed out.")); },
         AccountState::unavailable(QStringLiteral(u"Can’t reach Corvelle (The request timed out.)."))},
        {"refusal", [](auto& d) { d.fail(AccountError::refused("Account suspended.")); },
         AccountState::unavailable("Account suspended.")},
        {"other error", [](auto& d) { d.fail(std::runtime_error("disk full")); },
         AccountState::unavailable("disk full")},
        {"session gone", [](auto& d) { d.fail(AccountError::signedOut()); }, signedOut},
    };
    // Each case gets a service and a model of its own, so seen holds exactly one start: loading
    // first, then what the answer led to. The four failures end differently: a lost session signs
    // the model out, the others become unavailable with the user-facing text as message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = makeService(true);
        AccountModel m;
        std::vector<AccountState> seen;
        QObject::connect(&m, &AccountModel::stateChanged,
                         [&](const AccountState& st) { seen.push_back(st); });
        m.start(s);
        EXPECT_EQ(seen, std::vector{loading});
        ASSERT_EQ(s->profileCalls.size(), 1u);
        c.answer(s->profileCalls[0]);
        EXPECT_EQ(seen, (std::vector{loading, c.expected}));
    }
}

// Answers to a reload that must no longer count when they arrive.
struct LateAnswer {
    const char* name;
    std::function<void(testing::Deferred<AccountProfile>&)> give;
};
// The three kinds would each leave a visible trace if applied: another name, an unavailable state
// or a sign-out. "Old" is used nowhere else, so it cannot be mistaken for the expected profile.
const LateAnswer lateAnswers[] = {
    {"profile", [](auto& d) { d.resolve(person("Old")); }},
    {"failure", [](auto& d) { d.fail(AccountError::network("offline")); }},
    {"session gone", [](auto& d) { d.fail(AccountError::signedOut()); }},
};

// The session answer comes from the secret store, which may take its time (a keyring being
// unlocked): start() returns at once and the state waits for the answer.
TEST_F(AccountModelTest, StartWaitsForTheSessionAnswerWithoutChangingTheState) {
    service->answerSessionLater = true;
    model->start(service);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(model->state(), loading);
    ASSERT_EQ(service->sessionCalls.size(), 1u);
    service->sessionCalls.at(0).resolve(true);
    // Loading is reported although the model was built in that state, so the signal marks the
    // beginning of the load and not a different value.
    EXPECT_EQ(states, std::vector{loading});
    ASSERT_EQ(service->profileCalls.size(), 1u);
    service->profileCalls.at(0).resolve(person("Ann"));
    EXPECT_EQ(model->state(), signedIn("Ann"));
}

TEST_F(AccountModelTest, ALateSessionAnswerNeverOverridesWhatHappenedMeanwhile) {
    struct Case {
        const char* name;
        bool session; // the late answer
        std::function<void(AccountModel&, ScriptedAccountService&)> meanwhile;
        AccountState expected;
    };
    // The late answer contradicts what happened in the meantime: false comes after a pushed
    // profile, true after a sign-out. Applying it would therefore either sign the model out or
    // start a load, and one of the two checks below would fail.
    const Case cases[] = {
        {"pushed profile", false, [](auto&, auto& s) { s.stream.yield(AccountEvent::loaded(person("Bo"))); },
         signedIn("Bo")},
        {"pushed sign-out", true, [](auto&, auto& s) { s.stream.yield(AccountEvent::signedOut()); },
         signedOut},
        {"started again on a service without a session", true,
         [this](auto& m, auto&) { m.start(makeService(false)); }, signedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = makeService(true);
        s->answerSessionLater = true;
        // Starting from loading makes the signed-out expectation meaningful, since the model has
        // to leave its first state to reach it.
        AccountModel m(nullptr, AccountState::loading());
        m.start(s);
        c.meanwhile(m, *s);
        ASSERT_EQ(s->sessionCalls.size(), 1u);
        s->sessionCalls.at(0).resolve(c.session);
        EXPECT_EQ(m.state(), c.expected);
        EXPECT_TRUE(s->profileCalls.empty()) << "the stale answer started no reload";
    }
}

TEST_F(AccountModelTest, OnlyTheNewestReloadIsApplied) {
    for (const LateAnswer& late : lateAnswers) {
        SCOPED_TRACE(late.name);
        auto s = makeService(true);
        AccountModel m;
        m.start(s);
        // start() has made call 0 and this reload makes call 1. The answers are given in the
        // opposite order, newest first, so that call 0 is the stale one.
        auto second = probe(m.refresh());
        ASSERT_EQ(s->profileCalls.size(), 2u);
        s->profileCalls[1].resolve(person("New"));
        EXPECT_TRUE(second->finished);
        EXPECT_EQ(m.state(), signedIn("New"));
        late.give(s->profileCalls[0]);
        EXPECT_EQ(m.state(), signedIn("New"));
    }
}

TEST_F(AccountModelTest, AReloadNeverUndoesASignOut) {
    for (const LateAnswer& late : lateAnswers) {
        SCOPED_TRACE(late.name);
        auto s = makeService(true);
        AccountModel m;
        m.start(s);
        auto out = probe(m.signOut());
        // Signing out waits for the service: the task stays open until the call is answered, and
        // the state is checked after that.
        EXPECT_FALSE(out->finished);
        s->signOutCalls.at(0).resolve({});
        EXPECT_TRUE(out->finished);
        EXPECT_EQ(m.state(), signedOut);
        // The load from start() is still open at this point. Even a successful profile must not
        // bring the account back once the sign-out is done.
        late.give(s->profileCalls.at(0));
        EXPECT_EQ(m.state(), signedOut);
    }
}

TEST_F(AccountModelTest, APushedProfileWinsOverAWaitingReload) {
    startSignedIn();
    auto reload = probe(model->refresh());
    // The push arrives while call 1 is open and makes it stale. The reload's task must still
    // finish when its answer comes, or the caller would wait forever, but the answer "Ann" is
    // dropped.
    service->stream.yield(AccountEvent::loaded(person("Bob")));
    EXPECT_EQ(states, std::vector{signedIn("Bob")});
    service->profileCalls.at(1).resolve(person("Ann"));
    EXPECT_TRUE(reload->finished);
    EXPECT_EQ(model->state(), signedIn("Bob"));
    EXPECT_EQ(states.size(), 1u);
}

TEST_F(AccountModelTest, APushedProfileThatIsAlreadyShownChangesNothing) {
    startSignedIn();
    auto reload = probe(model->refresh());
    // This profile equals the shown one, so no signal is sent and, unlike a push that changes the
    // state, it does not make the waiting reload stale.
    service->stream.yield(AccountEvent::loaded(person("Ann")));
    EXPECT_TRUE(states.empty());
    // The reload is still current and its answer is applied.
    service->profileCalls.at(1).resolve(person("Ann Smith"));
    EXPECT_EQ(states, std::vector{signedIn("Ann Smith")});
}

TEST_F(AccountModelTest, SignInThatCreatesTheAccountAndTheWaysItIsReset) {
    // leave receives the fixture because model and service are replaced for each case; it has to
    // use the current ones, not those present when the table was built.
    struct Case {
        const char* name;
        std::function<void(AccountModelTest&)> leave;
    };
    const Case cases[] = {
        {"sign-out",
         [](AccountModelTest& t) {
             auto out = probe(t.model->signOut());
             t.service->signOutCalls.at(0).resolve({});
         }},
        {"pushed sign-out", [](AccountModelTest& t) { t.service->stream.yield(AccountEvent::signedOut()); }},
        {"deletion",
         [](AccountModelTest& t) {
             auto out = probe(t.model->deleteAccount());
             t.service->deleteCalls.at(0).resolve({});
             EXPECT_TRUE(out->finished);
             EXPECT_FALSE(out->error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service = makeService(false);
        model = std::make_unique<AccountModel>();
        states.clear();
        created.clear();
        // The connections made in SetUp went away with the previous model.
        watch(*model);
        model->start(service);
        states.clear();
        created.clear();

        auto signIn = probe(model->signIn(SignInMethod::apple));
        EXPECT_EQ(service->signInMethods, std::deque{SignInMethod::apple});
        // An open sign-in leaves the state alone. Loading appears once the service has reported
        // the outcome.
        EXPECT_TRUE(states.empty());
        service->signInCalls.at(0).resolve(SignInOutcome::newAccount);
        // The flag is set before the profile is there and survives the load. It falls back to
        // false when the account is left, in any of the three ways in the table.
        EXPECT_TRUE(model->createdAccount());
        EXPECT_EQ(states, std::vector{loading});
        EXPECT_FALSE(signIn->finished); // it ends with the profile load
        service->profileCalls.at(0).resolve(person("Ann"));
        EXPECT_TRUE(signIn->finished);
        EXPECT_FALSE(signIn->error);
        EXPECT_EQ(states, (std::vector{loading, signedIn("Ann")}));
        EXPECT_TRUE(model->createdAccount());

        c.leave(*this);
        EXPECT_EQ(model->state(), signedOut);
        EXPECT_FALSE(model->createdAccount());
        EXPECT_EQ(created.back(), false);
    }
}

TEST_F(AccountModelTest, SignInIntoAnExistingAccountEndsWhateverTheLoadGives) {
    model->start(makeService(false));
    auto s = services.back();
    auto signIn = probe(model->signIn(SignInMethod::web));
    s->signInCalls.at(0).resolve(SignInOutcome::existingAccount);
    EXPECT_FALSE(model->createdAccount());
    // The failed load is shown in the state and not thrown to the caller, because the sign-in
    // itself succeeded.
    s->profileCalls.at(0).fail(AccountError::network("offline"));
    EXPECT_TRUE(signIn->finished);
    EXPECT_FALSE(signIn->error);
    EXPECT_EQ(model->state(), AccountState::unavailable(QStringLiteral(u"Can’t reach Corvelle (offline).")));
}

TEST_F(AccountModelTest, FailedSignInAndDeletionReachTheCaller) {
    struct Case {
        const char* name;
        bool deletion;
        AccountError error;
        AccountState expected;
    };
    // Only the signed-out error changes the state, since it means that the session is gone. After
    // the other errors Ann's profile stays on show, and the caller gets the same error in all five
    // cases.
    const Case cases[] = {
        {"cancelled sign-in", false, AccountError::cancelled(), signedIn("Ann")},
        {"sign-in already open", false, AccountError::signInInProgress(), signedIn("Ann")},
        {"sign-in without session", false, AccountError::signedOut(), signedOut},
        {"refused deletion", true, AccountError::refused("Team owners cannot leave."), signedIn("Ann")},
        {"deletion without session", true, AccountError::signedOut(), signedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service = makeService(true);
        model = std::make_unique<AccountModel>();
        startSignedIn();
        watch(*model);
        model->openTeamDashboard(); // the default opener is not used by these cases
        std::shared_ptr<testing::TaskProbe> out;
        if (c.deletion) {
            out = probe(model->deleteAccount());
            service->deleteCalls.at(0).fail(c.error);
        } else {
            out = probe(model->signIn(SignInMethod::web));
            service->signInCalls.at(0).fail(c.error);
        }
        EXPECT_TRUE(out->finished);
        EXPECT_EQ(out->errorAs<AccountError>(), c.error);
        EXPECT_EQ(model->state(), c.expected);
        // The one call is the load from startSignedIn(); a failed operation must not ask for the
        // profile again.
        EXPECT_EQ(service->profileCalls.size(), 1u);
    }
}

TEST_F(AccountModelTest, OtherErrorsPassThroughUnchanged) {
    startSignedIn();
    auto out = probe(model->signIn(SignInMethod::web));
    service->signInCalls.at(0).fail(std::runtime_error("browser missing"));
    ASSERT_TRUE(out->error);
    // An exception of another type is not wrapped in an AccountError, so a caller has to be ready
    // for both. Its own text is what the user gets to read.
    EXPECT_EQ(testing::TaskProbe(*out).errorAs<AccountError>(), std::nullopt);
    EXPECT_EQ(userFacingDescription(out->error), "browser missing");
    EXPECT_EQ(model->state(), signedIn("Ann"));
}

TEST_F(AccountModelTest, StartingAgainSwitchesToTheNewService) {
    startSignedIn();
    auto second = makeService(true);
    model->start(second);
    EXPECT_EQ(states, std::vector{loading});
    ASSERT_EQ(second->profileCalls.size(), 1u);

    // The first service's events are no longer heard; the new service's are.
    service->stream.yield(AccountEvent::signedOut());
    EXPECT_EQ(model->state(), loading);
    second->profileCalls[0].resolve(person("Bob"));
    EXPECT_EQ(model->state(), signedIn("Bob"));
    auto reload = probe(model->refresh());
    // The reload goes to the service started last: its count rises from 1 to 2 while the first
    // service stays at the one call from its own start.
    EXPECT_EQ(second->profileCalls.size(), 2u);
    EXPECT_EQ(service->profileCalls.size(), 1u);
    second->stream.yield(AccountEvent::signedOut());
    EXPECT_EQ(model->state(), signedOut);

    model->start(makeService(false));
    EXPECT_EQ(states.back(), signedOut);
}

// What the service sends while the model does not listen (before its start, or while it listens
// to another service) waits for it, in order, from any thread.
TEST_F(AccountModelTest, EventsSentBeforeTheModelListensAreKeptForIt) {
    // The session expired before the start: the account must not show as signed in.
    std::thread([&] { service->stream.yield(AccountEvent::loaded(person("Bob"))); }).join();
    service->stream.yield(AccountEvent::signedOut());
    model->start(service);
    EXPECT_EQ(model->state(), signedOut);
    service->profileCalls.at(0).resolve(person("Ann"));
    EXPECT_EQ(model->state(), signedOut) << "the profile asked for at the start comes too late";
    // start() reports loading and asks for the profile, then the two kept events are applied in
    // turn. The sign-out makes the open load stale, so Ann leaves no fourth entry.
    EXPECT_EQ(states, (std::vector{loading, signedIn("Bob"), signedOut}));

    // Moves the model to another service, so that the profile and the end of the stream sent next
    // wait in the first service until it is started again.
    model->start(makeService(false));
    service->stream.yield(AccountEvent::loaded(person("Cy")));
    service->stream.finish();
    states.clear();
    model->start(service);
    EXPECT_EQ(states, (std::vector{loading, signedIn("Cy")}));
    service->stream.yield(AccountEvent::signedOut());
    EXPECT_EQ(model->state(), signedIn("Cy")) << "nothing follows the end";
}

TEST_F(AccountModelTest, AnEndedEventStreamIsNoLongerHeard) {
    startSignedIn();
    service->stream.finish();
    service->stream.yield(AccountEvent::signedOut());
    // The sign-out was sent after the end of the stream, so it is dropped and the profile remains.
    EXPECT_EQ(model->state(), signedIn("Ann"));
}

TEST_F(AccountModelTest, AnswersAndEventsAfterTheModelIsGoneAreIgnored) {
    model->start(service);
    auto signIn = probe(model->signIn(SignInMethod::web));
    // Destroys the model while a profile load and a sign-in are both suspended. Their answers must
    // not reach the dead object, yet the sign-in task still has to finish for its caller.
    model.reset();
    service->profileCalls.at(0).resolve(person("Ann"));
    service->stream.yield(AccountEvent::loaded(person("Bob")));
    service->signInCalls.at(0).resolve(SignInOutcome::newAccount);
    EXPECT_TRUE(signIn->finished);
    // A new account would normally lead to a profile load; with the model gone, no second call is
    // made.
    EXPECT_TRUE(service->profileCalls.size() == 1u);
}

TEST_F(AccountModelTest, EventsFromAnotherThreadArriveOnTheModelsThread) {
    // The application object is needed for processEvents() below, which delivers what was queued
    // for the model's thread.
    testing::ensureGuiApp();
    startSignedIn();
    std::thread([&] { service->stream.yield(AccountEvent::loaded(person("Bob"))); }).join();
    EXPECT_EQ(model->state(), signedIn("Ann")); // queued, not applied on the other thread
    QCoreApplication::processEvents();
    EXPECT_EQ(model->state(), signedIn("Bob"));
}

TEST_F(AccountModelTest, OpensTheTeamDashboard) {
    model->openTeamDashboard();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], AccountModel::dashboardURL());
    EXPECT_EQ(opened[0].scheme(), "https");
    // Both spellings of the root address are accepted, with and without the final slash.
    EXPECT_TRUE(opened[0].path().isEmpty() || opened[0].path() == "/");
}

TEST_F(AccountModelTest, SharedModelStartsSignedOutWithoutAService) {
    // The shared model lives on between tests, so a test that started it would break this
    // expectation; use a local or fixture model instead.
    EXPECT_EQ(AccountModel::shared().state(), signedOut);
    EXPECT_FALSE(AccountModel::shared().createdAccount());
    EXPECT_EQ(&AccountModel::shared(), &AccountModel::shared());
}

TEST_F(AccountModelTest, OperationsWithoutAServiceEndInAnOrderlyWay) {
    // Built as loading so that the effect of each call is visible: a reload ends at once and
    // leaves the state, a sign-in fails as signed out, and a sign-out still moves the model to
    // signed out.
    AccountModel bare(nullptr, AccountState::loading());
    auto reload = probe(bare.refresh());
    EXPECT_TRUE(reload->finished);
    EXPECT_EQ(bare.state(), loading);
    auto signIn = probe(bare.signIn(SignInMethod::web));
    EXPECT_EQ(signIn->errorAs<AccountError>(), AccountError::signedOut());
    auto signOut = probe(bare.signOut());
    EXPECT_TRUE(signOut->finished);
    EXPECT_EQ(bare.state(), signedOut);
}

} // namespace
} // namespace corvelle
