/*
 * Hands out pixel memory as a stack, one kept picture per `depth`, so scratch images must end in
 * reverse order of their making.
 */
#include "CorvelleUIKit/ScratchImage.h"

#include <cstddef>
#include <vector>

namespace corvelle {

namespace {
std::vector<QImage> kept;
std::size_t depth = 0;
} // namespace

ScratchImage::ScratchImage(QSize pixels) {
    if (kept.size() <= depth)
        kept.resize(depth + 1);
    QImage& memory = kept[depth];
    // Each side only grows: 100x50 memory asked for 60x80 becomes 100x80.
    if (memory.width() < pixels.width() || memory.height() < pixels.height())
        memory = QImage(pixels.expandedTo(memory.size()), QImage::Format_ARGB32_Premultiplied);
    image_ = QImage(memory.bits(), pixels.width(), pixels.height(), memory.bytesPerLine(),
                    QImage::Format_ARGB32_Premultiplied);
    ++depth;
}

ScratchImage::~ScratchImage() {
    --depth;
}

} // namespace corvelle
