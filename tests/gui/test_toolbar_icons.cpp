// The toolbar's and the windows' pictures: the program's own, or the icon
// theme's standard ones where the theme has them.

#include "FakeDialogs.h"

#include "app/CFrame.h"
#include "resources/CommandIds.h"
#include "resources/CommandTable.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ombrexa;

namespace {

const QRgb themeColour = qRgb(255, 0, 255);

// An icon theme of its own in a temporary folder, in force while it lives:
// one fixed size, each named icon a plain square of themeColour.
struct IconTheme {
    QTemporaryDir dir;
    QStringList oldSearchPaths = QIcon::themeSearchPaths();
    QString oldName = QIcon::themeName();

    explicit IconTheme(const QStringList& names,
                       const QString& themeName = QStringLiteral("essai")) {
        const QString folder = dir.path() + u'/' + themeName + QStringLiteral("/16x16/actions");
        QDir().mkpath(folder);
        QFile index(dir.path() + u'/' + themeName + QStringLiteral("/index.theme"));
        index.open(QIODevice::WriteOnly);
        index.write("[Icon Theme]\nName=Essai\nDirectories=16x16/actions\n\n"
                    "[16x16/actions]\nSize=16\nType=Fixed\n");
        index.close();
        QImage square(16, 16, QImage::Format_ARGB32);
        square.fill(themeColour);
        for (const QString& name : names)
            square.save(folder + u'/' + name + QStringLiteral(".png"));
        QIcon::setThemeSearchPaths({dir.path()});
        QIcon::setThemeName(themeName);
    }
    ~IconTheme() {
        QIcon::setThemeSearchPaths(oldSearchPaths);
        QIcon::setThemeName(oldName);
    }
};

QImage picture(const QIcon& icon) {
    return icon.pixmap(QSize(20, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

bool showsThemeColour(const QImage& image) {
    return !image.isNull() && image.pixel(image.width() / 2, image.height() / 2) == themeColour;
}

struct ToolbarIcons : ::testing::Test {
    QTemporaryDir settings;
    FakeDialogs dialogs;
};

} // namespace

// Without a theme every button shows the program's own picture: drawn (not an
// empty or missing file) and told apart from every other button's.
TEST_F(ToolbarIcons, WithoutAThemeEachButtonHasAPictureOfItsOwn) {
    IconTheme emptyTheme({});
    CFrame frame(dialogs, settings.path() + u'/', ToplevelKind::OCaml);

    std::vector<std::pair<int, QImage>> seen;
    for (int id : toolbarEntries()) {
        if (id == 0) continue;
        const QImage image = picture(frame.action(id)->icon());
        EXPECT_GT(opaquePixels(image), 10) << "command " << id;
        for (const auto& [other, otherImage] : seen)
            EXPECT_NE(image, otherImage) << "commands " << other << " and " << id;
        seen.emplace_back(id, image);
    }
    EXPECT_GT(opaquePixels(picture(frame.windowIcon())), 100);
}

// A theme that has a standard icon for a command replaces that command's
// picture, and only that one: the pane commands have no standard name.
TEST_F(ToolbarIcons, ThemeIconsReplaceThePicturesOfTheCommandsTheyName) {
    IconTheme theme({QStringLiteral("document-new"), QStringLiteral("edit-paste"),
                     QStringLiteral("media-playback-start"), QStringLiteral("help-about")});
    CFrame frame(dialogs, settings.path() + u'/', ToplevelKind::OCaml);

    struct Case {
        int id;
        bool fromTheme;
    };
    const Case cases[] = {
        {IdNew, true},        {IdPaste, true},      {IdSend, true},
        {IdAbout, true},      {IdOpen, false},      {IdStop, false},
        {IdBothPanes, false}, {IdInputOnly, false}, {IdWrapOutput, false},
    };
    for (const Case& c : cases) {
        const QImage image = picture(frame.action(c.id)->icon());
        EXPECT_EQ(showsThemeColour(image), c.fromTheme) << "command " << c.id;
        EXPECT_GT(opaquePixels(image), 10) << "command " << c.id;
    }
}

// "hicolor" is the theme every desktop falls back to, holding programs' own
// icons: named alone, it is not a theme of the desktop's, and the program's
// pictures stand even for a command it happens to have an icon for.
TEST_F(ToolbarIcons, TheFallbackThemeAloneLeavesTheProgramsPictures) {
    IconTheme fallback({QStringLiteral("document-new")}, QStringLiteral("hicolor"));
    CFrame frame(dialogs, settings.path() + u'/', ToplevelKind::OCaml);
    const QImage image = picture(frame.action(IdNew)->icon());
    EXPECT_FALSE(showsThemeColour(image));
    EXPECT_GT(opaquePixels(image), 10);
}

// The pictures are rendered at a few sizes: every size asked for is filled, in
// proportion (the toolbar's pictures are 20 by 16), a size in between from the
// next larger one and a larger one from the largest, and a disabled button's
// picture is told apart.
TEST_F(ToolbarIcons, RenderedPicturesServeEverySizeInProportionAndTheDisabledLook) {
    IconTheme emptyTheme({});
    CFrame frame(dialogs, settings.path() + u'/', ToplevelKind::OCaml);
    const QIcon open = frame.action(IdOpen)->icon();
    for (const int size : {12, 16, 20, 24, 32, 48, 64}) {
        SCOPED_TRACE(size);
        const QPixmap shown = open.pixmap(QSize(size, size));
        EXPECT_EQ(shown.width(), size);
        EXPECT_NEAR(shown.height(), size * 16 / 20, 1);
        EXPECT_GT(opaquePixels(shown.toImage().convertToFormat(QImage::Format_ARGB32)), 4);
    }
    const QImage normal = open.pixmap(QSize(24, 24)).toImage();
    const QImage disabled = open.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
    EXPECT_EQ(disabled.size(), normal.size());
    EXPECT_NE(disabled, normal);

    const QIcon window = frame.windowIcon();
    for (const int size : {16, 32, 48, 64, 128}) {
        EXPECT_TRUE(window.availableSizes().contains(QSize(size, size))) << size;
        EXPECT_EQ(window.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
    }
}
