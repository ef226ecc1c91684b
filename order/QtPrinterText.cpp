/*
 * Draws lines of text down the pages of a QPrinter through one QPainter. The font setters only
 * store values, which printText() turns into a QFont at each call. An active painter marks an open
 * document: printText() begins one when there is none, then moves m_y down and breaks pages, and
 * endDocument() closes it. Once m_failed is set, printing and ending fail at once.
 */
#include "QtPrinterText.h"

#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <utility>

std::unique_ptr<QtPrinterText> QtPrinterText::forDefaultPrinter()
{
    // An empty path is how begin() recognises the default printer, so forPdfFile() needs a path
    // that is not empty.
    return std::unique_ptr<QtPrinterText>(new QtPrinterText(QString()));
}

std::unique_ptr<QtPrinterText> QtPrinterText::forPdfFile(const QString& path)
{
    return std::unique_ptr<QtPrinterText>(new QtPrinterText(path));
}

QtPrinterText::QtPrinterText(QString pdfPath)
    : m_pdfPath(std::move(pdfPath))
{
}

QtPrinterText::~QtPrinterText()
{
    // An active painter would end the document normally when destroyed, and the unfinished form
    // would go out.
    discard();
}

void QtPrinterText::setFontName(const QString& name)
{
    m_fontName = name;
}

void QtPrinterText::setFontSize(double points)
{
    m_fontSize = points;
}

void QtPrinterText::setBold(bool on)
{
    m_bold = on;
}

void QtPrinterText::setItalic(bool on)
{
    m_italic = on;
}

QFont QtPrinterText::substituteFont(const QString& name)
{
    QFont font(name);
    if (name.compare(QLatin1String("Courier"), Qt::CaseInsensitive) == 0) {
        // The price lines are padded with blanks: only a fixed-pitch face keeps them aligned.
        font.setFamilies({name, QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
        // The hint guides font matching when none of the listed families is installed.
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    } else if (name.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0) {
        font.setFamilies({name, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        font.setStyleHint(QFont::SansSerif);
    }
    return font;
}

QFont QtPrinterText::fontInForce() const
{
    QFont font = substituteFont(m_fontName);
    font.setPointSizeF(m_fontSize);
    font.setBold(m_bold);
    font.setItalic(m_italic);
    return font;
}

PrintFailure QtPrinterText::begin()
{
    if (m_pdfPath.isEmpty()) {
        // Without a default printer QPrinter quietly becomes a PDF printer with no file.
        const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
        if (printer.isNull())
            return PrintFailure::NoPrinter;
        m_printer = std::make_unique<QPrinter>(printer, QPrinter::HighResolution);
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(m_pdfPath);
    }
    m_printer->setDocName(QStringLiteral("Tellora Purchase Form"));
    if (m_pageSize.isValid())
        m_printer->setPageSize(m_pageSize);
    // Qt's default margins are only a few millimetres, tighter than most printers can reach.
    const double m = kMarginMillimetres;
    // On A4 this leaves 170 by 257 mm, and the painter's origin is the top left corner of that
    // area.
    m_printer->setPageMargins(QMarginsF(m, m, m, m), QPageLayout::Millimeter);
    if (!m_painter.begin(m_printer.get()))
        return PrintFailure::CannotStart;
    m_y = 0.0;
    return PrintFailure::None;
}

void QtPrinterText::discard()
{
    if (!m_painter.isActive())
        return;
    // Must come before end(), which would otherwise complete the document.
    m_printer->abort();
    m_painter.end();
}

PrintFailure QtPrinterText::printText(const QString& text)
{
    // After a failure the painter is inactive, so without this check the next text would begin a
    // new document in the middle of the form.
    if (m_failed)
        return PrintFailure::CannotStart;
    if (!m_painter.isActive()) {
        if (const PrintFailure failure = begin(); failure != PrintFailure::None) {
            m_failed = true;
            return failure;
        }
    }
    const QFont font = fontInForce();
    m_painter.setFont(font);
    // Measured for the printer, because m_y and pageHeight count its pixels; screen metrics would
    // be far too small.
    const QFontMetricsF metrics(font, m_printer.get());
    const double pageHeight = m_printer->pageRect(QPrinter::DevicePixel).height();
    for (const QString& line : linesOf(text)) {
        if (m_y > 0.0 && m_y + metrics.height() > pageHeight) {
            if (!m_printer->newPage()) {
                m_failed = true;
                discard();
                return PrintFailure::CannotBreakPage;
            }
            m_y = 0.0;
        }
        // drawText() takes the baseline, so adding the ascent puts the top of the line at m_y. An
        // empty line only takes up space.
        if (!line.isEmpty())
            m_painter.drawText(QPointF(0.0, m_y + metrics.ascent()), line);
        m_y += metrics.lineSpacing();
    }
    return PrintFailure::None;
}

PrintFailure QtPrinterText::endDocument()
{
    if (m_failed)
        return PrintFailure::CannotFinish;
    // Nothing was begun, or the document has already been ended, so there is nothing to send and
    // that is a success.
    if (!m_painter.isActive())
        return PrintFailure::None;
    if (!m_painter.end()) {
        m_failed = true;
        return PrintFailure::CannotFinish;
    }
    return PrintFailure::None;
}
