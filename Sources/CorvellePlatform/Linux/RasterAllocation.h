#pragma once

#include <QByteArray>
#include <QSize>
#include <optional>

namespace corvelle::RasterAllocation {

// What Qt's decoder of a raster format takes to read the first picture of a file, found from the
// file's own structure rather than from the size the decoder reports: for a GIF that is its first
// frame, while the decoder allocates the logical screen; for an ICO it is the directory's claim,
// while a PNG inside is decoded at the PNG's own size.
struct Cost {
    // The largest picture the decoder allocates, in pixels.
    QSize largest;
    // How many times the decoder goes over that picture: a progressive JPEG's scans, 1 otherwise.
    int passes = 1;

    bool operator==(const Cost&) const = default;
};

// The cost of reading `bytes` as `format` (as QImageReader names formats): a GIF's logical screen
// and every frame's extent; every entry of an ICO or CUR file, a PNG inside one at the PNG's own
// size; the header of a PNG, JPEG, BMP, XPM, XBM or portable bitmap, whose decoders read one
// picture of that size. Nothing for another format (one a plug-in of Qt's image formats reads,
// whose allocations are not known here) or for bytes whose structure cannot be read.
std::optional<Cost> of(const QByteArray& bytes, const QByteArray& format);

} // namespace corvelle::RasterAllocation
