#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <optional>

namespace corvelle {

// Places items left to right at their natural sizes, `spacing` apart, starting a new row when
// the next one does not fit; rows `lineSpacing` apart, items centred vertically in their row.
struct OnboardingFlowLayout {
    double spacing = 0;
    double lineSpacing = 0;

    struct Row {
        QList<int> indices;
        double width = 0;
        double height = 0;
    };

    QList<Row> rows(const QList<QSizeF>& sizes, double width) const;
    // The proposed width (or the widest row) and the rows' total height.
    QSizeF size(const QList<QSizeF>& sizes, std::optional<double> width) const;
    // Each item's top-left corner, from (0, 0).
    QList<QPointF> positions(const QList<QSizeF>& sizes, double width) const;
};

} // namespace corvelle
