#include "app/ToolbarIcons.h"

#include "resources/CommandIds.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int W = 20;
constexpr int H = 16;
const QColor ink(43, 74, 122);
const QColor accent(200, 60, 40);

void page(QPainter& p) {
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({{5, 1}, {12, 1}, {15, 4}, {15, 14}, {5, 14}}));
}

void twoPanes(QPainter& p, bool vertical, int show) // show: 0 both, 1 input, 2 output
{
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 15, 11);
    p.setBrush(ink);
    if (show == 1) p.drawRect(3, 3, 13, 9);
    if (show == 2) p.drawRect(3, 3, 13, 9);
    if (show == 0) {
        if (vertical)
            p.drawLine(10, 2, 10, 13);
        else
            p.drawLine(2, 8, 17, 8);
    }
    if (show == 2) {
        p.setPen(Qt::white);
        p.drawLine(5, 6, 14, 6);
        p.drawLine(5, 9, 12, 9);
    }
}

void lettered(QPainter& p, const QString& text, const QColor& colour) {
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRect(0, 0, W, H), Qt::AlignCenter, text);
}

void draw(QPainter& p, int id) {
    switch (id) {
    case IdNew:
        page(p);
        break;
    case IdOpen:
        p.setPen(ink);
        p.setBrush(QColor(245, 197, 66));
        p.drawPolygon(QPolygon({{2, 4}, {7, 4}, {9, 6}, {17, 6}, {17, 14}, {2, 14}}));
        break;
    case IdSave:
        p.setPen(ink);
        p.setBrush(ink);
        p.drawRect(3, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(6, 2, 7, 5);
        p.drawRect(6, 10, 7, 4);
        break;
    case IdPrint:
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawRect(6, 1, 8, 5);
        p.setBrush(QColor(180, 180, 180));
        p.drawRect(3, 6, 14, 6);
        p.setBrush(Qt::white);
        p.drawRect(6, 10, 8, 5);
        break;
    case IdCut:
        p.setPen(QPen(ink, 1.5));
        p.drawLine(7, 2, 12, 11);
        p.drawLine(13, 2, 8, 11);
        p.drawEllipse(QPoint(6, 13), 2, 2);
        p.drawEllipse(QPoint(14, 13), 2, 2);
        break;
    case IdCopy:
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 8, 10);
        p.drawRect(8, 5, 8, 10);
        break;
    case IdPaste:
        p.setPen(ink);
        p.setBrush(QColor(190, 150, 90));
        p.drawRect(3, 2, 11, 12);
        p.setBrush(Qt::white);
        p.drawRect(8, 6, 8, 9);
        break;
    case IdBarOrientation:
        twoPanes(p, true, 0);
        p.setPen(accent);
        p.drawLine(2, 8, 17, 8);
        break;
    case IdBothPanes:
        twoPanes(p, true, 0);
        break;
    case IdInputOnly:
        twoPanes(p, true, 1);
        break;
    case IdOutputOnly:
        twoPanes(p, true, 2);
        break;
    case IdWrapInput:
    case IdWrapOutput: {
        p.setPen(QPen(id == IdWrapInput ? ink : accent, 1.5));
        p.drawLine(2, 4, 16, 4);
        QPainterPath path;
        path.moveTo(2, 9);
        path.lineTo(14, 9);
        path.quadTo(17, 9, 17, 11.5);
        path.quadTo(17, 14, 14, 14);
        path.lineTo(9, 14);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.drawLine(9, 14, 11, 12);
        break;
    }
    case IdSend:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 140, 60));
        p.drawPolygon(QPolygon({{4, 2}, {16, 8}, {4, 14}}));
        break;
    case IdIndent:
        p.setPen(QPen(ink, 1.5));
        p.drawLine(2, 3, 16, 3);
        p.drawLine(7, 7, 16, 7);
        p.drawLine(7, 11, 16, 11);
        p.drawLine(2, 15, 16, 15);
        break;
    case IdInterrupt:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 150, 20));
        p.drawRect(5, 3, 3, 10);
        p.drawRect(11, 3, 3, 10);
        break;
    case IdStop:
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRect(4, 2, 11, 11);
        break;
    case IdClearOutput:
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawRect(3, 2, 13, 11);
        p.setPen(QPen(accent, 1.5));
        p.drawLine(6, 5, 13, 11);
        p.drawLine(13, 5, 6, 11);
        break;
    case IdAbout:
        lettered(p, QStringLiteral("?"), ink);
        break;
    default:
        lettered(p, QStringLiteral("·"), ink);
        break;
    }
}

} // namespace

QIcon toolbarIcon(int commandId) {
    QPixmap pixmap(W, H);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, commandId);
    painter.end();
    return QIcon(pixmap);
}

QIcon applicationIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(1, 1, 30, 30, 6, 6);
    QPainterPath wave;
    wave.moveTo(7, 22);
    wave.quadTo(10, 9, 14, 15);
    wave.quadTo(17, 20, 20, 11);
    wave.quadTo(22, 6, 25, 10);
    const QColor gold(245, 197, 66);
    p.setPen(QPen(gold, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawEllipse(QPoint(9, 24), 2, 2);
    p.end();
    return QIcon(pixmap);
}

QIcon documentIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}}));
    p.drawLine(5, 7, 11, 7);
    p.drawLine(5, 9, 11, 9);
    p.drawLine(5, 11, 9, 11);
    p.end();
    return QIcon(pixmap);
}
