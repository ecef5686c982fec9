#include "CorvelleOverlay/IndicatorView.h"
#include "OverlayTestSupport.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using testing::OverlayPlatform;

struct IndicatorCase {
    const char* name;
    IndicatorState state;
    bool expanded;
    bool cardPresented = false;
    bool settled = false;
};

TEST(IndicatorRender, EveryState) {
    OverlayPlatform platform;
    const std::vector<IndicatorCase> cases = {
        {"watching", IndicatorState::watching(), false},
        {"watching-pill", IndicatorState::watching(), true},
        {"analyzing", IndicatorState::analyzing(), true},
        {"streaming", IndicatorState::streaming(), false},
        {"ready", IndicatorState::ready(40), true},
        {"ready-card", IndicatorState::ready(40), false, true},
        {"tooLong", IndicatorState::tooLong(12345), true},
        {"applied", IndicatorState::applied(40), false},
        {"copied", IndicatorState::copied(), true},
        {"failed", IndicatorState::failed("Corvelle is busy. Try again in a moment."), true},
        {"tip", IndicatorState::tip(FirstUseTip::shortcut), true},
        {"polished", IndicatorState::polished(), true},
        {"polished-settled", IndicatorState::polished(), false, false, true},
    };
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        testing::ContactSheet sheet(appearance == Appearance::dark);
        for (const auto& c : cases) {
            IndicatorModel model;
            model.setState(c.state);
            model.setIsMessagePinned(c.expanded);
            model.setIsCardPresented(c.cardPresented);
            model.setPolishedSettled(c.settled);
            const bool applied = c.state.which() == IndicatorState::Case::applied;
            model.setBadgeOffset(applied ? QPointF(38, 50) : QPointF(10, 10));
            IndicatorRootView view(model, platform.clock());
            view.setEnvironment({appearance, true});
            const QSizeF content = view.targetContentSize();
            view.resize(int(content.width() + (applied ? 76 : 20)), int(content.height() + (applied ? 76 : 22)));
            const QImage image = view.render(platform.clock().now(), 2);
            testing::saveRender(image, std::string("indicator-") + c.name +
                                           (appearance == Appearance::dark ? "-dark" : "-light"));
            sheet.add(image, c.name);
        }
        sheet.save(appearance == Appearance::dark ? "sheet-indicator-dark" : "sheet-indicator-light", 3);
    }
}

} // namespace
} // namespace corvelle
