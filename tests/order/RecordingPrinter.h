#pragma once

#include "order/PrinterText.h"

#include <QList>
#include <QString>
#include <QStringList>

// One line on the paper with the font it was printed in.
struct PrintedLine
{
    QString text;
    QString fontName;
    double fontSize = 0;
    bool bold = false;
    bool italic = false;

    bool operator==(const PrintedLine&) const = default;
};

// What a RecordingPrinter saw; shared by every printer one test makes.
struct PrintLog
{
    QList<PrintedLine> lines;
    int printCalls = 0;
    int callsAfterFailure = 0;
    int documentsEnded = 0;
    int printersMade = 0;
    QString failureDetail; // what a failing printer says its failure was about
    QStringList paths;     // the files the PDF-file printers were made for
};

// PrinterText that keeps each printed line with its font. It can be told to fail at a given
// print (0 = the first) or at the end of the document.
class RecordingPrinter final : public PrinterText
{
public:
    static constexpr int kFailAtEnd = -2;
    static constexpr int kNeverFail = -1;

    explicit RecordingPrinter(PrintLog& log, int failAt = kNeverFail,
                              PrintFailure failure = PrintFailure::NoPrinter)
        : m_log(log)
        , m_failAt(failAt)
        , m_failure(failure)
    {
        ++m_log.printersMade;
    }

    void setFontName(const QString& name) override
    {
        noteCall();
        m_fontName = name;
    }
    void setFontSize(double points) override
    {
        noteCall();
        m_fontSize = points;
    }
    void setBold(bool on) override
    {
        noteCall();
        m_bold = on;
    }
    void setItalic(bool on) override
    {
        noteCall();
        m_italic = on;
    }
    PrintFailure printText(const QString& text) override
    {
        noteCall();
        if (m_log.printCalls++ == m_failAt)
            return fail();
        for (const QString& line : linesOf(text))
            m_log.lines.append({line, m_fontName, m_fontSize, m_bold, m_italic});
        return PrintFailure::None;
    }
    PrintFailure endDocument() override
    {
        noteCall();
        if (m_failAt == kFailAtEnd)
            return fail();
        ++m_log.documentsEnded;
        return PrintFailure::None;
    }
    QString failureDetail() const override { return m_failed ? m_log.failureDetail : QString(); }

private:
    void noteCall()
    {
        if (m_failed)
            ++m_log.callsAfterFailure;
    }
    PrintFailure fail()
    {
        m_failed = true;
        return m_failure;
    }

    PrintLog& m_log;
    int m_failAt;
    PrintFailure m_failure;
    bool m_failed = false;
    QString m_fontName;
    double m_fontSize = 0;
    bool m_bold = false;
    bool m_italic = false;
};
