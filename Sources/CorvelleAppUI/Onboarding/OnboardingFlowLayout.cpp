/*
 * Breaks a list of item sizes into rows and derives both the total size and the item positions
 * from that one breaking, so the two agree when given the same width. Nothing is stored between
 * calls.
 */
#include "CorvelleAppUI/Onboarding/OnboardingFlowLayout.h"

#include <algorithm>
#include <limits>

namespace corvelle {

QList<OnboardingFlowLayout::Row> OnboardingFlowLayout::rows(const QList<QSizeF>& sizes, double width) const {
    QList<Row> result;
    Row row;
    for (int k = 0; k < sizes.size(); ++k) {
        const double w = sizes[k].width();
        const double grown = row.indices.isEmpty() ? w : row.width + spacing + w;
        // With spacing 8 and width 100, items 40, 40 and 30 wide grow the row to 40, then 88; 126
        // is too much, so the third opens a new row. An item wider than the limit is still placed,
        // since an empty row takes whatever comes.
        if (grown > width && !row.indices.isEmpty()) {
            result.append(row);
            row = Row{{k}, w, sizes[k].height()};
            continue;
        }
        row.indices.append(k);
        row.width = grown;
        row.height = std::max(row.height, sizes[k].height());
    }
    if (!row.indices.isEmpty())
        result.append(row);
    return result;
}

QSizeF OnboardingFlowLayout::size(const QList<QSizeF>& sizes, std::optional<double> width) const {
    // Without a proposed width nothing is too wide, so all items land in one row.
    const QList<Row> arranged = rows(sizes, width.value_or(std::numeric_limits<double>::infinity()));
    double widest = 0, height = 0;
    for (const Row& row : arranged) {
        widest = std::max(widest, row.width);
        height += row.height;
    }
    if (!arranged.isEmpty())
        height += lineSpacing * double(arranged.size() - 1);
    return {width.value_or(widest), height};
}

QList<QPointF> OnboardingFlowLayout::positions(const QList<QSizeF>& sizes, double width) const {
    QList<QPointF> result(sizes.size());
    double top = 0;
    for (const Row& row : rows(sizes, width)) {
        double x = 0;
        for (int index : row.indices) {
            result[index] = QPointF(x, top + (row.height - sizes[index].height()) / 2);
            x += sizes[index].width() + spacing;
        }
        top += row.height + lineSpacing;
    }
    return result;
}

} // namespace corvelle
