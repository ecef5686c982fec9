/*
 * Gives the overlay's view tests a scripted platform for the length of one test, and a way to put
 * rendered images into one folder as PNG files. Views read their time from the scripted clock, so
 * a test moves an animation by advancing that clock and not by waiting. ContactSheet only gathers
 * images until its save, which draws them into one sheet and hands it to saveRender, and so to
 * renderFolder.
 */
#pragma once

#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "Support/QtApp.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <chrono>
#include <filesystem>
#include <vector>

namespace corvelle::testing {

// The scripted platform installed for one test: manual time, one 1440 × 900 screen, light
// appearance. Installed on construction, removed on destruction.
class OverlayPlatform {
public:
    OverlayPlatform() {
        // The application exists before the platform is installed, so whatever a test builds
        // afterwards finds Qt running.
        ensureGuiApp();
        scripted_.install();
    }
    ~OverlayPlatform() { Platform::reset(); }
    OverlayPlatform(const OverlayPlatform&) = delete;
    OverlayPlatform& operator=(const OverlayPlatform&) = delete;

    ScriptedPlatform& scripted() { return scripted_; }
    ManualClock& clock() { return scripted_.clock(); }
    void advance(double seconds) {
        clock().advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds)));
    }

private:
    ScriptedPlatform scripted_;
};

// Where the renders of the overlay go, for people to look at: overlay-renders in the build folder.
inline std::filesystem::path renderFolder() {
    const char* build = std::getenv("CORVELLE_BUILD_DIR");
    // An unset and an empty variable both fall back to the working directory.
    std::filesystem::path folder = std::filesystem::path(build && *build ? build : ".") / "overlay-renders";
    std::filesystem::create_directories(folder);
    return folder;
}

inline void saveRender(const QImage& image, const std::string& name) {
    image.save(QString::fromStdString((renderFolder() / (name + ".png")).string()));
}

// Lays renders out in rows on a backdrop like a desktop's, for looking at many at once.
class ContactSheet {
public:
    explicit ContactSheet(bool dark) : dark_(dark) {}
    void add(const QImage& image, const QString& caption) { items_.push_back({image, caption}); }
    void save(const std::string& name, int columns = 4) const {
        // Cells are measured in points, with the first image's ratio standing for the whole sheet:
        // 904 pixels at ratio 2 take 452 points.
        const double scale = items_.empty() ? 1 : items_.front().image.devicePixelRatio();
        int cellW = 0, cellH = 0;
        for (const auto& item : items_) {
            cellW = std::max(cellW, int(item.image.width() / scale));
            cellH = std::max(cellH, int(item.image.height() / scale));
        }
        // The margins are 10 points on either side; of the 34 in height, 8 lie above the caption,
        // 20 hold it and 6 lie below the image.
        cellW += 20;
        cellH += 34;
        // Rounds up: five items in four columns give (5 + 3) / 4 = 2 rows.
        const int rows = (int(items_.size()) + columns - 1) / columns;
        QImage sheet(QSize(cellW * columns, cellH * rows) * scale, QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(scale);
        sheet.fill(dark_ ? QColor(0x1E, 0x20, 0x26) : QColor(0xE9, 0xEB, 0xEF));
        QPainter p(&sheet);
        for (size_t k = 0; k < items_.size(); ++k) {
            const int x = int(k % size_t(columns)) * cellW + 10, y = int(k / size_t(columns)) * cellH + 8;
            p.setPen(dark_ ? QColor(200, 200, 200) : QColor(60, 60, 60));
            p.drawText(QPointF(x, y + 12), items_[k].caption);
            p.drawImage(QPointF(x, y + 20), items_[k].image);
        }
        p.end();
        saveRender(sheet, name);
    }

private:
    struct Item {
        QImage image;
        QString caption;
    };
    bool dark_;
    std::vector<Item> items_;
};

} // namespace corvelle::testing
