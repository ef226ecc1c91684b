#pragma once

#include "PrinterText.h"

#include <QPageSize>
#include <QTemporaryDir>

#include <memory>

class QtPrinterText;

// Draws the document into a PDF file of its own, with the same drawing code as every other
// printout, and hands the finished file on (to the print system, to a file the buyer chose). The
// hand-over's result is the document's result, so a refusal is never taken for a print.
class PdfFormPrinterText : public PrinterText
{
public:
    ~PdfFormPrinterText() override;

    void setFontName(const QString& name) override;
    void setFontSize(double points) override;
    void setItalic(bool on) override;
    void setBold(bool on) override;
    PrintFailure printText(const QString& text) override;
    PrintFailure endDocument() override;
    QString failureDetail() const override { return m_detail; }

protected:
    PdfFormPrinterText();
    // Runs before the first line is drawn: whether the document can go where it is meant to.
    virtual PrintFailure prepare() { return PrintFailure::None; }
    // Hands on the finished PDF file.
    virtual PrintFailure deliver(const QString& pdfPath) = 0;
    void setFailureDetail(const QString& detail) { m_detail = detail; }
    // The paper the PDF is drawn on; called from prepare().
    void setPageSize(const QPageSize& size);

private:
    PrintFailure start();

    QTemporaryDir m_dir;
    QString m_pdfPath;
    std::unique_ptr<QtPrinterText> m_pdf;
    bool m_started = false;
    PrintFailure m_failure = PrintFailure::None;
    QString m_detail;
};

// The form for the default CUPS queue: asks first whether the queue takes jobs, then submits the
// PDF and takes a job id of zero as the failure it is.
class CupsPrinterText final : public PdfFormPrinterText
{
public:
    CupsPrinterText() = default;

protected:
    PrintFailure prepare() override;
    PrintFailure deliver(const QString& pdfPath) override;

private:
    QString m_queue;
};

// The form as a PDF file the buyer keeps. The file is written whole or not at all.
class PdfFilePrinterText final : public PdfFormPrinterText
{
public:
    explicit PdfFilePrinterText(QString path);

protected:
    PrintFailure deliver(const QString& pdfPath) override;

private:
    QString m_path;
};
