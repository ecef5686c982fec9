#pragma once

// What the fixtures' own text interfaces answer alike: no character geometry, no attributes.

#include <QAccessible>

class TextInterfaceDefaults : public QAccessibleTextInterface {
public:
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }
};
