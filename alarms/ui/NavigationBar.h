#pragma once

#include <QFrame>

// The small bar of a data view: buttons to its first, previous, next and last alarm.
class NavigationBar final : public QFrame
{
    Q_OBJECT
public:
    enum class Move { First, Previous, Next, Last };

    explicit NavigationBar(QWidget* parent = nullptr);

    // The row a move leads to from row in a view of count rows; -1 when the view is empty.
    static int target(Move move, int row, int count);

signals:
    void moveRequested(NavigationBar::Move move);
};
