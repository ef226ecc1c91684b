#pragma once

#include "fakes/EventLog.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeFileDialogs.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSoundOutput.h"
#include "fakes/FakeTrayService.h"
#include "fakes/FakeWaiting.h"
#include "program/Program.h"

#include <QTemporaryDir>

#include <memory>

// A tray program on fakes, with its own settings and alarm files in a temporary folder. Every
// clip takes clipMs of clock time, as the real blocking output would. The tick waits on the
// system's timers unless simulateWaiting() was called before make(): then it waits in simulated
// time, and moving the clock (clock.advance) runs the ticks that fall due.
struct TrayFixture
{
    QTemporaryDir dir;
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 0))};
    FakeTrayService tray;
    FakeSoundOutput sound;
    FakeShell shell;
    FakeMessageBoxes messages;
    FakeFileDialogs files;

private:
    // Made before the program and so gone after it.
    std::unique_ptr<FakeWaiting> m_simulated;
    std::unique_ptr<SystemWaiting> m_system;

public:
    std::unique_ptr<Program> program;
    int clipMs = 400;
    QList<QDateTime> announcements; // when each announcement began (its first clip)

    TrayFixture()
    {
        // With the default settings every announcement opens with the Ting chime.
        sound.onPlay = [this] {
            if (sound.images().size() > m_images) {
                m_images = sound.images().size();
                if (sound.images().last() == m_ting)
                    announcements.append(clock.now());
            }
            // The program cannot run meanwhile: a wake that falls due comes when the clip has ended.
            clock.stall(clipMs);
        };
    }

    void simulateWaiting() { m_simulated = std::make_unique<FakeWaiting>(clock); }
    FakeWaiting* simulatedWaiting() const { return m_simulated.get(); }
    Waiting& waiting()
    {
        if (m_simulated)
            return *m_simulated;
        if (!m_system)
            m_system = std::make_unique<SystemWaiting>();
        return *m_system;
    }

    QString settingsPath() const { return dir.filePath(QStringLiteral("config/Tellora.ini")); }
    QString databasePath() const { return dir.filePath(QStringLiteral("data/Tellora Alarms.db")); }

    SettingsStore store() const { return SettingsStore(settingsPath()); }

    Program& make()
    {
        program = std::make_unique<Program>(Seams{clock, tray, sound, shell, messages, files, waiting()},
                                            Paths{settingsPath(), databasePath(), dir.path()});
        program->popUpMenu = [this] { ++menuPopUps; };
        return *program;
    }

    Program& start()
    {
        make();
        QString error;
        if (!program->StartProgram(&error))
            qFatal("start-up failed: %s", qPrintable(error));
        return *program;
    }

    // Ticks every 500 ms of clock time from the current moment until `until`.
    void runUntil(const QDateTime& until)
    {
        while (clock.now() < until) {
            program->ClockTick();
            clock.advance(500);
        }
    }

    // Ticks as the tick source does when nothing is open: after each tick the next one comes at the
    // program's next change (a little late, as the real timer), or half a second on when that is now.
    void runIdle(const QDateTime& until)
    {
        while (clock.now() < until) {
            program->ClockTick();
            const QDateTime now = clock.now();
            const qint64 delay = now.msecsTo(program->nextChange(now));
            clock.advance(delay <= 0 ? 500 : delay + 5);
        }
    }

    int menuPopUps = 0;

private:
    qsizetype m_images = 0;
    QByteArray m_ting = ClipPlayer::clipBytes(303);
};
