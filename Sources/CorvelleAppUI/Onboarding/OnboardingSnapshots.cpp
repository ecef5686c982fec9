/*
 * Builds a list of named scenes and draws each one in a light and a dark picture. A scene stores
 * its step and, where the standard page will not do, a factory for the page; picture() hands both
 * to a new OnboardingView, captures it off screen and draws the window buttons on top.
 * sceneNames() and render() both start from scenes(), so names and pictures share one order. The
 * factories hold bare pointers into an Accounts, which has to outlive the list and each capture
 * made from it.
 */
#include "CorvelleAppUI/Onboarding/OnboardingSnapshots.h"

#include "CorvelleAppUI/Onboarding/Demos/OnboardingEditExample.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/OnboardingScriptedAgentControl.h"
#include "CorvelleAppUI/Onboarding/OnboardingView.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingAgentToolsModel.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingAgentsStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingBeforeAfterStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingConnectAgentsStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingFinishStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingLiveDemoStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingPermissionStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingSignInStep.h"
#include "CorvelleAppUI/Support/AccountSamples.h"
#include "CorvelleAppUI/Support/SnapshotCapture.h"
#include "CorvellePlatform/Snapshot/SnapshotFiles.h"
#include "CorvellePlatform/Snapshot/SnapshotWriter.h"
#include "CorvelleShared/Account/AccountError.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleUIKit/Environment.h"

#include <QPainter>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

namespace corvelle::OnboardingSnapshots {

namespace {

using Step = OnboardingStep;

struct Scene {
    // Handed to writeScenes() in a list of its own; a name and its scene are matched by index
    // alone.
    QString name;
    Step step;
    // The page in place of the step's own; none shows the step's standard page.
    OnboardingView::PageOverride page;
};

// The account models the scenes share for one run.
struct Accounts {
    // The last argument is false for both shared models; the new account scene passes true and so
    // makes a model of its own.
    std::unique_ptr<AccountModel> signedOut = AccountSamples::model(AccountState::signedOut(), false);
    std::unique_ptr<AccountModel> signedIn =
        AccountSamples::model(AccountState::signedIn(AccountSamples::profile()), false);
};

// Keeps what a page was built over (it holds only a reference) until the page is gone.
template <class Page, class Kept> Page* keeping(Page* page, std::shared_ptr<Kept> kept) {
    // The slot does nothing when called; it is there to own the shared pointer. Qt emits destroyed
    // from QObject's destructor, after the page's own destructor has run, and frees the slot with
    // the connection, so the page can use what it was built over to its very end.
    QObject::connect(page, &QObject::destroyed, [kept = std::move(kept)] {});
    return page;
}

// The helpers below each tie one step to a page factory. The factories run later, when a view is
// built, so they capture their values by copy: a reference to a helper's parameter would dangle by
// then. An account is captured as a pointer, and the model behind it belongs to `accounts`.
std::vector<Scene> scenes(Accounts& accounts) {
    std::vector<Scene> list;
    const auto add = [&list](const char* name, Step step, OnboardingView::PageOverride page = {}) {
        list.push_back({QString::fromLatin1(name), step, std::move(page)});
    };
    const QList<OnboardingEditExample>& examples = OnboardingEditExample::all();
    const auto beforeAfter = [&](const char* name, int example, OnboardingEditProgress progress) {
        add(name, Step::beforeAfter, [example, progress](OnboardingFlow&) {
            return new OnboardingBeforeAfterStep(example, progress);
        });
    };
    const auto draft = OnboardingEditProgress::reset();
    // The finished state of an example, taken from its own beat count so that it follows when
    // beats are added. INT_MAX as the revealed count is more than any text holds, so the length
    // need not be known here.
    const auto done = [&examples](int example) {
        return OnboardingEditProgress{examples[example].beatCount, true, INT_MAX, true, true};
    };
    // A frame partway through: at(3) is beat 3 with nothing being applied, and at(4, true, 5) is
    // beat 4 being applied with 5 revealed. The last two flags, which done() sets, stay false.
    const auto at = [](int beat, bool applying = false, int revealed = 0) {
        return OnboardingEditProgress{beat, applying, revealed, false, false};
    };
    const auto live = [&](const char* name, OnboardingDemoPhase phase) {
        add(name, Step::liveDemo, [phase](OnboardingFlow&) { return new OnboardingLiveDemoStep(phase); });
    };
    const auto agents = [&](const char* name, OnboardingAgentPhase phase) {
        add(name, Step::agents, [phase](OnboardingFlow&) { return new OnboardingAgentsStep(phase); });
    };
    const auto permission = [&](const char* name, bool granted) {
        add(name, Step::permission,
            [granted](OnboardingFlow& flow) { return new OnboardingPermissionStep(flow, granted); });
    };
    // The account is dereferenced when the page is built, so it must not be null and must still be
    // alive then.
    const auto signIn = [&](const char* name, AccountModel* account, std::optional<QString> failure) {
        add(name, Step::signIn, [account, failure](OnboardingFlow& flow) {
            return new OnboardingSignInStep(flow, *account, failure);
        });
    };
    const auto finish = [&](const char* name, AccountModel* account) {
        add(name, Step::finish, [account](OnboardingFlow& flow) {
            return new OnboardingFinishStep(flow, *account, OnboardingHome::tray, true, true);
        });
    };
    // A page that keeps what it was built over for as long as the view lives.
    const auto connect = [&](const char* name, std::function<std::shared_ptr<AgentToolControlling>()> make) {
        // The control is made together with the page, not once for the scene, so the light and the
        // dark picture do not share its states. The page takes it by reference, which is why
        // keeping() gets the owning pointer.
        add(name, Step::connectAgents, [make](OnboardingFlow& flow) {
            auto control = make();
            return keeping(new OnboardingConnectAgentsStep(flow, *control), control);
        });
    };

    add("01-welcome", Step::welcome);
    // The number is an index into OnboardingEditExample::all(): 0 manager, 1 ai, 2 client, 3
    // professor, 4 team. Reordering that list would put another example's picture under these
    // names, and a shorter list would be read past its end.
    beforeAfter("02-before-after-manager-draft", 0, draft);
    beforeAfter("02-before-after-manager-editing", 0, at(3));
    beforeAfter("02-before-after-manager-lead", 0, at(4, true, 5));
    beforeAfter("02-before-after-manager-sent", 0, OnboardingEditProgress::settledAt(examples[0].beatCount));
    beforeAfter("02-before-after-manager-replied", 0, done(0));
    beforeAfter("02-before-after-ai-draft", 1, draft);
    beforeAfter("02-before-after-ai-editing", 1, at(1));
    beforeAfter("02-before-after-ai-closer", 1, at(4));
    beforeAfter("02-before-after-ai-replied", 1, done(1));
    beforeAfter("02-before-after-client-draft", 2, draft);
    beforeAfter("02-before-after-client-replied", 2, done(2));
    beforeAfter("02-before-after-professor-draft", 3, draft);
    beforeAfter("02-before-after-professor-replied", 3, done(3));
    beforeAfter("02-before-after-team-typo", 4, at(4));
    beforeAfter("02-before-after-team-replied", 4, done(4));
    // The card is on screen at the cursor's frame, with the pointer over its button.
    live("03-live-demo-card", OnboardingDemoPhase::cursor);
    live("03-live-demo-reading", OnboardingDemoPhase::reading);
    live("03-live-demo-sent", OnboardingDemoPhase::sent);
    live("03-live-demo-replied", OnboardingDemoPhase::replied);
    agents("04-agents-drafting", OnboardingAgentPhase::drafting);
    agents("04-agents-caught", OnboardingAgentPhase::caught);
    agents("04-agents-polishing", OnboardingAgentPhase::polishing);
    agents("04-agents-delivered", OnboardingAgentPhase::delivered);
    agents("04-agents-replied", OnboardingAgentPhase::replied);
    permission("05-permission", false);
    permission("05-permission-granted", true);
    signIn("06-sign-in", accounts.signedOut.get(), std::nullopt);
    // The failure text comes from AccountError itself, so the picture shows the wording that error
    // gives and not a copy of it.
    signIn("06-sign-in-error", accounts.signedOut.get(),
           AccountError::network(QStringLiteral("The Internet connection appears to be offline."))
               .description());
    signIn("06-sign-in-done", accounts.signedIn.get(), std::nullopt);
    // The model is made inside the factory because Accounts has none like it. Nothing else owns
    // it, so without keeping() it would be destroyed on return and leave the page with a dangling
    // reference.
    add("06-sign-in-new-account", Step::signIn, [](OnboardingFlow& flow) {
        std::shared_ptr<AccountModel> account =
            AccountSamples::model(AccountState::signedIn(AccountSamples::profile()), true);
        return keeping(new OnboardingSignInStep(flow, *account), account);
    });
    connect("07-connect-agents", [] { return OnboardingScriptedAgentControl::sample(); });
    // A control without entries answers not installed for whichever tool is asked about.
    connect("07-connect-agents-none-found",
            [] { return std::make_shared<OnboardingScriptedAgentControl>(); });
    add("07-connect-agents-error", Step::connectAgents, [](OnboardingFlow& flow) {
        std::shared_ptr<OnboardingScriptedAgentControl> control = OnboardingScriptedAgentControl::sample();
        // The failure goes in before polishAll() is called, because setOn() looks it up at the
        // moment of the switch; added afterwards, it would have no effect on switches already
        // made.
        control->failures[AgentTool::cursor] =
            QStringLiteral("Couldn’t save Cursor’s settings: the file is read-only.");
        // The model moves into the page, while the control it was built over is kept separately
        // until the page is gone.
        auto model = std::make_unique<OnboardingAgentToolsModel>(*control);
        model->polishAll();
        return keeping(new OnboardingConnectAgentsStep(flow, std::move(model)), control);
    });
    finish("08-finish-ready", accounts.signedIn.get());
    finish("08-finish-signed-out", accounts.signedOut.get());
    return list;
}

// The window's three buttons, in the same place and colours in every picture: 12-point circles
// 20 points apart, their centres 14 points from the top.
void drawWindowButtons(QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(0.9);
    const QColor colours[] = {QColor::fromRgbF(1.0f, 0.37f, 0.34f), QColor::fromRgbF(1.0f, 0.74f, 0.18f),
                              QColor::fromRgbF(0.16f, 0.79f, 0.25f)};
    for (int k = 0; k < 3; ++k) {
        painter.setBrush(colours[k]);
        // The centres fall at x 20, 40 and 60. With a radius of 6 the first circle spans 14 to 26
        // across and 8 to 20 down.
        painter.drawEllipse(QPointF(20 + 20 * k, 14), 6, 6);
    }
}

// Builds a view of its own for each picture, so no animation or page state carries over from one
// to the next. `account` goes to the view's services; a page that was given another account by its
// factory shows that one.
QImage picture(const Scene& scene, AccountModel& account, QSize size, Appearance appearance) {
    auto view = std::make_unique<OnboardingView>(
        OnboardingServices{&account, {}, {}, OnboardingScriptedAgentControl::sample()}, [] {}, scene.step,
        scene.page);
    // Snapshot mode is set in the scope that the capture offers, so it applies to this view and
    // not to the whole process.
    QImage image =
        SnapshotCapture::capture(std::move(view), appearance, size.width(), size.height(),
                                 [](EnvironmentScope& scope) { scope.set(onboardingSnapshotMode, true); });
    // A null image cannot be painted on, so it is returned untouched for the caller to treat as a
    // failure.
    if (!image.isNull())
        drawWindowButtons(image);
    return image;
}

// Keeps the order and length of the list, which render() depends on when it turns an index back
// into a scene.
QStringList names(const std::vector<Scene>& list) {
    QStringList names;
    for (const Scene& scene : list)
        names.append(scene.name);
    return names;
}

QString drawFailure(const QString& path) {
    return QStringLiteral("Could not draw the picture \u201C%1\u201D.").arg(path);
}

} // namespace

QStringList sceneNames() {
    // Needed even for the names alone, since scenes() takes pointers from it. No page is built
    // here, as the factories are never run.
    Accounts accounts;
    return names(scenes(accounts));
}

QStringList render(const QString& folder, QSize size) {
    // Declared before the list so that it is destroyed after it; the factories in the list point
    // into these models.
    Accounts accounts;
    const std::vector<Scene> list = scenes(accounts);
    return writeScenes(
        folder, names(list),
        [&](qsizetype k, bool dark) {
            return picture(list[std::size_t(k)], *accounts.signedOut, size,
                           dark ? Appearance::dark : Appearance::light);
        },
        drawFailure);
}

} // namespace corvelle::OnboardingSnapshots
