#pragma once

#include <QObject>

class Program;
class PulseSoundOutput;
class QSocketNotifier;

// SIGTERM (what a desktop's logout sends), SIGINT and SIGHUP end the program as Exit does, in
// every state: the running program is taken down with EndProgram, every event loop returns (an
// open message box among them, the start-up error box too), and a sound that plays stops. The
// handler only writes a byte to a socket that nobody reads, so the socket stays readable from the
// first signal on: the event loop notices it, and so does the sound output, which polls it while
// it blocks outside the event loop. One instance per process.
class TerminationSignals final : public QObject
{
    Q_OBJECT
public:
    TerminationSignals(Program& program, PulseSoundOutput& sound);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether an end was asked for: the program then ends with status 0.
    bool requested() const { return m_requested; }
    // Readable once a signal has come; -1 when the handlers could not be installed.
    static int fd();
    // Whether a signal has come, even before the event loop could notice it.
    static bool pending();

private:
    void onSignal();

    Program& m_program;
    QSocketNotifier* m_notifier = nullptr;
    bool m_requested = false;
};
