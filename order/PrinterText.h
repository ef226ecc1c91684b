#pragma once

#include <QString>
#include <QStringList>

// Why a print step failed; None when it succeeded.
enum class PrintFailure {
    None,
    NoPrinter,
    NoPrintService, // the print system itself cannot be reached (stopped, not installed)
    CannotStart,
    CannotBreakPage,
    CannotFinish,
    NotAccepting, // the default queue refuses new jobs; the detail names it
    Refused,      // the print system turned the job down; the detail is its own words
    CannotSave,   // the PDF file could not be written; the detail says why
};

// The text operations of the printer the purchase form is printed on. Font changes take effect
// from the next printed line. The first printText() begins the document; endDocument() sends it.
class PrinterText
{
public:
    virtual ~PrinterText() = default;

    virtual void setFontName(const QString& name) = 0;
    virtual void setFontSize(double points) = 0;
    virtual void setBold(bool on) = 0;
    virtual void setItalic(bool on) = 0;
    // Writes text at the current position and ends the line; each CR inside the text ends the
    // line there, so the rest starts on the next line (see linesOf()).
    [[nodiscard]] virtual PrintFailure printText(const QString& text) = 0;
    [[nodiscard]] virtual PrintFailure endDocument() = 0;
    // What the last failure was about, where the failure alone does not say it (a queue's name,
    // the print system's message); empty otherwise.
    virtual QString failureDetail() const { return {}; }

    // The lines that one printText(text) puts on paper: CR alone gives two empty lines, a text
    // ending in CR is followed by one empty line.
    static QStringList linesOf(const QString& text);
};
