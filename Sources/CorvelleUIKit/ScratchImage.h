#pragma once

#include <QImage>
#include <QSize>

namespace corvelle {

// A premultiplied picture made, used and let go within one frame, drawn into memory kept from
// frame to frame (main thread only), so that frames do not map and fault in fresh memory. One
// piece of memory per nesting level: what is drawn into a scratch image may use one of its own.
class ScratchImage {
public:
    explicit ScratchImage(QSize pixels);
    ~ScratchImage();
    ScratchImage(const ScratchImage&) = delete;
    ScratchImage& operator=(const ScratchImage&) = delete;

    // `pixels` large, over the kept memory, its contents left from before.
    QImage& image() { return image_; }

private:
    QImage image_;
};

} // namespace corvelle
