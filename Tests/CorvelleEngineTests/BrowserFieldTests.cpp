#include "BrowserApp.h"
#include "FieldTestSupport.h"
#include "Support/DesktopApp.h"
#include "Support/SuiteEnd.h"
#include "Support/XTestKeyboard.h"

#include <QFile>
#include <QUrl>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace corvelle::testing {
namespace {

using namespace std::chrono_literals;

auto* const desktopApp = registerDesktopApp(/*accessibility=*/true);

using Browser = BrowserApp::Kind;

// Emoji (one with a flag's two characters), accented letters and a combining mark before the word
// the user selects; the word ends the text.
const QString initial =
    QStringLiteral("Hi \U0001F600 there, caf\u00E9 at 5? e\u0301 \U0001F1EB\U0001F1F7 thanks for teh help");
const QString selectedWord = QStringLiteral("help");
const QString rewrite = QStringLiteral("assistance \U0001F64F\U0001F3FD na\u00EFve e\u0301");

// A local page with both kinds of field, each holding the text. The page puts the focus into
// the field its address names, with the caret at the end, and keeps its window's title the
// field's text (percent-encoded), which tells the test what the page itself holds.
QString writePage(const std::filesystem::path& folder) {
    const QString escaped = initial.toHtmlEscaped();
    const QString page =
        QStringLiteral(R"(<!doctype html><html><head><meta charset="utf-8"><title>Fields</title></head><body>
<textarea id="textarea" rows="4" cols="60">%1</textarea>
<div id="contenteditable" contenteditable="true" style="width:30em;border:1px solid">%1</div>
<script>
const field = document.getElementById(new URLSearchParams(location.search).get('field'));
const text = () => field.id === 'textarea' ? field.value : field.innerText;
const mirror = () => { document.title = 'Field:' + encodeURIComponent(text()); };
field.addEventListener('input', mirror);
field.focus();
if (field.id === 'textarea') {
  field.setSelectionRange(field.value.length, field.value.length);
} else {
  const end = document.createRange();
  end.selectNodeContents(field);
  end.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(end);
}
mirror();
</script></body></html>)")
            .arg(escaped);
    const auto path = folder / "fields.html";
    QFile file(QString::fromStdString(path.string()));
    if (file.open(QIODevice::WriteOnly))
        file.write(page.toUtf8());
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
}

// One browser at a time, started once for the tests that use it (the suite runs in one process),
// showing the address.
BrowserApp* browser(Browser kind, const QString& url, XTestKeyboard& keyboard, FocusedTextReader& reader) {
    static std::unique_ptr<BrowserApp> running;
    static bool stopsWithTheSuite = [] {
        atSuiteEnd([] { running.reset(); });
        return true;
    }();
    (void)stopsWithTheSuite;
    if (running && running->kind() == kind) {
        // The address bar shows the page's address once it has the keyboard.
        running->open(keyboard, url, [&] {
            const FocusRead read = reader.read();
            return read.focusedField() && read.focusedField()->value.contains(QLatin1String("fields.html"));
        });
        return running.get();
    }
    running.reset();
    running = std::make_unique<BrowserApp>(desktopApp->desktop(), kind, url);
    return running.get();
}

// Clicks at a point of screen space (origin at the bottom left) on the display, as a user would.
void clickAt(const std::string& displayName, const QPointF& point) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return;
    const int height = DisplayHeight(display, DefaultScreen(display));
    XTestFakeMotionEvent(display, -1, int(point.x()), height - int(point.y()), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

struct BrowserCase {
    Browser browser;
    const char* field;
};

void PrintTo(const BrowserCase& c, std::ostream* out) {
    *out << BrowserApp::name(c.browser) << "/" << c.field;
}

class BrowserFieldTest : public ::testing::TestWithParam<BrowserCase> {
protected:
    void SetUp() override {
        if (const auto why = desktopApp->skipReason(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(desktopApp->failure(), "");
        if (const auto why = BrowserApp::missing(GetParam().browser); !why.empty())
            GTEST_SKIP() << why;
        static const Platform system = Platform::system();
        platform = system;
        // The user's switch for assistive technologies; Firefox reads it when it starts.
        platform.trust->request();
        ASSERT_TRUE(waitUntil([&] { return platform.trust->isTrusted(); }));
        keyboard.emplace(desktopApp->desktop().display());
        ASSERT_TRUE(keyboard->isOpen());
        static int visits = 0;
        const QString url =
            writePage(desktopApp->desktop().root()) +
            QStringLiteral("?field=%1&visit=%2").arg(QLatin1String(GetParam().field)).arg(++visits);
        reader.emplace(platform.accessibility, platform.monotonic);
        app = browser(GetParam().browser, url, *keyboard, *reader);
        ASSERT_EQ(app->failure(), "");
    }

    // The field's text as the page has it; nothing while another page is shown.
    std::optional<QString> pageText() const {
        const auto title = app->pageTitle();
        if (!title || !title->startsWith(QLatin1String("Field:")))
            return std::nullopt;
        return QUrl::fromPercentEncoding(title->mid(6).toUtf8());
    }

    Platform platform;
    std::optional<XTestKeyboard> keyboard;
    std::optional<FocusedTextReader> reader;
    BrowserApp* app = nullptr;
};

TEST_P(BrowserFieldTest, ReadsTheFieldExactlyAndRewritesItExactly) {
    ASSERT_TRUE(waitUntil([&] { return pageText() == initial; }, 30s))
        << pageText().value_or("-").toStdString();

    // Read with the caret at the end of the text: the first read that has the field has its caret
    // rectangle too.
    auto field = readUntil(*reader, app->pid(), [&](const FocusedField& f) {
        return f.value == initial && f.caret == initial.size() && f.context.elementFrame;
    });
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, initial) << field->value.toStdString();
    EXPECT_EQ(field->caret, initial.size());
    ASSERT_TRUE(field->context.elementFrame);
    // At the end of the text the browsers measure no character: the last one's edge stands in.
    ASSERT_TRUE(field->context.caretRect);
    EXPECT_TRUE(field->context.elementFrame->contains(field->context.caretRect->center()));

    // The user clicks at the end of the text (the browser's keyboard focus may still be in its
    // address bar) and selects the last word with the keyboard, after the emoji.
    clickAt(desktopApp->desktop().display(), field->context.caretRect->center() - QPointF(1, 0));
    field = readUntil(*reader, app->pid(), [&](const FocusedField& f) { return f.caret == initial.size(); });
    keyboard->chord("Left", {"Control_L", "Shift_L"});
    const TextRange word{initial.size() - selectedWord.size(), selectedWord.size()};
    field =
        readUntil(*reader, app->pid(), [&](const FocusedField& f) { return f.context.textRange == word; });
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, initial) << field->value.toStdString();
    EXPECT_EQ(field->context.textRange, word);
    EXPECT_EQ(field->context.text, selectedWord);

    // Accepting writes the rewrite in place of exactly that word. A browser kept busy by a loaded
    // machine may let a call run past the time-out: the write is given up with the field left as
    // it was, and accepting again writes it.
    const ApplyTarget target{field->element, app->pid(), word, selectedWord, rewrite};
    ApplyOutcome outcome = applyThrough(platform, target);
    for (int retry = 0; retry < 2 && outcome != ApplyOutcome::written; ++retry) {
        ASSERT_EQ(pageText(), initial) << "a write given up changed the field";
        outcome = applyThrough(platform, target);
    }
    EXPECT_EQ(outcome, ApplyOutcome::written);
    const QString expected = initial.left(word.location) + rewrite;
    EXPECT_TRUE(waitUntil([&] { return pageText() == expected; }, 5s))
        << pageText().value_or("-").toStdString();
    field = readUntil(
        *reader, app->pid(), [&](const FocusedField& f) { return f.value == expected; }, 5s);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, expected);
    EXPECT_EQ(field->caret, expected.size());
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserFieldTest,
                         ::testing::Values(BrowserCase{Browser::firefox, "textarea"},
                                           BrowserCase{Browser::firefox, "contenteditable"},
                                           BrowserCase{Browser::chromium, "textarea"},
                                           BrowserCase{Browser::chromium, "contenteditable"}),
                         [](const auto& info) {
                             return BrowserApp::name(info.param.browser) + info.param.field;
                         });

} // namespace
} // namespace corvelle::testing
