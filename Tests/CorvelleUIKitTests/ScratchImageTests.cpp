#include "CorvelleUIKit/ScratchImage.h"

#include <QColor>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

TEST(ScratchImage, NestedPicturesKeepTheirOwnPixelsAndFramesReuseTheMemory) {
    const uchar* outerMemory = nullptr;
    {
        ScratchImage outer(QSize(40, 30));
        outer.image().fill(QColor(200, 0, 0));
        outerMemory = outer.image().constBits();
        {
            // Content drawn into a scratch picture may make one of its own.
            ScratchImage inner(QSize(60, 50));
            inner.image().fill(QColor(0, 0, 200));
            EXPECT_NE(inner.image().constBits(), outerMemory);
            EXPECT_EQ(inner.image().size(), QSize(60, 50));
        }
        EXPECT_EQ(outer.image().pixelColor(39, 29), QColor(200, 0, 0));
        EXPECT_EQ(outer.image().pixelColor(0, 0), QColor(200, 0, 0));
    }
    // The next frame's picture, no larger, lands in the same memory; a larger one grows it.
    {
        ScratchImage again(QSize(30, 20));
        EXPECT_EQ(again.image().constBits(), outerMemory);
        EXPECT_EQ(again.image().size(), QSize(30, 20));
        EXPECT_EQ(again.image().format(), QImage::Format_ARGB32_Premultiplied);
    }
    {
        ScratchImage larger(QSize(80, 20));
        EXPECT_EQ(larger.image().size(), QSize(80, 20));
        larger.image().fill(Qt::transparent);
        EXPECT_EQ(larger.image().pixelColor(79, 19).alpha(), 0);
    }
}

} // namespace
} // namespace corvelle
