#pragma once

#include "CorvelleAppUI/MainWindow/MainWindowRouter.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Support/WidgetSnapshot.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/AppUpdates.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Text/SuggestionStore.h"
#include "CorvelleUIKit/Environment.h"
#include "Support/QtApp.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace corvelle::testing {

// Fresh shared stores the views read (each made anew on its next use), for a test's start and end.
inline void resetViewStores() {
    PermissionsManager::setSharedForTesting(nullptr);
    AccountModel::setSharedForTesting(nullptr);
    AppSettings::setSharedForTesting(nullptr);
    AppUpdates::setSharedForTesting(nullptr);
    UsageStats::setSharedForTesting(nullptr);
    SuggestionStore::setSharedForTesting(nullptr);
    MainWindowRouter::setSharedForTesting(nullptr);
}

// Kit views in an off-screen window over the scripted platform, on the platform's manual clock.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApp();
        platform.install();
    }
    void TearDown() override {
        windows_.clear();
        Platform::reset();
    }

    // A window in that appearance whose content is `content` under a layout with that margin. Its
    // background is transparent, or Theme.paper when `opaque` (translucent fills then show as
    // the paper shows them, without the rounding of faint premultiplied pixels).
    QWidget* window(QWidget* content, Appearance appearance = Appearance::light, int margin = 0,
                    bool opaque = false) {
        auto window = std::make_unique<QWidget>();
        if (opaque) {
            QPalette colors = window->palette();
            colors.setColor(QPalette::Window, Theme::paper().resolved(appearance));
            window->setPalette(colors);
            window->setAutoFillBackground(true);
        }
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->addWidget(content);
        EnvironmentScope& scope = EnvironmentScope::on(window.get());
        scope.setAppearance(appearance);
        scope.setClock(&platform.clock());
        windows_.push_back(std::move(window));
        return windows_.back().get();
    }

    void advance(double seconds) {
        platform.clock().advance(std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9)));
    }

    ScriptedPlatform platform;

private:
    std::vector<std::unique_ptr<QWidget>> windows_;
};

// The colour of the pixel under a point (in points) of an image of any scale.
inline QColor pixelAt(const QImage& image, QPointF point) {
    const double scale = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * scale), int(point.y() * scale));
}

// Close enough to `expected` over an opaque or known background (each channel within `tolerance`).
inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 3) {
    const bool close = std::abs(actual.red() - expected.red()) <= tolerance &&
                       std::abs(actual.green() - expected.green()) <= tolerance &&
                       std::abs(actual.blue() - expected.blue()) <= tolerance &&
                       std::abs(actual.alpha() - expected.alpha()) <= tolerance;
    if (close)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " is not "
                                         << expected.name(QColor::HexArgb).toStdString();
}

// A premultiplied colour flattened onto an opaque background.
inline QColor over(const QColor& top, const QColor& background) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + background.redF() * (1 - a)),
                            float(top.greenF() * a + background.greenF() * (1 - a)),
                            float(top.blueF() * a + background.blueF() * (1 - a)), 1);
}

// Keeps a render for people to look at: kit-renders in the build folder.
inline void keep(const QImage& image, const std::string& name) {
    const char* build = std::getenv("CORVELLE_BUILD_DIR");
    const std::filesystem::path folder = std::filesystem::path(build && *build ? build : ".") / "kit-renders";
    std::filesystem::create_directories(folder);
    image.save(QString::fromStdString((folder / (name + ".png")).string()));
}

} // namespace corvelle::testing
