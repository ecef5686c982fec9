#include "CorvelleUIKit/RasterBands.h"
#include "Support/BusyPool.h"
#include "Support/ImageDifference.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace corvelle {
namespace {

// A soft picture with detail in every row, as the shadows and kept layers are.
QImage picture(QSize size, double ratio) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(
                x, y, qPremultiply(qRgba((x * 7) % 256, (y * 5) % 256, (x + y) % 256, 40 + (x * y) % 200)));
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage canvas() {
    QImage image(QSize(420, 460), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(240, 236, 228));
    return image;
}

// Drawn in bands, every draw a frame makes gives the pixels one draw gives: scaled smoothly, at a
// picture's own resolution below the device's, at fractional places, faded, replacing what is
// under it, turned, and pixel for pixel or well inside a clip.
TEST(RasterBands, BandsGiveThePixelsOfOneDraw) {
    const QImage sharp = picture(QSize(300, 380), 2), coarse = picture(QSize(150, 190), 1);
    const struct {
        const char* name;
        std::function<void(QPainter&)> setUp;
        const QImage& image;
        QPointF at;
    } cases[] = {
        {"untransformed", [](QPainter&) {}, sharp, QPointF(10, 12)},
        {"pixel for pixel, smoothing on",
         [](QPainter& p) { p.setRenderHint(QPainter::SmoothPixmapTransform); }, sharp, QPointF(10.5, 12)},
        {"between pixels, smoothing on",
         [](QPainter& p) {
             p.setRenderHint(QPainter::SmoothPixmapTransform);
             p.setOpacity(0.9);
         },
         sharp, QPointF(10.3, 12.1)},
        {"fractional place", [](QPainter&) {}, sharp, QPointF(10.3, 12.6)},
        {"faded", [](QPainter& p) { p.setOpacity(0.63); }, sharp, QPointF(7.5, 3.25)},
        {"replacing",
         [](QPainter& p) {
             p.setCompositionMode(QPainter::CompositionMode_Source);
             p.setOpacity(0.4);
         },
         sharp, QPointF(0, 0)},
        {"coarse picture", [](QPainter& p) { p.setRenderHint(QPainter::SmoothPixmapTransform); }, coarse,
         QPointF(20.25, 9.7)},
        {"scaled about a point",
         [](QPainter& p) {
             p.setRenderHint(QPainter::SmoothPixmapTransform);
             p.translate(100, 120);
             p.scale(1.073, 1.073);
             p.translate(-100, -120);
             p.setOpacity(0.8);
         },
         sharp, QPointF(4.4, 6.1)},
        {"turned",
         [](QPainter& p) {
             p.setRenderHint(QPainter::SmoothPixmapTransform);
             p.rotate(7);
         },
         coarse, QPointF(40, 2)},
        {"pixel for pixel inside a rounded clip",
         [](QPainter& p) {
             QPainterPath round;
             round.addRoundedRect(QRectF(20.3, 30.7, 150, 170), 14, 14);
             p.setRenderHint(QPainter::Antialiasing);
             p.setClipPath(round);
             p.setRenderHint(QPainter::SmoothPixmapTransform);
             p.setOpacity(0.9);
         },
         sharp, QPointF(10, 12.5)},
        {"scaled well inside a window's rounded clip",
         [](QPainter& p) {
             QPainterPath window;
             window.addRoundedRect(QRectF(1.5, 2.5, 205, 225), 14, 14);
             p.setRenderHint(QPainter::Antialiasing);
             p.setClipPath(window);
             p.setRenderHint(QPainter::SmoothPixmapTransform);
             p.translate(100, 120);
             p.scale(0.93, 0.93);
             p.translate(-100, -120);
         },
         sharp, QPointF(30.3, 24.6)},
    };
    for (const auto& each : cases) {
        QImage once = canvas(), banded = canvas();
        {
            QPainter painter(&once);
            each.setUp(painter);
            painter.drawImage(each.at, each.image);
        }
        {
            QPainter painter(&banded);
            each.setUp(painter);
            drawImageInBands(painter, each.at, each.image);
        }
        EXPECT_EQ(banded, once) << each.name;
        EXPECT_NE(banded, canvas()) << each.name << ": something was drawn";
    }
    // The rectangle form, a part of a picture stretched into a place of its own.
    QImage once = canvas(), banded = canvas();
    const QRectF target(5.5, 8.25, 180, 200), source(10, 20, 120, 300);
    for (QImage* image : {&once, &banded}) {
        QPainter painter(image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (image == &once)
            painter.drawImage(target, sharp, source);
        else
            drawImageInBands(painter, target, sharp, source);
    }
    EXPECT_EQ(banded, once);
}

// Whether the thread is asleep (blocked on something), as the kernel reports it.
bool asleep(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "tid (name) S ...": the state follows the name's closing parenthesis.
    const auto name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

// What the band drawing answers: the raster engine blends a tall picture drawn plainly on the
// global thread pool and waits for its parts. While the pool is held, the plain draw sits blocked
// until it is let go. An engine that blends on the calling thread fails here, so the band tests
// beside this one never pass for want of a pool to wait for.
TEST(RasterBands, APlainTallBlendWaitsForTheGlobalThreadPool) {
    testing::BusyPool busy(*QThreadPool::globalInstance());
    ASSERT_TRUE(busy.busy());
    QImage frame = canvas();
    const QImage sharp = picture(QSize(300, 380), 2);
    std::atomic<pid_t> drawer = 0;
    std::atomic<bool> drawn = false;
    std::thread draw([&] {
        // Stretched and faded, as a card's layer is drawn while it scales in.
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(0.9);
        painter.scale(1.1, 1.1);
        drawer = pid_t(syscall(SYS_gettid));
        painter.drawImage(QPointF(3.5, 2.5), sharp);
        drawn = true;
    });
    // A blend is all work: the drawing thread sleeps only when it waits.
    const bool settled = testing::waitUntil([&] { return drawn || (drawer && asleep(drawer)); });
    const bool finishedFirst = drawn;
    EXPECT_TRUE(busy.release()) << "the pool was let go by its watchdog";
    draw.join();
    EXPECT_TRUE(settled);
    EXPECT_FALSE(finishedFirst) << "the blend finished while every thread of the pool was held";
    EXPECT_NE(frame, canvas());
}

// The raster engine hands a tall blend to the global thread pool and waits for it; drawn in
// bands, a frame never waits for that pool, however busy it is.
// A picture stretched over most of a window (a page's blurred picture) is drawn in two halves at
// once, the lower on a helper thread: every pixel as one draw gives it, smoothed at a fractional
// place, faded and scaled about a point, and replacing what is under it inside a clip on whole
// pixels (a blur's mix into a sharp picture); never waiting for the global thread pool.
TEST(RasterBands, AWindowWidePictureDrawnInTwoHalvesGivesThePixelsOfOneDraw) {
    const QImage blurred = picture(QSize(215, 125), 1);
    const QRectF window(0, 0, 860, 500);
    const struct {
        const char* name;
        std::function<void(QPainter&)> setUp;
        QRectF target;
    } cases[] = {
        {"stretched at a fractional place", [](QPainter&) {}, QRectF(-3.5, 2.25, 866, 493.5)},
        {"faded and scaled about a point",
         [](QPainter& p) {
             p.translate(430, 250);
             p.scale(0.96, 0.96);
             p.translate(-430, -250);
             p.setOpacity(0.7);
         },
         window},
        {"replacing inside a clip on whole pixels",
         [](QPainter& p) {
             p.setClipRect(QRectF(12, 20.5, 820, 451));
             p.setCompositionMode(QPainter::CompositionMode_Source);
             p.setOpacity(0.45);
         },
         window.adjusted(-9, -9, 9, 9)},
    };
    for (const auto& each : cases) {
        QImage once(QSize(1720, 1000), QImage::Format_ARGB32_Premultiplied);
        once.setDevicePixelRatio(2);
        once.fill(QColor(240, 236, 228));
        QImage halves = once;
        halves.detach();
        {
            QPainter painter(&once);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            each.setUp(painter);
            painter.drawImage(each.target, blurred);
        }
        {
            testing::BusyPool busy(*QThreadPool::globalInstance());
            ASSERT_TRUE(busy.busy());
            QPainter painter(&halves);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            each.setUp(painter);
            drawImageInBands(painter, each.target, blurred);
            painter.end();
            EXPECT_TRUE(busy.release()) << each.name << ": drawn while the pool was still busy";
        }
        EXPECT_EQ(halves, once) << each.name;
    }
}

TEST(RasterBands, ABandedDrawNeverWaitsForTheGlobalThreadPool) {
    testing::BusyPool busy(*QThreadPool::globalInstance());
    ASSERT_TRUE(busy.busy());
    QImage frame = canvas();
    const QImage coarse = picture(QSize(150, 190), 1), sharp = picture(QSize(300, 380), 2);
    {
        // Stretched, and pixel for pixel with smoothing asked for, as the windows paint.
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(0.9);
        drawImageInBands(painter, QPointF(20, 30), sharp);
        // Inside a window's rounded clip, the engine blends even a picture drawn pixel for pixel
        // span by span.
        QPainterPath window;
        window.addRoundedRect(QRectF(10.5, 20.5, 200, 220), 14, 14);
        painter.save();
        painter.setClipPath(window);
        drawImageInBands(painter, QPointF(20, 30), sharp);
        // Stretched inside it.
        painter.scale(0.9, 0.9);
        drawImageInBands(painter, QPointF(40.5, 50.5), sharp);
        painter.restore();
        painter.scale(1.1, 1.1);
        drawImageInBands(painter, QPointF(3.5, 2.5), coarse);
    }
    EXPECT_TRUE(busy.release()) << "drawn while the pool was still busy";
    EXPECT_NE(frame, canvas());
}

// A picture stretched across the edge of the painter's clip (a card scaling as it leaves a
// window) is stretched onto the device's pixels first and that picture blended under the clip:
// within two levels of one draw, and never waiting for the global thread pool.
TEST(RasterBands, AStretchedPictureAcrossAClipLooksAsOneDrawWithoutThePool) {
    const QImage sharp = picture(QSize(300, 380), 2), coarse = picture(QSize(150, 190), 1);
    const struct {
        const char* name;
        QPainterPath clip;
        double scale;
        const QImage& image;
        QPointF at;
    } cases[] = {
        {"growing past a window's edges",
         [] {
             QPainterPath p;
             p.addRoundedRect(QRectF(30.5, 20.5, 150, 170), 14, 14);
             return p;
         }(),
         1.1, coarse, QPointF(2.5, 1.5)},
        {"shrinking across a window's corner",
         [] {
             QPainterPath p;
             p.addRoundedRect(QRectF(10.5, 20.5, 200, 220), 14, 14);
             return p;
         }(),
         0.92, sharp, QPointF(-20.5, 150.25)},
    };
    for (const auto& each : cases) {
        QImage once = canvas(), banded = canvas();
        auto setUp = [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipPath(each.clip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setOpacity(0.85);
            p.scale(each.scale, each.scale);
        };
        {
            QPainter painter(&once);
            setUp(painter);
            painter.drawImage(each.at, each.image);
        }
        {
            testing::BusyPool busy(*QThreadPool::globalInstance());
            ASSERT_TRUE(busy.busy());
            QPainter painter(&banded);
            setUp(painter);
            drawImageInBands(painter, each.at, each.image);
            painter.end();
            EXPECT_TRUE(busy.release()) << each.name << ": drawn while the pool was still busy";
        }
        EXPECT_LE(testing::largestChannelDifference(banded, once), 2) << each.name;
        EXPECT_NE(banded, canvas()) << each.name << ": something was drawn";
    }
}

// A window's repaint of several rectangles clips to them below the painter (the engine's system
// clip), where the engine blends even a picture drawn pixel for pixel span by span. Drawn in
// bands, every picture there looks as one draw under the same clip and never waits for the global
// thread pool: inside one of the rectangles, across two, stretched across them, and outside all.
TEST(RasterBands, UnderARepaintOfSeveralRectanglesPicturesLookAsOneDrawWithoutThePool) {
    const QImage sharp = picture(QSize(300, 380), 2);
    // Two rectangles of a repaint, in device pixels: a card's body and its buttons below, say.
    const QRegion repaint = QRegion(20, 20, 360, 300) + QRegion(200, 340, 200, 100);
    const struct {
        const char* name;
        double scale;
        QPointF at;
        int tolerance;
    } cases[] = {
        {"inside one rectangle", 1, QPointF(12, 12), 0},
        {"across both", 1, QPointF(60, 40), 0},
        {"stretched across both", 1.08, QPointF(50.5, 30.25), 2},
        {"outside both", 1, QPointF(-160, 240), 0},
    };
    auto draw = [&](QImage& image, const std::function<void(QPainter&)>& how) {
        image.paintEngine()->setSystemClip(repaint);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(0.9);
        how(painter);
        painter.end();
        image.paintEngine()->setSystemClip({});
    };
    for (const auto& each : cases) {
        QImage once = canvas(), banded = canvas();
        draw(once, [&](QPainter& p) {
            p.scale(each.scale, each.scale);
            p.drawImage(each.at, sharp);
        });
        testing::BusyPool busy(*QThreadPool::globalInstance());
        ASSERT_TRUE(busy.busy());
        draw(banded, [&](QPainter& p) {
            p.scale(each.scale, each.scale);
            drawImageInBands(p, each.at, sharp);
        });
        EXPECT_TRUE(busy.release()) << each.name << ": drawn while the pool was still busy";
        EXPECT_LE(testing::largestChannelDifference(banded, once), each.tolerance) << each.name;
    }
}

// A tall gradient filled in bands, over what is there and faded as a shimmer is, gives the pixels
// of one fill, at fractional places on a picture of twice the pixels, without waiting for the pool.
TEST(RasterBands, ATallGradientFilledInBandsLooksAsOneFillWithoutThePool) {
    const QRectF band(40.3, 0, 130.6, 230);
    QLinearGradient gradient(band.left(), 80, band.right(), 150);
    gradient.setColorAt(0, QColor(30, 90, 200, 0));
    gradient.setColorAt(0.5, QColor(30, 90, 200, 190));
    gradient.setColorAt(1, QColor(30, 90, 200, 0));
    const QImage under = [] {
        QImage image = canvas();
        QPainter p(&image);
        p.drawImage(QPointF(10, 10), picture(QSize(360, 400), 2));
        return image;
    }();
    for (const QPointF at : {QPointF(0, 0), QPointF(2.25, 3.5)}) {
        auto fill = [&](QImage& image, bool banded) {
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            p.setOpacity(0.7);
            p.translate(at);
            if (banded)
                fillRectInBands(p, band, gradient);
            else
                p.fillRect(band, gradient);
        };
        QImage once = under, banded = under;
        fill(once, false);
        testing::BusyPool busy(*QThreadPool::globalInstance());
        ASSERT_TRUE(busy.busy());
        fill(banded, true);
        EXPECT_TRUE(busy.release()) << "the fill waited for the busy pool";
        EXPECT_EQ(banded, once) << "at " << at.x() << ", " << at.y();
        EXPECT_NE(banded, under);
    }
}

// Opaque shapes apart from one another, faded through a picture, look as the shapes painted
// straight at that opacity, on
// a picture of twice the pixels at a fractional place, and never wait for the global thread
// pool (which the engine hands translucent fills and strokes to).
TEST(RasterBands, FadedShapesLookAsPaintedStraightWithoutThePool) {
    auto shapes = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 120, 40));
        p.drawEllipse(QRectF(12.3, 10.6, 100, 120));
        p.setPen(QPen(QColor(20, 30, 90), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(120.3, 20.6, 60, 70));
        QPen dashed(QColor(90, 20, 30), 1.5, Qt::DashLine);
        p.setPen(dashed);
        p.drawLine(QPointF(5, 170.5), QPointF(190, 171.25));
    };
    for (const double opacity : {0.08, 0.55}) {
        QImage straight = canvas(), faded = canvas();
        {
            QPainter painter(&straight);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(3.25, 4.5);
            painter.setOpacity(opacity);
            shapes(painter);
        }
        {
            testing::BusyPool busy(*QThreadPool::globalInstance());
            ASSERT_TRUE(busy.busy());
            QPainter painter(&faded);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(3.25, 4.5);
            drawFaded(painter, QRectF(0, 0, 200, 180), opacity, shapes);
            painter.end();
            EXPECT_TRUE(busy.release()) << "the shapes waited for the busy pool";
        }
        const int largest = testing::largestChannelDifference(straight, faded);
        EXPECT_LE(largest, 2) << "at " << opacity;
        EXPECT_NE(faded, canvas());
    }
}

// Two panes with clear space between them are two parts, each as high as what it holds; drawn in
// those parts, the picture gives the pixels of one draw, faded over a frame or replacing a clear
// picture's pixels (as a fade's mix is made).
TEST(RasterBands, APictureDrawnInItsVisiblePartsGivesThePixelsOfOneDraw) {
    QImage panes(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
    panes.fill(Qt::transparent);
    panes.setDevicePixelRatio(2);
    {
        QPainter painter(&panes);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(30, 60, 120, 200));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(5.3, 10.1, 60, 120), 8, 8);
        painter.drawEllipse(QRectF(130.5, 40.25, 50, 60));
    }
    const std::vector<QRect> parts = visibleParts({&panes});
    ASSERT_EQ(parts.size(), 2U);
    EXPECT_LT(parts[0].right(), parts[1].left());
    EXPECT_LT(parts[0].height(), panes.height());
    EXPECT_GT(parts[1].top(), parts[0].top()) << "each part as high as what it holds";
    // Every pixel that is not clear lies in a part.
    int outside = 0;
    for (int y = 0; y < panes.height(); ++y)
        for (int x = 0; x < panes.width(); ++x)
            outside += qAlpha(panes.pixel(x, y)) != 0 && !parts[0].contains(x, y) && !parts[1].contains(x, y);
    EXPECT_EQ(outside, 0);
    for (const auto mode : {QPainter::CompositionMode_SourceOver, QPainter::CompositionMode_Source}) {
        QImage once = canvas(), inParts = canvas();
        if (mode == QPainter::CompositionMode_Source) {
            once.fill(Qt::transparent);
            inParts.fill(Qt::transparent);
        }
        for (QImage* image : {&once, &inParts}) {
            QPainter painter(image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setCompositionMode(mode);
            painter.setOpacity(0.7);
            if (image == &once)
                painter.drawImage(QPointF(12.5, 20), panes);
            else
                drawImagePartsInBands(painter, QPointF(12.5, 20), panes, parts);
        }
        EXPECT_EQ(inParts, once) << int(mode);
    }
}

} // namespace
} // namespace corvelle
