#include "PdfFormPrinterText.h"

#include "QtPrinterText.h"

#include <QFile>
#include <QPrinterInfo>
#include <QSaveFile>

#include <cups/cups.h>

#include <cstring>
#include <utility>

// Relies on the member order in the class: m_dir exists before the path is built from it, and
// m_pdf is destroyed before the directory is removed.
PdfFormPrinterText::PdfFormPrinterText()
    : m_pdfPath(m_dir.filePath(QStringLiteral("Tellora Purchase Form.pdf"))),
      m_pdf(QtPrinterText::forPdfFile(m_pdfPath))
{
}

// Defined here because deleting m_pdf needs the complete QtPrinterText, which the header only
// declares.
PdfFormPrinterText::~PdfFormPrinterText() = default;

void PdfFormPrinterText::setFontName(const QString& name)
{
    m_pdf->setFontName(name);
}

void PdfFormPrinterText::setFontSize(double points)
{
    m_pdf->setFontSize(points);
}

void PdfFormPrinterText::setBold(bool on)
{
    m_pdf->setBold(on);
}

void PdfFormPrinterText::setItalic(bool on)
{
    m_pdf->setItalic(on);
}

void PdfFormPrinterText::setPageSize(const QPageSize& size)
{
    m_pdf->setPageSize(size);
}

PrintFailure PdfFormPrinterText::start()
{
    // Set before anything can fail, so a failed start is not tried again and later calls return
    // the stored failure.
    m_started = true;
    if (!m_dir.isValid()) {
        m_detail = m_dir.errorString();
        return m_failure = PrintFailure::CannotStart;
    }
    return m_failure = prepare();
}

PrintFailure PdfFormPrinterText::printText(const QString& text)
{
    if (!m_started)
        start();
    if (m_failure == PrintFailure::None)
        m_failure = m_pdf->printText(text);
    return m_failure;
}

PrintFailure PdfFormPrinterText::endDocument()
{
    if (!m_started)
        start();
    if (m_failure != PrintFailure::None)
        return m_failure;
    if ((m_failure = m_pdf->endDocument()) != PrintFailure::None)
        return m_failure;
    // Nothing holds the PDF open when deliver() reads it. The object must not be used for a second
    // document after this.
    m_pdf.reset();
    return m_failure = deliver(m_pdfPath);
}

namespace {

// Whether the scheduler answers at all. CUPS gives the same "no default destination" when there is
// no default queue and when there is no scheduler to ask, and a job sent to a stopped one fails
// with the error of its socket.
bool printServiceReachable()
{
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

} // namespace

PrintFailure CupsPrinterText::prepare()
{
    // The options of a queue from the scheduler carry its state; a paused queue still takes
    // jobs and prints them when it is resumed, so only a refusing one is a failure.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return printServiceReachable() ? PrintFailure::NoPrinter : PrintFailure::NoPrintService;
    m_queue = QString::fromUtf8(dest->name);
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const bool refuses = accepting && std::strcmp(accepting, "false") == 0;
    cupsFreeDests(1, dest);
    if (refuses) {
        setFailureDetail(m_queue);
        return PrintFailure::NotAccepting;
    }
    // Drawn on the queue's own paper, the form needs no scaling to fit.
    const QPrinterInfo info = QPrinterInfo::printerInfo(m_queue);
    if (!info.isNull() && info.defaultPageSize().isValid())
        setPageSize(info.defaultPageSize());
    return PrintFailure::None;
}

PrintFailure CupsPrinterText::deliver(const QString& pdfPath)
{
    const QByteArray queue = m_queue.toUtf8();
    const QByteArray file = QFile::encodeName(pdfPath);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), file.constData(),
                                   "Tellora Purchase Form", 0, nullptr);
    if (job == 0) {
        // Stopped since prepare() found the queue.
        if (!printServiceReachable())
            return PrintFailure::NoPrintService;
        QString said = QString::fromUtf8(cupsLastErrorString()).trimmed();
        if (said.isEmpty())
            said = QStringLiteral("The job was not accepted");
        if (!said.endsWith(u'.'))
            said += u'.';
        setFailureDetail(said);
        return PrintFailure::Refused;
    }
    return PrintFailure::None;
}

PdfFilePrinterText::PdfFilePrinterText(QString path) : m_path(std::move(path))
{
}

PrintFailure PdfFilePrinterText::deliver(const QString& pdfPath)
{
    QFile drawn(pdfPath);
    QSaveFile target(m_path);
    if (!drawn.open(QIODevice::ReadOnly)) {
        setFailureDetail(drawn.errorString());
        return PrintFailure::CannotSave;
    }
    const QByteArray content = drawn.readAll();
    // QSaveFile replaces the target only at commit(), so a failed open or a short write leaves a
    // file already at m_path unchanged.
    if (!target.open(QIODevice::WriteOnly) || target.write(content) != content.size() || !target.commit()) {
        setFailureDetail(target.errorString());
        return PrintFailure::CannotSave;
    }
    return PrintFailure::None;
}
