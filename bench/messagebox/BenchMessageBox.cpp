// Time from building an alarm's message box to its first paint on screen, for messages of 1 KiB
// to 1 MiB, as one paragraph and as short lines. Prints "<name> <median ms> <max ms>" per case.

#include "platform/real/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Odd, so that index 7 / 2 = 3 of the sorted times is the true median, with three on either side.
constexpr int kRuns = 7;

QString message(qsizetype size, bool lines)
{
    const QString words = lines ? QStringLiteral("the tea is ready and the kettle\n")
                                : QStringLiteral("the tea is ready and the kettle ");
    QString text;
    while (text.size() < size)
        text += words;
    return text.left(size);
}

// Notes the first paint of the box's text.
class FirstPaint final : public QObject
{
public:
    bool painted = false;

protected:
    // The filter runs before the viewport handles the paint, but showOnce() tests painted only
    // after processEvents() returns, when the paint has been handled. The base class returns
    // false, which lets the event through.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

double showOnce(const QString& text)
{
    // Started before the box is built, so that construction counts in the figure.
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<QDialog> box(makeInformationBox(QStringLiteral("Bench Alarm"), text,
                                                          MessageBoxes::Icon::Information));
    FirstPaint paint;
    // The text edit draws on its viewport, so the filter belongs there, and before show() so that
    // the first paint is not missed. The box must contain a QPlainTextEdit, as findChild() returns
    // null otherwise.
    box->findChild<QPlainTextEdit*>()->viewport()->installEventFilter(&paint);
    box->show();
    // show() does not run an event loop, so events are pumped here. After 60 s without a paint the
    // loop ends and the elapsed time is returned all the same.
    while (!paint.painted && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    box->hide();
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    struct Case
    {
        const char* name;
        qsizetype size;
        bool lines;
    };
    for (const Case& c : {Case{"1KiB_paragraph", 1024, false}, Case{"64KiB_paragraph", 64 * 1024, false},
                          Case{"1MiB_paragraph", 1024 * 1024, false}, Case{"1MiB_lines", 1024 * 1024, true}}) {
        const QString text = message(c.size, c.lines);
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run)
            times.push_back(showOnce(text));
        std::sort(times.begin(), times.end());
        std::printf("%s %.1f %.1f\n", c.name, times[times.size() / 2], times.back());
    }
    return 0;
}
