#pragma once

#include <QString>

class QAccessibleInterface;
class QComboBox;
class QObject;

// How a drop-down list reaches a screen reader over AT-SPI with Qt 6.4: Qt's own interface has
// no text and no selection there, so Orca finds no value to read. Ours offers the current entry
// as the list's text and value, and when the entry changes under the keyboard it moves the
// reader's attention to that entry of the list's popup, which Orca then reads.

// Installs, once per process, the factory that gives every QComboBox the interface below.
void installListAccessibility();

// The factory itself (what installListAccessibility installs): the interface for a QComboBox,
// nullptr for anything else.
QAccessibleInterface* listAccessibleFactory(const QString& className, QObject* object);

// Whether a change of the current entry is told to the screen reader as that entry getting the
// reader's attention: only while the list has the keyboard focus and its popup is closed (an
// open popup reports its own current entry).
bool announcesEntryChange(bool listHasFocus, bool popupVisible);
