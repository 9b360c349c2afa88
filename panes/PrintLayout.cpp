#include "panes/PrintLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <vector>

namespace ombrexa {

double millimetresToDevice(double millimetres, int dotsPerInch) {
    return millimetres * dotsPerInch / 25.4;
}

namespace {

QColor colourOf(Colour colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// The job's text and colours in a document laid out for the printer.
void fillDocument(QTextDocument& document, QPrinter& printer, const PrintJob& job) {
    document.documentLayout()->setPaintDevice(&printer);
    document.setDocumentMargin(0);
    document.setDefaultFont(job.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFontMetricsF metrics(job.font, &printer);
    option.setTabStopDistance(std::max(1, job.tabSize) * metrics.horizontalAdvance(u' '));
    document.setDefaultTextOption(option);
    document.setPlainText(job.text);

    QTextCursor cursor(&document);
    const auto length = std::size_t(job.text.size());
    for (const PrintRun& run : job.runs) {
        const std::size_t start = std::min(run.start, length);
        const std::size_t end = std::min(run.end, length);
        if (start >= end || run.colour == 0) continue;
        cursor.setPosition(int(start));
        cursor.setPosition(int(end), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(colourOf(run.colour));
        cursor.mergeCharFormat(format);
    }
}

} // namespace

namespace {

// One laid-out line: where its block starts in the document, and the page it
// goes on. A page takes whole lines while they fit in its height; a line that
// would cross its bottom starts the next page.
struct PlacedLine {
    QTextLine line;
    QPointF blockOrigin;
    qreal pageTop;
    int page;
};

std::vector<PlacedLine> placeLines(const QTextDocument& document, qreal pageHeight) {
    std::vector<PlacedLine> lines;
    qreal pageTop = 0;
    int page = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal top = origin.y() + line.y();
            if (top + line.height() - pageTop > pageHeight && top > pageTop) {
                pageTop = top;
                ++page;
            }
            lines.push_back({line, origin, pageTop, page});
        }
    }
    return lines;
}

} // namespace

QString pageNumberText(int page, int pages) {
    return QStringLiteral("page %1 / %2").arg(page).arg(pages);
}

namespace {

// The header and the foot of one page, in the job's font, grey, with a rule
// between them and the text.
void drawPageLines(QPainter& painter, const PrintJob& job, const QRectF& head, const QRectF& foot,
                   int page, int pages) {
    painter.save();
    painter.setFont(job.font);
    painter.setPen(QColor(80, 80, 80));
    painter.drawText(head, Qt::AlignLeft | Qt::AlignTop, job.header.name);
    painter.drawText(head, Qt::AlignRight | Qt::AlignTop, pageNumberText(page, pages));
    painter.drawLine(QPointF(head.left(), head.bottom()), QPointF(head.right(), head.bottom()));
    painter.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom, job.header.date);
    painter.restore();
}

} // namespace

bool printPages(QPrinter& printer, const PrintJob& job) {
    const int dpi = printer.resolution();
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    auto device = [dpi](int mm) { return millimetresToDevice(std::max(0, mm), dpi); };
    const QRectF inside(device(job.margins.left), device(job.margins.top),
                        paper.width() - device(job.margins.left) - device(job.margins.right),
                        paper.height() - device(job.margins.top) - device(job.margins.bottom));
    QRectF body = inside;
    QRectF head, foot;
    if (job.header.shown) {
        // A line of the font for each, and half a line between them and the text.
        const qreal line = QFontMetricsF(job.font, &printer).height();
        head = QRectF(inside.left(), inside.top(), inside.width(), line);
        foot = QRectF(inside.left(), inside.bottom() - line, inside.width(), line);
        body.adjust(0, 1.5 * line, 0, -1.5 * line);
    }
    if (body.width() < 1 || body.height() < 1) return false;

    QTextDocument document;
    fillDocument(document, printer, job);
    document.setTextWidth(body.width());
    const std::vector<PlacedLine> lines = placeLines(document, body.height());

    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // Plain text prints black whatever the screen's scheme. Each line is drawn
    // on its own page only, so that no page holds hidden text of another.
    int page = 0;
    const int pages = lines.empty() ? 1 : lines.back().page + 1;
    if (job.header.shown) drawPageLines(painter, job, head, foot, 1, pages);
    for (const PlacedLine& placed : lines) {
        if (placed.page != page) {
            if (!printer.newPage()) {
                painter.end();
                return false;
            }
            page = placed.page;
            if (job.header.shown) drawPageLines(painter, job, head, foot, page + 1, pages);
        }
        painter.setPen(Qt::black);
        placed.line.draw(&painter,
                         body.topLeft() + placed.blockOrigin - QPointF(0, placed.pageTop));
    }
    return painter.end() && printer.printerState() != QPrinter::Error;
}

} // namespace ombrexa
