#pragma once

#include "base/PaneTypes.h"

#include <QFont>
#include <QString>

#include <vector>

class QPrinter;

namespace ombrexa {

// A stretch of the printed text in one colour; positions count the 16-bit
// units of PrintJob::text. Text outside every run prints black.
struct PrintRun {
    std::size_t start = 0;
    std::size_t end = 0;
    Colour colour = 0;
};

// Page margins in millimetres, measured from the edges of the paper.
struct PrintMargins {
    int left = 10;
    int top = 10;
    int right = 10;
    int bottom = 10;
};

// What each page says of itself: the name at the top left, "page N / M" at
// the top right, the date at the foot. The lines take room from the text, not
// from the margins.
struct PrintHeader {
    bool shown = false;
    QString name;
    QString date;
};

struct PrintJob {
    QString text; // "\n" line ends
    std::vector<PrintRun> runs;
    QFont font;
    int tabSize = 8; // in spaces
    PrintMargins margins;
    PrintHeader header;
};

// "page 2 / 5".
QString pageNumberText(int page, int pages);

// Lays the text out page after page inside the margins and prints it on the
// printer, which must print the full page (its origin at the paper's corner).
// Long lines wrap; a line never straddles two pages. An empty text prints one
// blank page. With the job's header shown, each page has it. False when the
// printer refuses to start, to take a new page or to finish (a PDF file that
// cannot be written), or when the margins leave no room.
bool printPages(QPrinter& printer, const PrintJob& job);

// Millimetres to device units at the printer's resolution (25.4 mm to the inch).
double millimetresToDevice(double millimetres, int dotsPerInch);

} // namespace ombrexa
