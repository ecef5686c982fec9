/*
 * Interposes on xcb_send_request to photograph an area of the X screen after each drawing or
 * window request sent from the main thread, and scores the picture against a reference. The
 * wrapper at the end forwards a request first, then calls look(), which grabs the area, counts bad
 * points and keeps the worst counts in the shared State. Nothing is looked at until start() has
 * stored a reference; beginRun() then resets the counts while the reference and area stay, and
 * run() reads them out.
 */
#include "ScreenFrames.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <string_view>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace corvelle::testing {

namespace {

struct State {
    bool watching = false;
    QRect area;
    int inkRows = 0;
    QString folder;
    QImage reference;
    QString name;
    ScreenFrames::Run run;
};

// Built on first use, so the wrapper can ask for it however early the first request comes.
State& state() {
    static State s;
    return s;
}

// Set while grab() runs: its own GetImage request also goes through xcb_send_request, and without
// this flag could lead back into look().
thread_local bool looking = false;

xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Returns a null image when the server refuses the request, for example for an area reaching off
// the screen, or when the data is not 4 bytes a point. Coordinates must fit 16 bits.
QImage grab(xcb_connection_t* c, const QRect& area) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    looking = true;
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
    looking = false;
    if (!reply)
        return {};
    // The QImage only wraps the reply's buffer, so it is deep-copied before that buffer is freed.
    QImage image;
    // A 24-bit screen gives 32 bits a point, blue first.
    if (xcb_get_image_data_length(reply) == area.width() * area.height() * 4)
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    std::free(reply);
    return image;
}

// The strongest channel, not the grey value, so a dark colour is not taken for black: (0, 0, 100)
// has a grey of 15 but a brightest of 100.
int brightest(QRgb p) {
    return std::max({qRed(p), qGreen(p), qBlue(p)});
}

// Black: an unpainted point of a window with alpha that nothing blends; the darkest text the
// overlay draws is lighter.
bool isBlack(QRgb p) {
    return brightest(p) < 24;
}

// Text ink on the editor's white.
bool isInk(QRgb p) {
    return qGray(p) < 160;
}

void look(xcb_connection_t* c) {
    State& s = state();
    const QImage now = grab(c, s.area);
    // A failed grab has size 0 by 0 and ends here, without counting as a picture.
    if (now.size() != s.reference.size())
        return;
    int black = 0, covered = 0;
    for (int y = 0; y < now.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(now.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(s.reference.constScanLine(y));
        // Rows are compared in root coordinates: with the area at y 400 and inkRows 520, picture
        // rows 0 to 119 count.
        const bool inkRow = s.area.y() + y < s.inkRows;
        for (int x = 0; x < now.width(); ++x) {
            // Points already black in the reference are left out, so only newly black ones count.
            black += isBlack(p[x]) && !isBlack(q[x]);
            // Ink counts as covered when one channel moves by more than 48: from 40 to 88 does not
            // count, to 89 does.
            covered += inkRow && isInk(q[x]) &&
                       std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                 std::abs(qBlue(p[x]) - qBlue(q[x]))}) > 48;
        }
    }
    ScreenFrames::Run& run = s.run;
    // Strictly greater, so ties keep the earliest picture, and a run without black points keeps -1
    // and writes no file. The index is zero-based because pictures is incremented last.
    if (black > run.mostBlack) {
        run.mostBlack = black;
        run.mostBlackAt = run.pictures;
        now.save(s.folder + QStringLiteral("/%1-black.png").arg(s.name));
    }
    if (covered > run.mostCovered) {
        run.mostCovered = covered;
        run.mostCoveredAt = run.pictures;
        now.save(s.folder + QStringLiteral("/%1-covered.png").arg(s.name));
    }
    ++run.pictures;
}

// Requests that can change what the screen shows.
bool changesScreen(const xcb_protocol_request_t* request) {
    // Without an extension the opcode is a core one; with one it is that extension's minor opcode,
    // so the same number means something else.
    if (!request->ext) {
        switch (request->opcode) {
        case XCB_CHANGE_WINDOW_ATTRIBUTES:
        case XCB_MAP_WINDOW:
        case XCB_MAP_SUBWINDOWS:
        case XCB_UNMAP_WINDOW:
        case XCB_CONFIGURE_WINDOW:
        case XCB_CIRCULATE_WINDOW:
        case XCB_CLEAR_AREA:
        case XCB_COPY_AREA:
        case XCB_COPY_PLANE:
        case XCB_POLY_FILL_RECTANGLE:
        case XCB_PUT_IMAGE:
            return true;
        default:
            return false;
        }
    }
    const std::string_view extension = request->ext->name;
    // Every SHAPE request reshapes a window; MIT-SHM's PutImage (3) and XFIXES's SetWindowShapeRegion
    // (21) draw or reshape.
    return extension == "SHAPE" || (extension == "MIT-SHM" && request->opcode == 3) ||
           (extension == "XFIXES" && request->opcode == 21);
}

} // namespace

void ScreenFrames::start(const QRect& area, int inkRows, const QString& folder) {
    State& s = state();
    xcb_connection_t* c = connection();
    if (!c)
        return;
    s.area = area;
    s.inkRows = inkRows;
    s.folder = folder;
    s.reference = grab(c, area);
    s.reference.save(folder + QStringLiteral("/reference.png"));
    // Without a reference there is nothing to compare with, so watching stays off.
    s.watching = !s.reference.isNull();
    // Comes after the grab, as it counts the ink in the reference.
    beginRun(QStringLiteral("start"));
}

void ScreenFrames::beginRun(const QString& name) {
    State& s = state();
    s.name = name;
    // Clears the ink total too, which is why it is counted again below.
    s.run = {};
    const QRect area = s.area;
    for (int y = 0; y < s.reference.height(); ++y)
        for (int x = 0; x < s.reference.width(); ++x)
            s.run.ink += area.y() + y < s.inkRows && isInk(s.reference.pixel(x, y));
}

ScreenFrames::Run ScreenFrames::run() {
    return state().run;
}

} // namespace corvelle::testing

// Every request of Qt's X connection passes here (the generated request functions of libxcb and of
// its extension libraries call it through their procedure linkage tables, and this program
// exports it): after one that can change the screen, the screen is looked at.
extern "C" unsigned int xcb_send_request(xcb_connection_t* c, int flags, struct iovec* vector,
                                         const xcb_protocol_request_t* request) {
    using Send = unsigned int (*)(xcb_connection_t*, int, struct iovec*, const xcb_protocol_request_t*);
    // RTLD_NEXT finds the next definition after this one, libxcb's own; a plain call by name would
    // recurse.
    static const auto send = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "xcb_send_request"));
    // Sent before looking, so that the GetImage queued behind it sees its effect.
    const unsigned int sequence = send(c, flags, vector, request);
    using namespace corvelle::testing;
    if (!looking && state().watching && changesScreen(request) && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        look(c);
    return sequence;
}
