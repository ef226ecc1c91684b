#pragma once

class AlarmDatabase;
class AlarmScheduler;
class Clock;
class FileDialogs;
class MessageBoxes;

// What the Alarms tab and the alarm editor need from the running program.
struct AlarmsPanelContext
{
    const AlarmDatabase& database;
    AlarmScheduler& scheduler;
    const Clock& clock;
    FileDialogs& files;
    // Asks what to do with an edit whose alarm another program has deleted; without it such an
    // edit stays in the open editor.
    MessageBoxes* messages = nullptr;
};
