#include "app/ToolbarIcons.h"

#include "resources/CommandIds.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QLatin1StringView>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace ombrexa {

// The pictures are drawn as SVG files (resources/icons/) and compiled into the
// program as PNG files rendered from them at build time, at the sizes shown
// (see app/CMakeLists.txt). Where the desktop's icon theme has a standard icon
// for the same action, that one is shown instead, so that the toolbar looks
// like the other programs' on that desktop; the pane and wrap commands have no
// standard name and always keep their own picture. Without a theme (or on a
// theme lacking a name) each command shows its own picture.

namespace {

struct ToolbarPicture {
    int id;
    const char* file;      // under resources/icons/toolbar/, without ".svg"
    const char* themeName; // the freedesktop.org standard name, or nullptr
};

constexpr ToolbarPicture pictures[] = {
    {IdNew, "new", "document-new"},
    {IdOpen, "open", "document-open"},
    {IdSave, "save", "document-save"},
    {IdPrint, "print", "document-print"},
    {IdCut, "cut", "edit-cut"},
    {IdCopy, "copy", "edit-copy"},
    {IdPaste, "paste", "edit-paste"},
    {IdBarOrientation, "bar-orientation", nullptr},
    {IdBothPanes, "both-panes", nullptr},
    {IdInputOnly, "input-only", nullptr},
    {IdOutputOnly, "output-only", nullptr},
    {IdWrapInput, "wrap-input", nullptr},
    {IdWrapOutput, "wrap-output", nullptr},
    {IdSend, "send", "media-playback-start"},
    {IdIndent, "indent", "format-indent-more"},
    {IdInterrupt, "interrupt", "media-playback-pause"},
    {IdStop, "stop", "media-playback-stop"},
    {IdClearOutput, "clear-output", "edit-clear"},
    {IdAbout, "about", "help-about"},
};

// As rendered by app/CMakeLists.txt.
const std::vector<int> pictureSizes{16, 24, 32, 48};
const std::vector<int> windowIconSizes{16, 32, 48, 64, 128};

// A picture rendered at a few sizes, each file read the first time a size
// near its own is shown. Qt's own icons from files read every file at once
// and have every image format plugin look at them first, which loads the SVG
// renderer all the same.
class RenderedIconEngine : public QIconEngine {
  public:
    RenderedIconEngine(QString name, std::vector<int> sizes)
        : name(std::move(name)), sizes(std::move(sizes)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const std::tuple<int, int, int> key{size.width(), size.height(), int(mode)};
        if (const auto found = shown.find(key); found != shown.end()) return found->second;
        QPixmap picture = rendered(sizeFor(size));
        if (picture.isNull()) return picture;
        // Drawn to fill the size asked for, as the drawing itself would be:
        // down from the next larger rendering, up from the largest.
        const QSize fitted = picture.size().scaled(size, Qt::KeepAspectRatio);
        if (picture.size() != fitted)
            picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            const QStyleOption option;
            picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
        }
        shown.emplace(key, picture);
        return picture;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QPixmap picture = pixmap(rect.size(), mode, state);
        QRect target(QPoint(), picture.size());
        target.moveCenter(rect.center());
        painter->drawPixmap(target, picture);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pixmap(size, mode, state).size();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> all;
        for (const int size : sizes)
            all.append(QSize(size, size));
        return all;
    }

    QString key() const override { return QStringLiteral("ombrexa-rendered"); }
    QIconEngine* clone() const override { return new RenderedIconEngine(name, sizes); }

  private:
    // The smallest rendered size that is at least the one asked for, else the largest.
    int sizeFor(const QSize& size) const {
        const int wanted = std::max(size.width(), size.height());
        for (const int candidate : sizes)
            if (candidate >= wanted) return candidate;
        return sizes.back();
    }

    QPixmap rendered(int size) {
        auto& picture = files[size];
        if (picture.isNull()) {
            // The format named, no plugin is asked to recognise the file.
            QImageReader reader(
                QStringLiteral(":/icons/%1x%1/").arg(size) + name + QStringLiteral(".png"), "png");
            picture = QPixmap::fromImage(reader.read());
        }
        return picture;
    }

    QString name;
    std::vector<int> sizes; // ascending
    std::map<int, QPixmap> files;
    std::map<std::tuple<int, int, int>, QPixmap> shown; // by size asked for and mode
};

QIcon rendered(const QString& name, std::vector<int> sizes) {
    return QIcon(new RenderedIconEngine(name, std::move(sizes)));
}

// Whether the desktop names an icon theme of its own. Without one Qt looks in
// "hicolor", the theme every desktop falls back to, which holds programs' own
// icons and no standard action ones: reading its index (tens of kilobytes
// here) would cost start-up a twentieth for no picture.
bool desktopHasIconTheme() {
    const QString name = QIcon::themeName();
    return !name.isEmpty() && name != QLatin1StringView("hicolor");
}

QIcon themed(const char* themeName, const QIcon& own) {
    return themeName && desktopHasIconTheme() ? QIcon::fromTheme(QLatin1StringView(themeName), own)
                                              : own;
}

} // namespace

QIcon toolbarIcon(int commandId) {
    for (const ToolbarPicture& picture : pictures)
        if (picture.id == commandId)
            return themed(picture.themeName,
                          rendered(QStringLiteral("actions/") + QLatin1StringView(picture.file),
                                   pictureSizes));
    return {};
}

QIcon applicationIcon() {
    // The theme's "ombrexa", when installed, is this same picture.
    return rendered(QStringLiteral("apps/ombrexa"), windowIconSizes);
}

QIcon documentIcon() {
    return themed("text-x-generic", rendered(QStringLiteral("mimetypes/document"), pictureSizes));
}

} // namespace ombrexa
