#pragma once

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QWidget>

// Names a control for screen readers. Over AT-SPI a combo box speaks its current entry as its name
// and is introduced by the label whose buddy it is, so a list with no label of its own on screen
// gets a hidden one carrying the name.
inline void setSpokenName(QWidget* control, const QString& name)
{
    control->setAccessibleName(name);
    if (qobject_cast<QComboBox*>(control) && control->parentWidget()) {
        auto* label = new QLabel(name, control->parentWidget());
        label->setObjectName(control->objectName() + QStringLiteral("Name"));
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(control);
        label->hide();
    }
}
