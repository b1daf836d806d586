/*
 * Connects the drawing layer's plain bitmaps, strings and font descriptions to Qt. EnsureQt
 * provides the application object, and Resolve calls it before it measures a font. A bitmap's
 * image starts null and grows as ImageOf is asked for larger areas, while WholeImage pads to full
 * size without changing the bitmap. Resolve turns a font description into a Qt font with pixel
 * metrics: FamiliesFor picks the families, MakeFont builds the font, and the result stays in a
 * shared cache behind a lock.
 */
#include "platform/gdi/qt_bridge.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QThread>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/gdi/dc.h"
#include "platform/sys/program_dir.h"
#include "platform/text/japanese_text.h"

namespace kelvora::ui {
namespace {

QApplication* gApp = nullptr;  // built on first use, kept for the whole run
// The handler that was in place before EnsureQt installed the filter; the filter forwards to it.
QtMessageHandler gQtHandler = nullptr;

// Passes Qt's messages on, except the offscreen platform's note that it cannot
// pass size hints to a window manager it does not have.
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    if (gQtHandler != nullptr) gQtHandler(type, context, message);
}

// A variable set to an empty string counts as not set.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

}  // namespace

void EnsureQt() {
    if (gApp != nullptr || QCoreApplication::instance() != nullptr) {
        // An application created elsewhere is adopted, since Qt allows only one per process.
        if (gApp == nullptr) gApp = qobject_cast<QApplication*>(QCoreApplication::instance());
        return;
    }
    // The platform is chosen inside the QApplication constructor, so the variable has to be in
    // place before it. An explicit QT_QPA_PLATFORM is left alone.
    if (!EnvSet("QT_QPA_PLATFORM") && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    // Static because argv points into this string's buffer, which must live as long as the
    // application.
    static std::string programName =
        sys::ProgramFileName().empty() ? "kelvora" : sys::ProgramFileName();
    static char* argv[] = {programName.data(), nullptr};
    // Installed before the constructor so that messages from Qt's own startup pass through the
    // filter too.
    gQtHandler = qInstallMessageHandler(FilterQtMessages);
    gApp = new QApplication(argc, argv);
    // Qt sets the C library locale from the environment; numbers in the program's
    // files are written and read in the C locale whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // Closing the last window must not end the event loop by itself.
    QApplication::setQuitOnLastWindowClosed(false);
}

bool QtStarted() {
    return gApp != nullptr;
}

// Before Qt has started, the answer is predicted from the same environment variables that EnsureQt
// looks at.
bool HasInteractiveDisplay() {
    QString platform;
    if (QtStarted()) {
        platform = QGuiApplication::platformName();
    } else {
        const char* env = std::getenv("QT_QPA_PLATFORM");
        if (env != nullptr && *env != '\0') {
            // The value may carry options after a colon, as in "offscreen:option"; only the part
            // before it names the platform.
            platform = QString::fromLatin1(env).section(':', 0, 0);
        } else if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) {
            return false;
        }
    }
    // With just a display variable set, the name is still empty here, which counts as interactive.
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace kelvora::ui

namespace kelvora::gdi {

namespace {

// Rounds a covered extent up to the growth step, within the bitmap's side.
int GrownSide(int needed, int current, int side) {
    // With a step of 256, a need of 300 gives (300 + 255) / 256 * 256 = 512, or the bitmap's side
    // if that is smaller. Never returns less than the current extent, so an image does not shrink.
    constexpr int kGrowStep = 256;
    if (needed <= current) return current;
    return std::min(side, (needed + kGrowStep - 1) / kGrowStep * kGrowStep);
}

}  // namespace

// Growing replaces the pixel buffer, so scan line pointers taken before a call may dangle after
// it.
QImage& ImageOf(Bitmap& bitmap, const Rect& area) {
    Bitmap::Impl* impl = bitmap.impl();
    const Rect r = Intersect(area, Rect{0, 0, impl->width, impl->height});
    const int oldW = impl->image.isNull() ? 0 : impl->image.width();
    const int oldH = impl->image.isNull() ? 0 : impl->image.height();
    if (r.IsEmpty() && !impl->image.isNull()) return impl->image;
    // The minimum of 1 gives an empty area on a null image a real allocation, so the caller does
    // not get a null image.
    const int w = GrownSide(std::max(r.right, 1), oldW, impl->width);
    const int h = GrownSide(std::max(r.bottom, 1), oldH, impl->height);
    if (w == oldW && h == oldH) return impl->image;
    QImage grown(w, h, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels; the fill makes the part outside the old image
    // opaque black.
    grown.fill(0xFF000000u);
    grown.setDotsPerMeterX(kDotsPerMeter);
    grown.setDotsPerMeterY(kDotsPerMeter);
    // Copied row by row because the two images have different line lengths in memory.
    for (int y = 0; y < oldH; ++y) {
        std::copy_n(reinterpret_cast<const Pixel*>(impl->image.constScanLine(y)), oldW,
                    reinterpret_cast<Pixel*>(grown.scanLine(y)));
    }
    impl->image = std::move(grown);
    return impl->image;
}

QImage& ImageOf(Bitmap& bitmap) {
    Bitmap::Impl* impl = bitmap.impl();
    return ImageOf(bitmap, Rect{0, 0, impl->width, impl->height});
}

QImage WholeImage(const Bitmap& bitmap) {
    const Bitmap::Impl* impl = bitmap.impl();
    // A fully grown image is returned as it is: QImage shares its pixels until one of the copies
    // is written to.
    if (impl->image.width() == impl->width && impl->image.height() == impl->height)
        return impl->image;
    QImage whole(impl->width, impl->height, QImage::Format_RGB32);
    whole.fill(0xFF000000u);
    whole.setDotsPerMeterX(kDotsPerMeter);
    whole.setDotsPerMeterY(kDotsPerMeter);
    for (int y = 0; y < impl->image.height(); ++y) {
        std::copy_n(reinterpret_cast<const Pixel*>(impl->image.constScanLine(y)),
                    impl->image.width(), reinterpret_cast<Pixel*>(whole.scanLine(y)));
    }
    return whole;
}

QString FromCp932(std::string_view cp932) {
    bool ascii = true;
    for (char c : cp932) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Pure ASCII reads the same in both encodings, so the common case skips the conversion through
    // UTF-8.
    if (ascii) return QString::fromLatin1(cp932.data(), static_cast<qsizetype>(cp932.size()));
    std::string utf8 = text::Cp932ToUtf8(cp932);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToCp932(const QString& text) {
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return text.toLatin1().toStdString();
    return text::Utf8ToCp932(text.toUtf8().toStdString());
}

// Matching ignores case and surrounding blanks. Prefix tests let "Courier New" and "Times New
// Roman" through, while the Japanese names in the table must match whole.
QStringList FamiliesFor(const std::string& faceUtf8) {
    static const QString kJapanese = QStringLiteral("Noto Sans CJK JP");
    QString face = QString::fromUtf8(faceUtf8.c_str()).trimmed();
    QString lower = face.toLower();
    QString mapped;
    if (lower.startsWith(QLatin1String("courier"))) {
        mapped = QStringLiteral("Liberation Mono");
    } else if (lower == QLatin1String("arial") || lower == QLatin1String("helvetica") ||
               lower.startsWith(QLatin1String("arial "))) {
        mapped = QStringLiteral("Liberation Sans");
    } else if (lower.startsWith(QLatin1String("times"))) {
        mapped = QStringLiteral("Liberation Serif");
    } else {
        // Japanese Windows faces: MS Gothic, MS Mincho, MS UI Gothic, Meiryo, Yu Gothic
        // and their Japanese spellings.
        static const char* const kJapaneseFaces[] = {"ms gothic", "ms pgothic", "ms ui gothic",
                                                     "ms mincho", "ms pmincho", "meiryo",
                                                     "yu gothic", "yu mincho",  "osaka"};
        bool japanese = false;
        for (const char* j : kJapaneseFaces) {
            if (lower == QLatin1String(j)) japanese = true;
        }
        for (QChar c : face) {
            // Kana, kanji and full-width letters all lie at or above U+3000, so one such character
            // marks the face as Japanese.
            if (c.unicode() >= 0x3000) japanese = true;  // ＭＳ ゴシック, メイリオ, ...
        }
        if (japanese) {
            mapped = kJapanese;
        } else {
            // "MS Shell Dlg", "System" and faces not installed: the default sans.
            mapped = QStringLiteral("Sans Serif");
        }
    }
    QStringList families{mapped};
    // The second family supplies Japanese glyphs that the first one lacks.
    if (mapped != kJapanese) families << kJapanese;
    return families;
}

namespace {

using FontKey = std::tuple<int, int, int, bool, std::string>;

// Each font is held by pointer and no entry is removed, so the references Resolve returns stay
// valid.
struct FontCache {
    std::mutex lock;
    std::map<FontKey, std::unique_ptr<ResolvedFont>> fonts;
};

FontCache& Cache() {
    static FontCache* cache = new FontCache;  // never destroyed: fonts outlive every window
    return *cache;
}

// Size and weight are brought into the range Qt accepts: at least 1 pixel, and 100 to 900.
QFont MakeFont(const QStringList& families, int pixelSize, int weight, bool italic) {
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize < 1 ? 1 : pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight < 100 ? 100 : (weight > 900 ? 900 : weight)));
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

}  // namespace

const ResolvedFont& Resolve(const Font& font) {
    // Font metrics need a running Qt application.
    ui::EnsureQt();
    FontCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    // The key holds the values as given, so heights 0 and 16 get separate entries even though they
    // resolve alike.
    FontKey key{font.height, font.width, font.weight, font.italic, font.face};
    auto it = cache.fonts.find(key);
    if (it != cache.fonts.end()) return *it->second;

    QStringList families = FamiliesFor(text::Cp932ToUtf8(font.face));
    int weight = font.weight == 0 ? kWeightNormal : font.weight;
    int pixelSize;
    if (font.height < 0) {
        // A negative height is the em size itself: -12 gives 12 pixels.
        pixelSize = -font.height;
    } else {
        // A cell height: scale the em so that ascent + descent fills it.
        int cell = font.height == 0 ? 16 : font.height;
        // Measured at 100 pixels to get the ratio of cell to em. If ascent + descent come to 116
        // there, a cell of 16 gives 1600 / 116 = 13.8, rounded to 14.
        QFontMetricsF probe(MakeFont(families, 100, weight, font.italic));
        double cellPer100 = probe.ascent() + probe.descent();
        pixelSize =
            static_cast<int>(std::lround(cell * 100.0 / (cellPer100 > 0 ? cellPer100 : 100)));
    }
    QFont qfont = MakeFont(families, pixelSize, weight, font.italic);
    if (font.width > 0) {
        QFontMetricsF natural(qfont);
        double avg = natural.averageCharWidth();
        if (avg > 0) {
            // Stretch is a percentage of the natural width: a wanted width of 5 against an average
            // of 6 gives 83. It is measured after the pixel size is fixed, as the average depends
            // on it.
            int stretch = static_cast<int>(std::lround(100.0 * font.width / avg));
            qfont.setStretch(stretch < 1 ? 1 : (stretch > 4000 ? 4000 : stretch));
        }
    }
    auto resolved = std::make_unique<ResolvedFont>();
    QFontMetrics m(qfont);
    resolved->font = qfont;
    resolved->ascent = m.ascent();
    resolved->descent = m.descent();
    if (font.height >= 0) {
        // A cell height is kept exactly, as Windows keeps it: rounding the em size
        // may leave ascent + descent a pixel off.
        int cell = font.height == 0 ? 16 : font.height;
        // For a cell of 16 with a measured ascent of 13 and descent of 4, the ascent stays 13 and
        // the descent becomes 3.
        resolved->ascent = std::min(resolved->ascent, cell);
        resolved->descent = cell - resolved->ascent;
    }
    // A requested width is reported as asked, even if the stretched face measures slightly
    // differently.
    resolved->aveCharWidth = font.width > 0 ? font.width : m.averageCharWidth();
    resolved->externalLeading = m.leading() > 0 ? m.leading() : 0;
    // Taken before the move: the pointer changes owner, but the font it points to stays where it
    // is.
    const ResolvedFont& ref = *resolved;
    cache.fonts.emplace(key, std::move(resolved));
    return ref;
}

}  // namespace kelvora::gdi

namespace kelvora::gdi {

std::string FaceInUse(const Font& font) {
    // QFontInfo tells which family Qt really matched, which may differ from the one requested.
    return QFontInfo(Resolve(font).font).family().toStdString();
}

}  // namespace kelvora::gdi
