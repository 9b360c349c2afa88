// Renders an SVG icon as PNG files, one per size, laid out as the fixed-size
// folders of an icon theme:
//     ombrexa-render-icon ICON.svg OUTPUT-FOLDER CONTEXT/NAME SIZE...
// writes OUTPUT-FOLDER/SIZExSIZE/CONTEXT/NAME.png for each size. A picture
// that is not square keeps its proportions: its longer side takes the size.
// Pictures may hold text, so the offscreen platform's fonts must be at hand
// (QT_QPA_PLATFORM=offscreen).

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fputs("Usage : ombrexa-render-icon ICONE.svg DOSSIER CONTEXTE/NOM TAILLE...\n",
                   stderr);
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s : SVG illisible\n", qPrintable(args[1]));
        return 1;
    }
    for (qsizetype i = 4; i < args.size(); ++i) {
        bool number = false;
        const int size = args[i].toInt(&number);
        if (!number || size <= 0) {
            std::fprintf(stderr, "%s : taille invalide\n", qPrintable(args[i]));
            return 2;
        }
        const QSize drawn = renderer.defaultSize().scaled(size, size, Qt::KeepAspectRatio);
        QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        const QString file = QStringLiteral("%1/%2x%2/%3.png").arg(args[2]).arg(size).arg(args[3]);
        const QString folder = QFileInfo(file).path();
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "%s : écriture impossible\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
