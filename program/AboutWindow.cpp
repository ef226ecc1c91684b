/*
 * Lays out a small fixed-size dialog from positions given in twips. Both buttons close it through
 * accept, so the opener's modal call returns the same way for either; the order button first asks
 * the Shell to open a program in the directory given at construction. The Shell is held by
 * reference and has to outlive the dialog, while the labels and buttons are its children and are
 * deleted with it.
 */
#include "AboutWindow.h"

#include "art/Art.h"
#include "platform/Shell.h"
#include "ui/CenterForm.h"
#include "ui/Twips.h"

#include <QLabel>
#include <QPushButton>

// CustomizeWindowHint drops the default decorations, which leaves the title and the close button
// named here.
frmAbout::frmAbout(Shell& shell, QString programDir)
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_shell(shell), m_programDir(std::move(programDir))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Tellora"));
    setFixedSize(twipsToPixels(5925), twipsToPixels(3870));

    auto* side = new QLabel(this);
    side->setObjectName(QStringLiteral("imgAbout(1)"));
    side->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    side->setLineWidth(2);
    side->setAlignment(Qt::AlignCenter);
    side->setPixmap(Art::aboutSidePicture());
    side->setGeometry(twipsToPixels(195), twipsToPixels(120), twipsToPixels(1005), twipsToPixels(2310));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgAbout(0)"));
    icon->setPixmap(Art::programIcon().pixmap(32, 32));
    icon->setGeometry(twipsToPixels(450), twipsToPixels(315), twipsToPixels(480), twipsToPixels(480));
    // The icon's rectangle, 450 to 930 across and 315 to 795 down in twips, lies inside the side
    // picture's, so it has to be stacked above it.
    icon->raise();

    // The window's own font throughout: the name larger and bold, the note below in a small size.
    auto* name = new QLabel(QStringLiteral("Tellora"), this);
    name->setObjectName(QStringLiteral("lblAboutText(1)"));
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(9.75);
    name->setFont(bold);
    name->move(twipsToPixels(1440), twipsToPixels(120));
    name->adjustSize();

    // One line beside the picture: the version and the terms it is given under.
    auto* version = new QLabel(QStringLiteral("Version " TELLORA_VERSION ", GNU GPL version 3 or later"), this);
    version->setObjectName(QStringLiteral("lblAboutText(2)"));
    version->move(twipsToPixels(1440), twipsToPixels(420));
    version->adjustSize();

    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("Line1"));
    // A plain child widget does not paint its palette's background by itself; without this the
    // white would not show.
    line->setAutoFillBackground(true);
    QPalette white = line->palette();
    white.setColor(QPalette::Window, Qt::white);
    line->setPalette(white);
    // The width is the difference of two converted edges, so rounding cannot shift the right end
    // away from 5760 twips. The height is 2 pixels, not twips.
    line->setGeometry(twipsToPixels(180), twipsToPixels(2685), twipsToPixels(5760) - twipsToPixels(180), 2);

    auto* note = new QLabel(QString(), this);
    note->setObjectName(QStringLiteral("lblAboutText(4)"));
    QFont small = font();
    small.setPointSizeF(6.75);
    note->setFont(small);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setGeometry(twipsToPixels(165), twipsToPixels(2835), twipsToPixels(3825), twipsToPixels(825));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setGeometry(twipsToPixels(4350), twipsToPixels(2880), twipsToPixels(1365), twipsToPixels(345));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &frmAbout::btnOk_Click);

    auto* order = new QPushButton(QStringLiteral("Order Now!"), this);
    order->setObjectName(QStringLiteral("btnOrder"));
    order->setGeometry(twipsToPixels(4350), twipsToPixels(3300), twipsToPixels(1365), twipsToPixels(345));
    // Keeps the default with OK when this button has the focus.
    order->setAutoDefault(false);
    connect(order, &QPushButton::clicked, this, &frmAbout::btnOrder_Click);

    CenterForm(this);
}

void frmAbout::btnOk_Click()
{
    accept();
}

void frmAbout::btnOrder_Click()
{
    // A separate program with no arguments; when it is missing nothing is reported.
    m_shell.open(m_programDir + QStringLiteral("/tlorder"), QString());
    accept();
}
