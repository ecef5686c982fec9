/*
 * Gives tests a ready desktop: constructing the struct installs a scripted platform and fills in
 * one application and its text field, setValue changes the field's text and selection together,
 * and destruction resets the platform.
 */
#pragma once

#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"

namespace corvelle::testing {

// A scripted desktop: one application (pid 42, "Notes") with a focused, editable text area.
struct ScriptedDesk {
    ScriptedPlatform platform;
    // Bound to platform, so it must be declared after it: members are initialized in declaration
    // order.
    ScriptedAccessibility& ax = platform.accessibility();
    std::shared_ptr<ScriptedElementState> app;
    std::shared_ptr<ScriptedElementState> field;

    ScriptedDesk() {
        platform.install();
        app = ax.addApplication(
            {42, QStringLiteral("org.example.Notes"), QStringLiteral("Notes"), std::nullopt});
        field = ax.makeElement(42);
        field->set(AXNames::role, AXNames::textAreaRole);
        field->settable[AXNames::value] = true;
        // "Hello world" has 11 characters, so the range 11, 0 is a caret at the end.
        setValue("Hello world", AXRange{11, 0});
        field->set(AXNames::position, QPointF(100, 100));
        field->set(AXNames::size, QSizeF(400, 200));
        app->set(AXNames::focusedUIElement, ax.element(field));
        app->settable[AXNames::manualAccessibility] = true;
        ax.setFrontmost(42);
        ax.setOwnProcess(7);
    }
    ~ScriptedDesk() { Platform::reset(); }

    void setValue(const QString& value, AXRange selection) {
        field->set(AXNames::value, value);
        field->set(AXNames::selectedTextRange, selection);
    }
};

} // namespace corvelle::testing
