#pragma once

#include <QWidget>

// A hidden holder for values a window keeps in controls but never shows (the editor's bound
// schedule fields, a day list): what it holds is left out of the tree a screen reader walks, so
// the raw codes are never read out. Its children are found by objectName as usual.
class UnspokenFields final : public QWidget
{
    Q_OBJECT
public:
    explicit UnspokenFields(QWidget* parent);
};
