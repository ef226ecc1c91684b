/*
 * Builds a small fixed-size dialog with pictures, labels and two buttons, all placed by absolute
 * coordinates instead of a layout. The constructor creates every child with the dialog as parent,
 * so Qt deletes them with it, and connects the buttons. Both button handlers end in accept(); one
 * first asks the shell to open a program from the directory given at construction.
 */
#include "AboutWindow.h"

#include "CenterForm.h"
#include "art/Art.h"
#include "platform/Shell.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Layout is given in twips, 15 to a pixel.
constexpr int px(int twips)
{
    // Integer division drops any remainder, but the sizes used here are all multiples of 15:
    // px(5925) is exactly 395.
    return twips / 15;
}

} // namespace

frmAbout::frmAbout(Shell& shell, QString programDir)
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_shell(shell), m_programDir(std::move(programDir))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Tellora"));
    setFixedSize(px(5925), px(3870));

    auto* side = new QLabel(this);
    side->setObjectName(QStringLiteral("imgAbout(1)"));
    side->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    side->setLineWidth(2);
    side->setAlignment(Qt::AlignCenter);
    side->setPixmap(Art::aboutSidePicture());
    side->setGeometry(px(195), px(120), px(1005), px(2310));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgAbout(0)"));
    icon->setPixmap(Art::programIcon().pixmap(32, 32));
    icon->setGeometry(px(450), px(315), px(480), px(480));
    // The icon lies inside the side picture's rectangle (x 30 to 62 within 13 to 80), so it must
    // stay above it in the stacking order.
    icon->raise();

    // "MS Sans Serif" is the desktop's default sans font here, "Small Fonts" a small one of it.
    auto* name = new QLabel(QStringLiteral("Tellora"), this);
    name->setObjectName(QStringLiteral("lblAboutText(1)"));
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(9.75);
    name->setFont(bold);
    name->move(px(1440), px(120));
    // No layout sizes this label, so it is fitted to its text here, after the larger bold font is
    // set.
    name->adjustSize();

    auto* version = new QLabel(QStringLiteral("Version 3.0"), this);
    version->setObjectName(QStringLiteral("lblAboutText(2)"));
    version->move(px(1440), px(420));
    version->adjustSize();

    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("Line1"));
    // A plain child QWidget does not fill its own background by default; without this the white
    // palette colour would not show.
    line->setAutoFillBackground(true);
    QPalette white = line->palette();
    white.setColor(QPalette::Window, Qt::white);
    line->setPalette(white);
    line->setGeometry(px(180), px(2685), px(5760) - px(180), 2);

    auto* note = new QLabel(QString(), this);
    note->setObjectName(QStringLiteral("lblAboutText(4)"));
    QFont small = font();
    small.setPointSizeF(6.75);
    note->setFont(small);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setGeometry(px(165), px(2835), px(3825), px(825));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setGeometry(px(4350), px(2880), px(1365), px(345));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &frmAbout::btnOk_Click);

    auto* order = new QPushButton(QStringLiteral("Order Now!"), this);
    order->setObjectName(QStringLiteral("btnOrder"));
    order->setGeometry(px(4350), px(3300), px(1365), px(345));
    // Otherwise this button would become the default on getting keyboard focus, and Enter would
    // press it instead of OK.
    order->setAutoDefault(false);
    connect(order, &QPushButton::clicked, this, &frmAbout::btnOrder_Click);

    // Form_Load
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
