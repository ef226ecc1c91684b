#pragma once

#include "RecordingPrinter.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// The text lines of a PDF file as pdftotext lays them out (one column per advance of 10-point
// Courier), with the blank lines before and after the text cut off. Empty when it cannot be read.
inline QStringList pdfTextLines(const QString& pdf)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty() || !QFileInfo(pdf).isFile())
        return {};
    QProcess process;
    process.start(pdftotext, {QStringLiteral("-layout"), QStringLiteral("-fixed"), QStringLiteral("6"),
                              QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    return lines;
}

// Where the text of a PDF differs from the lines of the form, blanks aside; empty when it does not.
inline QString differenceFromForm(const QStringList& extracted, const QList<PrintedLine>& expected)
{
    if (extracted.size() != expected.size())
        return QStringLiteral("%1 lines instead of %2:\n%3")
            .arg(extracted.size())
            .arg(expected.size())
            .arg(extracted.join(QLatin1Char('\n')));
    for (int i = 0; i < expected.size(); ++i) {
        if (extracted[i].simplified() != expected[i].text.simplified())
            return QStringLiteral("line %1: \"%2\" instead of \"%3\"")
                .arg(i + 1)
                .arg(extracted[i], expected[i].text);
    }
    return {};
}
