#pragma once

#include "PrinterText.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>

#include <memory>

class QPrinter;

// PrinterText drawn with QPainter on a QPrinter: the default printer, or a PDF file (the same
// drawing, for checking the printout). A document begun but not ended is discarded.
class QtPrinterText final : public PrinterText
{
public:
    static std::unique_ptr<QtPrinterText> forDefaultPrinter();
    static std::unique_ptr<QtPrinterText> forPdfFile(const QString& path);
    ~QtPrinterText() override;

    void setFontName(const QString& name) override;
    void setFontSize(double points) override;
    void setBold(bool on) override;
    void setItalic(bool on) override;
    PrintFailure printText(const QString& text) override;
    PrintFailure endDocument() override;

    // The screen or printer font used for a font name the printout asks for: "Courier" becomes
    // a fixed-pitch face, "Arial" a sans-serif one, by font matching.
    static QFont substituteFont(const QString& name);

    // The paper of the document, from the next document on; the printer's own when not set.
    void setPageSize(const QPageSize& size) { m_pageSize = size; }

    static constexpr double kMarginMillimetres = 20.0;

private:
    explicit QtPrinterText(QString pdfPath);
    PrintFailure begin();
    void discard();
    QFont fontInForce() const;

    QString m_pdfPath;
    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    bool m_failed = false;
    double m_y = 0.0;
    QString m_fontName;
    double m_fontSize = 10.0;
    bool m_bold = false;
    bool m_italic = false;
    QPageSize m_pageSize;
};
