/*
 * Prints small OCaml texts to A4 PDF files, both through printPages directly and through a
 * document window's Print and Print Preview commands, then reads each file back with poppler's
 * pdfinfo, pdftotext and pdftoppm. runTool runs one tool and hands its standard output to
 * pageCount, pageLines, pageWords and renderPage. pixelsOf counts exact-colour pixels inside a
 * word box from pageWords, on the image from renderPage, so both must come from the same page and
 * the same file. Each QPrinter goes through toPdf before printing. PdfFrame redirects the window's
 * dialog and preview into the fixture's file, so the window tests read it back the same way.
 */
#include "FakeDialogs.h"

#include "app/CFrame.h"
#include "document/CChildFrame.h"
#include "panes/CInput.h"
#include "panes/PrintLayout.h"
#include "resources/CommandIds.h"

#include <QAction>
#include <QDate>
#include <QLocale>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace ombrexa;

namespace {

// ---------------------------------------------------------------------------
// Reading a PDF back with poppler's tools.

QByteArray runTool(const QString& program, const QStringList& arguments) {
    // A missing tool is a non-fatal failure that yields empty output. pageCount then gives -1, and
    // the line and word lists come back empty.
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        ADD_FAILURE() << program.toStdString()
                      << " is missing: scripts/setup-deps.sh installs poppler-utils";
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    // Waits at most 20 seconds before the exit code is checked.
    process.waitForFinished(20000);
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " failed";
    return process.readAllStandardOutput();
}

int pageCount(const QString& pdf) {
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
    // pdfinfo prints a line such as "Pages: 3". Without one the result is -1, which no page-count
    // expectation accepts.
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The lines of one page (counted from 1), trailing blanks and empty lines dropped.
QStringList pageLines(const QString& pdf, int page) {
    // Setting both -f and -l to the page restricts the output to that page. -layout keeps columns,
    // so the two leading spaces of an indented line survive. "-" sends the text to standard
    // output.
    const QString text = QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                 QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        // pdftotext ends each page with a form feed. Removing it lets the final "\f"-only line
        // become empty and be dropped.
        line.remove(u'\f');
        while (line.endsWith(u' '))
            line.chop(1);
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

// One word as pdftotext -bbox reports it, with its box in PDF points, 72 to the inch.
struct Word {
    QString text;
    QRectF box; // points, from the top left corner of the page
};

std::vector<Word> pageWords(const QString& pdf, int page) {
    const QString html = QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                 QString::number(page), QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    // Matches each word element of the XHTML that -bbox writes: coordinates are plain decimals,
    // and the text holds entities but no tags.
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<Word> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        QString text = m.captured(5);
        // &amp; is undone last, so an escaped "&amp;lt;" becomes the literal "&lt;" rather than
        // "<".
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back({text, QRectF(topLeft, bottomRight)});
    }
    return words;
}

// The page drawn at dpi without smoothing, so that every glyph pixel has the
// exact colour it was drawn in.
QImage renderPage(const QString& pdf, int page, int dpi) {
    // -aa no and -aaVector no turn off font and vector smoothing. The PPM image is read from the
    // tool's standard output and decoded by QImage.
    const QByteArray ppm = runTool(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
         QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-aa"), QStringLiteral("no"),
         QStringLiteral("-aaVector"), QStringLiteral("no"), pdf});
    return QImage::fromData(ppm, "PPM");
}

// How many pixels inside the word's box have exactly the colour.
int pixelsOf(const QImage& image, const Word& word, int dpi, QColor colour) {
    // Points to pixels: at 200 dpi the scale is 200 / 72 ≈ 2.78, so a box starting 113.4 pt from
    // the left starts at pixel 315. The top left is floored and the bottom right rounded up, so no
    // edge pixel of a glyph is left out. image.valid skips pixels past the image's edges.
    const double scale = dpi / 72.0;
    const QRect box(QPoint(int(word.box.left() * scale), int(word.box.top() * scale)),
                    QPoint(int(std::ceil(word.box.right() * scale)),
                           int(std::ceil(word.box.bottom() * scale))));
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.valid(x, y) && image.pixelColor(x, y) == colour) ++count;
    return count;
}

const Word* findWord(const std::vector<Word>& words, const QString& text) {
    for (const Word& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

// About 2.835 points per millimetre: a 20 mm margin is 56.7 pt, and the 297 mm height of A4 is
// 841.9 pt.
constexpr double pointsPerMillimetre = 72.0 / 25.4;

void toPdf(QPrinter& printer, const QString& path) {
    // Full-page mode puts the printer's origin at the paper's corner, so the job's own margins are
    // the only ones measured from the edge.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
}

QColor qcolour(Colour c) {
    // Reads red from the low byte, green from the next byte and blue from the third. Comparisons
    // with rendered pixels depend on this order.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A small Caml phrase with its keywords in one colour, as the colourer would
// hand them over.
constexpr Colour keywordColour = rgb(200, 0, 120);

// Each run holds character offsets into job.text, start inclusive and end exclusive as
// QRegularExpression reports them. \b keeps a keyword from matching inside a longer word.
PrintJob colouredFixture() {
    PrintJob job;
    job.text = QStringLiteral("let rec fact n =\n  if n = 0 then 1 else n * fact (n - 1);;\n");
    for (const QString& keyword :
         {QStringLiteral("let"), QStringLiteral("rec"), QStringLiteral("if"),
          QStringLiteral("then"), QStringLiteral("else")}) {
        const QRegularExpression whole(QStringLiteral("\\b%1\\b").arg(keyword));
        for (auto it = whole.globalMatch(job.text); it.hasNext();) {
            const auto m = it.next();
            job.runs.push_back(
                {std::size_t(m.capturedStart()), std::size_t(m.capturedEnd()), keywordColour});
        }
    }
    job.font = QFont(QStringLiteral("Courier New"), 10);
    job.tabSize = 3;
    return job;
}

// dir is declared before pdf, so the folder exists by the time pdf takes a path inside it. Both go
// away with the test.
struct PrintFixture : ::testing::Test {
    QTemporaryDir dir;
    QString pdf = dir.filePath(QStringLiteral("out.pdf"));
};

} // namespace

TEST_F(PrintFixture, ColouredTextLandsInsideTheMarginsWithItsColours) {
    PrintJob job = colouredFixture();
    job.margins = {40, 30, 10, 10};
    QPrinter printer(QPrinter::HighResolution);
    toPdf(printer, pdf);
    ASSERT_TRUE(printPages(printer, job));

    // The text fits on one page. Its lines must come back exactly, including the two-space indent
    // that -layout keeps.
    EXPECT_EQ(pageCount(pdf), 1);
    EXPECT_EQ(pageLines(pdf, 1),
              (QStringList{"let rec fact n =", "  if n = 0 then 1 else n * fact (n - 1);;"}));

    // 40 mm and 30 mm from the paper's edges, at 25.4 mm to the inch: 113.4 pt
    // and 85.0 pt (25 mm to the inch would give 115.2 pt and 86.4 pt).
    const std::vector<Word> words = pageWords(pdf, 1);
    ASSERT_FALSE(words.empty());
    // The smallest left and top over all word boxes mark where the text block starts.
    double left = 1e9, top = 1e9;
    for (const Word& w : words) {
        left = std::min(left, w.box.left());
        top = std::min(top, w.box.top());
    }
    EXPECT_NEAR(left, 40 * pointsPerMillimetre, 0.5);
    EXPECT_NEAR(top, 30 * pointsPerMillimetre, 0.8);

    // Keywords in the keyword colour, everything else black.
    const int dpi = 200;
    // Each keyword must show over 20 pixels of its run colour and none of black, and plain words
    // the reverse. A dropped run or a colour spilling into a neighbouring word would show up here.
    const QImage page = renderPage(pdf, 1, dpi);
    ASSERT_FALSE(page.isNull());
    for (const QString& keyword : {QStringLiteral("let"), QStringLiteral("rec"),
                                   QStringLiteral("then"), QStringLiteral("else")}) {
        const Word* w = findWord(words, keyword);
        ASSERT_NE(w, nullptr) << keyword.toStdString();
        EXPECT_GT(pixelsOf(page, *w, dpi, qcolour(keywordColour)), 20) << keyword.toStdString();
        EXPECT_EQ(pixelsOf(page, *w, dpi, Qt::black), 0) << keyword.toStdString();
    }
    // pdftotext splits "(n - 1);;" at its spaces, so "1);;" is a word of its own.
    for (const QString& plain : {QStringLiteral("fact"), QStringLiteral("1);;")}) {
        const Word* w = findWord(words, plain);
        ASSERT_NE(w, nullptr) << plain.toStdString();
        EXPECT_GT(pixelsOf(page, *w, dpi, Qt::black), 20) << plain.toStdString();
        EXPECT_EQ(pixelsOf(page, *w, dpi, qcolour(keywordColour)), 0) << plain.toStdString();
    }
}

TEST_F(PrintFixture, ALongTextGoesOnPageAfterPageWithNoLineLostOrRepeated) {
    PrintJob job;
    QStringList expected;
    // 230 distinct numbered lines need several pages, and being distinct, a lost or repeated line
    // shows up in the comparison.
    for (int i = 0; i < 230; ++i)
        expected << QStringLiteral("let x%1 = %1;;").arg(i);
    job.text = expected.join(u'\n');
    job.font = QFont(QStringLiteral("Courier New"), 10);
    job.margins = {20, 20, 20, 20};
    QPrinter printer(QPrinter::HighResolution);
    toPdf(printer, pdf);
    ASSERT_TRUE(printPages(printer, job));

    const int pages = pageCount(pdf);
    QStringList printed;
    std::vector<qsizetype> perPage;
    for (int p = 1; p <= pages; ++p) {
        const QStringList lines = pageLines(pdf, p);
        perPage.push_back(lines.size());
        printed << lines;
    }
    EXPECT_EQ(printed, expected);
    // Every page but the last is full: as many lines as the first holds.
    ASSERT_GE(pages, 3);
    const qsizetype full = perPage.front();
    for (int p = 0; p + 1 < pages; ++p)
        EXPECT_EQ(perPage[std::size_t(p)], full) << "page " << p + 1;
    // A ceiling division: with 60 lines a page, (230 + 59) / 60 = 4 pages, so a trailing empty
    // page would fail.
    EXPECT_EQ(pages, int((expected.size() + full - 1) / full));
    // And no line is drawn into the bottom margin.
    for (const Word& w : pageWords(pdf, 1))
        EXPECT_LE(w.box.bottom(), (297 - 20) * pointsPerMillimetre + 1) << w.text.toStdString();
}

// With its header, each page starts with the file's name and "page N / M"
// and ends with the date; the text still goes on page after page, no line
// lost or repeated, and the header's room comes from the text's. Without it,
// the pages hold the text alone.
TEST_F(PrintFixture, EachPageSaysItsNameItsNumberAndTheDate) {
    PrintJob job;
    QStringList expected;
    for (int i = 0; i < 150; ++i)
        expected << QStringLiteral("let y%1 = %1;;").arg(i);
    job.text = expected.join(u'\n');
    job.font = QFont(QStringLiteral("Courier New"), 10);
    job.margins = {20, 20, 20, 20};
    // The header is shown with a file name and a fixed date string, so the date line can be
    // compared as it stands.
    job.header = {true, QStringLiteral("essai.ml"), QStringLiteral("17 décembre 2026")};
    QPrinter printer(QPrinter::HighResolution);
    toPdf(printer, pdf);
    ASSERT_TRUE(printPages(printer, job));

    const int pages = pageCount(pdf);
    ASSERT_GE(pages, 2);
    QStringList printed;
    for (int p = 1; p <= pages; ++p) {
        QStringList lines = pageLines(pdf, p);
        // Every page needs at least the header line, one text line and the date line.
        ASSERT_GE(lines.size(), 3) << "page " << p;
        // simplified collapses the run of spaces that -layout puts between the name and the page
        // number.
        const QString head = lines.takeFirst().simplified();
        EXPECT_TRUE(head.startsWith(QStringLiteral("essai.ml"))) << head.toStdString();
        EXPECT_TRUE(head.endsWith(QStringLiteral("page %1 / %2").arg(p).arg(pages))) << head.toStdString();
        EXPECT_EQ(lines.takeLast().simplified(), QStringLiteral("17 décembre 2026")) << "page " << p;
        printed << lines;
    }
    EXPECT_EQ(printed, expected);
    for (const Word& w : pageWords(pdf, 1)) {
        // With the header on, every word, header and date included, must stay between the top and
        // bottom margins.
        EXPECT_GE(w.box.top(), 20 * pointsPerMillimetre - 1) << w.text.toStdString();
        EXPECT_LE(w.box.bottom(), (297 - 20) * pointsPerMillimetre + 1) << w.text.toStdString();
    }

    // The same job, with the header off, goes through a fresh printer into the same file.
    job.header.shown = false;
    QPrinter plain(QPrinter::HighResolution);
    toPdf(plain, pdf);
    ASSERT_TRUE(printPages(plain, job));
    EXPECT_EQ(pageLines(pdf, 1).first(), expected.first()) << "no header when it is off";
}

TEST_F(PrintFixture, APrintThatCannotBeWrittenOrHasNoRoomFails) {
    PrintJob job = colouredFixture();
    QPrinter printer(QPrinter::HighResolution);
    // A folder that does not exist makes the PDF impossible to write.
    toPdf(printer, dir.filePath(QStringLiteral("no/such/folder/out.pdf")));
    EXPECT_FALSE(printPages(printer, job));

    QPrinter narrow(QPrinter::HighResolution);
    toPdf(narrow, pdf);
    // 110 + 110 = 220 mm of side margins leave no width on 210 mm paper.
    job.margins = {110, 10, 110, 10}; // A4 is 210 mm wide
    EXPECT_FALSE(printPages(narrow, job));
}

// ---------------------------------------------------------------------------
// Through the document window.

namespace {

// A frame whose print dialog chooses a PDF file, and whose preview renders into
// one, so that what the user would get can be read back.
class PdfFrame : public CFrame {
  public:
    using CFrame::CFrame;
    QString target;
    bool confirm = true;
    int previews = 0;

    // Setting confirm to false plays a cancelled dialog.
    bool runPrintDialog(QPrinter& printer) override {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        return confirm;
    }
    // The preview paints straight into the target PDF instead of a window, and previews counts how
    // often it ran.
    void runPrintPreview(QPrinter& printer, const std::function<void(QPrinter&)>& paint) override {
        ++previews;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        paint(printer);
    }
};

struct DocumentPrintFixture : PrintFixture {
    FakeDialogs dialogs;
    std::unique_ptr<PdfFrame> frame;

    void SetUp() override {
        // The frame is given the test's temporary folder with a trailing slash.
        frame = std::make_unique<PdfFrame>(dialogs, dir.path() + u'/', ToplevelKind::OCaml);
        frame->settings.startAtOnce = false;
        // The pages' own header and foot are looked at by a test of their own.
        frame->settings.printHeader = false;
        // Every print and preview of the frame lands in the fixture's PDF file.
        frame->target = pdf;
        frame->show();
    }
    void TearDown() override {
        frame->quitting = true;
        frame.reset();
    }
    // The text is typed as key clicks into the new active document's input pane, the way a user
    // would enter it.
    CChildFrame* documentWith(const QString& text) {
        frame->dispatchCommand(IdNew);
        CChildFrame* document = frame->activeDocument();
        QTest::keyClicks(document->inputPane().widget(), text);
        document->tick();
        return document;
    }
};

} // namespace

// The screen may be dark, the paper is white: printing and its preview take
// the light scheme's colours, whichever scheme is shown.
TEST_F(DocumentPrintFixture, PaperTakesTheLightSchemesColoursInDarkMode) {
    frame->dispatchCommand(IdDarkMode);
    ASSERT_TRUE(frame->settings.darkMode);
    CChildFrame* document = documentWith(QStringLiteral("let x = \"abc\""));
    frame->settings.marginLeft = 15;
    // Print and preview run in the same test, so each must take the light colours on its own.
    for (const int command : {IdPrint, IdPrintPreview}) {
        SCOPED_TRACE(command == IdPrint ? "print" : "preview");
        // Removing the file first keeps the checks from reading the previous command's output.
        QFile::remove(pdf);
        frame->dispatchCommand(command);
        ASSERT_TRUE(dialogs.warnings.empty());
        ASSERT_EQ(pageCount(pdf), 1);
        EXPECT_EQ(pageLines(pdf, 1), QStringList{"let x = \"abc\""});

        const std::vector<Word> words = pageWords(pdf, 1);
        const int dpi = 200;
        const QImage page = renderPage(pdf, 1, dpi);
        const QColor keyword = qcolour(frame->settings.light[Keywords]);
        const QColor string = qcolour(frame->settings.light[Strings]);
        const QColor darkKeyword = qcolour(frame->settings.dark[Keywords]);
        // If both schemes shared the keyword colour, finding no dark-scheme pixels would prove
        // nothing.
        ASSERT_NE(keyword, darkKeyword);
        const Word* let = findWord(words, QStringLiteral("let"));
        const Word* x = findWord(words, QStringLiteral("x"));
        const Word* abc = findWord(words, QStringLiteral("\"abc\""));
        ASSERT_TRUE(let && x && abc);
        EXPECT_GT(pixelsOf(page, *let, dpi, keyword), 20);
        EXPECT_EQ(pixelsOf(page, *let, dpi, darkKeyword), 0);
        EXPECT_GT(pixelsOf(page, *abc, dpi, string), 20);
        EXPECT_GT(pixelsOf(page, *x, dpi, Qt::black), 10);
        EXPECT_EQ(pixelsOf(page, *x, dpi, keyword), 0);
        // The 15 mm left margin is 42.5 pt.
        EXPECT_NEAR(let->box.left(), 15 * pointsPerMillimetre, 0.5);
    }
    EXPECT_TRUE(frame->settings.darkMode) << "the screen stays dark";
    (void)document;

    // With OMBREXA_PRINT_PICTURE set to a file name, the sample program printed
    // from dark mode is kept there as a PDF (for the README's picture).
    const QByteArray picture = qgetenv("OMBREXA_PRINT_PICTURE");
    if (picture.isEmpty()) return;
    frame->openPath(QStringLiteral(OMBREXA_SOURCE_DIR "/tests/fixtures/caml_light_sample.ml"));
    QFile::remove(pdf);
    frame->dispatchCommand(IdPrint);
    // QFile::copy does not overwrite an existing file, so the old picture is removed first.
    QFile::remove(QString::fromLocal8Bit(picture));
    EXPECT_TRUE(QFile::copy(pdf, QString::fromLocal8Bit(picture)));
}

TEST_F(DocumentPrintFixture, PreviewRendersTheSameJobAndCancelPrintsNothing) {
    documentWith(QStringLiteral("let y = 2;;"));
    // Cancelling the print dialog must leave no file behind.
    frame->confirm = false;
    frame->dispatchCommand(IdPrint);
    EXPECT_FALSE(QFile::exists(pdf));

    // The preview ignores confirm, so it still writes the PDF. A count of exactly one shows it ran
    // once.
    ASSERT_TRUE(frame->action(IdPrintPreview)->isEnabled());
    frame->dispatchCommand(IdPrintPreview);
    EXPECT_EQ(frame->previews, 1);
    EXPECT_EQ(pageLines(pdf, 1), QStringList{"let y = 2;;"});
}

TEST_F(DocumentPrintFixture, AFailedPrintSaysSo) {
    documentWith(QStringLiteral("let z = 3;;"));
    // A target in a folder that does not exist makes the print fail, which must end in exactly one
    // warning.
    frame->target = dir.filePath(QStringLiteral("missing/out.pdf"));
    frame->dispatchCommand(IdPrint);
    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings.front(), u"Impossible d'imprimer le document\u00A0!");
}

// The document prints under its own name and today's date, unless the page
// setup turned the header off.
TEST_F(DocumentPrintFixture, ThePrintedPagesCarryTheDocumentsNameUnlessTurnedOff) {
    frame->settings.printHeader = true;
    CChildFrame* document = documentWith(QStringLiteral("let a = 1;;"));
    frame->dispatchCommand(IdPrint);
    QStringList lines = pageLines(pdf, 1);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    // Once simplified, the header is the new document's name followed by "page 1 / 1" on one line.
    // The last line is today's date in the French long format.
    EXPECT_EQ(lines[0].simplified(), QStringLiteral("Sans titre 1 page 1 / 1"));
    EXPECT_EQ(lines[1].simplified(), QStringLiteral("let a = 1;;"));
    EXPECT_EQ(lines[2].simplified(),
              QLocale(QLocale::French).toString(QDate::currentDate(), QLocale::LongFormat));

    // Turning printHeader off in the settings is enough for the next print to drop both the header
    // and the date lines.
    frame->settings.printHeader = false;
    frame->dispatchCommand(IdPrint);
    EXPECT_EQ(pageLines(pdf, 1), QStringList{QStringLiteral("let a = 1;;")});
    (void)document;
}
