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

// The entry of the list's popup that gets the reader's attention when the list's current entry
// has changed: that entry, while the list has the keyboard focus and its popup is closed;
// nullptr otherwise (a list filled while the focus is elsewhere is not announced, and an open
// popup reports its own current entry).
QAccessibleInterface* announcedEntry(QComboBox* list);
