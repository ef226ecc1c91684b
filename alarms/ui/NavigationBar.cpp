/*
 * Lays out four arrow buttons in a row and works out where each one leads. A click only emits
 * moveRequested with its Move; the bar knows neither the current row nor the row count. The static
 * target takes both as arguments, clamps the result to the view and keeps no state.
 */
#include "NavigationBar.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>
#include <array>

NavigationBar::NavigationBar(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    struct Button
    {
        Move move;
        const char* name;
        const char* text;
        const char* tip;
    };
    const std::array<Button, 4> buttons{{{Move::First, "first", "|\u25C0", "First alarm"},
                                         {Move::Previous, "previous", "\u25C0", "Previous alarm"},
                                         {Move::Next, "next", "\u25B6", "Next alarm"},
                                         {Move::Last, "last", "\u25B6|", "Last alarm"}}};
    for (const Button& b : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(b.name));
        button->setText(QString::fromUtf8(b.text));
        button->setToolTip(QLatin1String(b.tip));
        button->setAutoRaise(true);
        // Reachable with Tab, and named by what it does rather than by its arrow.
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleName(QLatin1String(b.tip));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The move is copied into the lambda because b and the array are gone once the constructor
        // returns.
        connect(button, &QToolButton::clicked, this, [this, move = b.move] { emit moveRequested(move); });
        layout->addWidget(button);
    }
}

int NavigationBar::target(Move move, int row, int count)
{
    if (count <= 0)
        return -1;
    switch (move) {
    case Move::First:
        return 0;
    case Move::Previous:
        return std::max(row - 1, 0);
    case Move::Next:
        // With no current row (-1) Next goes to the first one. In a view of 5 rows, 3 leads to 4
        // and 4 stays 4.
        return row < 0 ? 0 : std::min(row + 1, count - 1);
    case Move::Last:
        return count - 1;
    }
    return row;
}
