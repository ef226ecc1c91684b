/*
 * Builds a purchase wizard of five pages in one fixed-size dialog and prints the order it
 * collects. All controls are created once; moving between pages swaps heading, instructions and
 * picture and shows or hides one of three field panels, so the entries stay in their controls
 * throughout. m_currentPage and the caption of the Next button together hold the wizard's state.
 * Finish gathers the controls into a PurchaseOrder, prints it through a freshly made printer and,
 * on failure, offers a PDF file instead. The dialog closes only after a successful print or save,
 * or a confirmed Cancel.
 */
#include "FrmMain.h"

#include "PdfFormPrinterText.h"
#include "PrintPurchaseForm.h"
#include "WizardTexts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace {

// Layout is designed in twips, 15 to a pixel.
constexpr int px(int twips)
{
    // Adding 7 before the division rounds to the nearest pixel for lengths of zero or more: 1410
    // twips give 1417 / 15 = 94, while 1400 give 1407 / 15 = 93.
    return (twips + 7) / 15;
}

QRect twipRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

QString indexedName(const char* name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// "MS Sans Serif" 8.25 pt: any sans face of the desktop stands in for it.
QFont sansFont(bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

QFont headerFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")});
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(11.25);
    font.setWeight(QFont::Normal);
    return font;
}

// A label that sizes itself to its text, as the field captions do.
QLabel* autoSizeLabel(QWidget* parent, const QString& name, const QString& text, QPoint at)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Has to precede adjustSize, which measures the text in the label's font; without it the label
    // would inherit the dialog's bold one.
    label->setFont(sansFont(false));
    label->move(at);
    label->adjustSize();
    return label;
}

// A panel of fields, presented to screen readers as a named group (the page it belongs to);
// a plain widget would be a filler they pass over in silence.
class WizardPanel final : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Qt offers this factory an object's meta-object class name, which WizardPanel has only through
// its Q_OBJECT. Returning nullptr leaves every other object to the remaining factories and to Qt's
// own.
QAccessibleInterface* wizardPanelAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("WizardPanel") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
}

// The solid purple bullet beside the payment question.
class Circle final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(128, 0, 128));
        // The diameter is the shorter side, centred along the longer one. The bullet made in
        // createControls is 11 by 9 pixels, so it gets a circle of 9 with a margin of 1 at the
        // left and right.
        const int d = std::min(width(), height());
        painter.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
    }
};

QWidget* line(QWidget* parent, const QString& name, QPalette::ColorRole role, int y)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    widget->setAutoFillBackground(true);
    widget->setBackgroundRole(role);
    // Both ends are converted before subtracting, so the line runs from pixel 4 for 450 - 4 = 446
    // pixels.
    widget->setGeometry(px(60), px(y), px(6750) - px(60), 1);
    return widget;
}

} // namespace

frmMain::frmMain(PrinterFactory printers, OrderMessageBoxes& messages, QWidget* parent)
    : frmMain(std::move(printers),
              [](const QString& path) { return std::make_unique<PdfFilePrinterText>(path); }, messages, parent)
{
}

frmMain::frmMain(PrinterFactory printers, PdfFileFactory files, OrderMessageBoxes& messages, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_printers(std::move(printers))
    , m_files(std::move(files))
    , m_messages(messages)
{
    setObjectName(QStringLiteral("frmMain"));
    // A local static is initialised once per process, so further wizards do not repeat the
    // registration. It stands in this constructor because the other one delegates here.
    static const bool panelsPresented = [] {
        QAccessible::installFactory(&wizardPanelAccessible);
        return true;
    }();
    Q_UNUSED(panelsPresented);
    setWindowTitle(WizardText::Title);
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/order/tlorder-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    setFont(sansFont(true));
    // Gives 453 by 316 pixels. The size must be set before createControls, which uses width() to
    // place the stored pictures beyond the right edge.
    setFixedSize(px(6795), px(4740));
    // Must come before placeAndShowWelcome, which uses the pictures and buttons made here.
    createControls();
    placeAndShowWelcome();
}

frmMain::~frmMain() = default;

// Every widget gets the dialog or one of its panels as parent, and Qt deletes children with their
// parent, so the raw pointer members own nothing.
void frmMain::createControls()
{
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setGeometry(twipRect(60, 45, 1860, 3900));
    m_image->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_image->setLineWidth(1);
    m_image->setAlignment(Qt::AlignCenter);

    m_header = new QLabel(WizardText::WelcomeHeader, this);
    m_header->setObjectName(QStringLiteral("Header"));
    m_header->setFont(headerFont());
    m_header->setGeometry(twipRect(2085, 60, 4200, 255));
    // Only the position from the rectangle above lasts: the label shrinks to its text here, and
    // setHeader does the same for each new heading.
    m_header->adjustSize();

    m_instructions = new QLabel(this);
    m_instructions->setObjectName(QStringLiteral("Instructions"));
    m_instructions->setFont(sansFont(false));
    m_instructions->setGeometry(twipRect(2085, 405, 4500, 3540));
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps the line breaks that setInstructions puts in; rich text would fold them
    // into spaces.
    m_instructions->setTextFormat(Qt::PlainText);

    const QRect panelRects[3] = {twipRect(2085, 1275, 4500, 1410), twipRect(2085, 765, 4500, 3150),
                                 twipRect(2085, 765, 4500, 2670)};
    // The panels are created after the instructions label, so they lie on top of its lower part.
    // They also overlap one another, which is why at most one may be visible at a time.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new WizardPanel(this);
        m_panels[i]->setObjectName(indexedName("Picture1", i));
        m_panels[i]->setGeometry(panelRects[i]);
        m_panels[i]->hide();
    }

    struct Field
    {
        int panel, labelLeft, labelTop, textLeft, textTop, textWidth;
    };
    // The row number is the field's index everywhere: it picks the caption here, the order entry
    // in purchaseOrder and the field focused in continuationClicked, so rows cannot be reordered
    // alone. Row 3, for example, puts a field 93 by 19 pixels at (3, 61) in the second panel.
    static constexpr Field kFields[9] = {
        {0, 45, 60, 45, 300, 4350},       {0, 45, 705, 45, 945, 4350},     {1, 45, 60, 45, 300, 4350},
        {1, 45, 675, 45, 915, 1400},      {1, 1515, 675, 1515, 915, 1400}, {1, 2985, 675, 2985, 915, 1400},
        {1, 45, 1305, 45, 1545, 2125},    {1, 2250, 1305, 2250, 1545, 2125}, {1, 45, 2085, 45, 2325, 4350},
    };
    for (int i = 0; i < 9; ++i) {
        const Field& f = kFields[i];
        QWidget* panel = m_panels[f.panel];
        m_labels[i] = autoSizeLabel(panel, indexedName("Label1", i), WizardText::Labels[i],
                                    QPoint(px(f.labelLeft), px(f.labelTop)));
        m_texts[i] = new QLineEdit(panel);
        m_texts[i]->setObjectName(indexedName("Text1", i));
        m_texts[i]->setFont(sansFont(false));
        m_texts[i]->setGeometry(twipRect(f.textLeft, f.textTop, f.textWidth, 285));
        // QLineEdit otherwise stops at 32767 characters and would cut longer entries.
        m_texts[i]->setMaxLength(std::numeric_limits<int>::max());
        // The caption names its field for a screen reader, as it does on the printed form.
        m_labels[i]->setBuddy(m_texts[i]);
    }
    // Each panel is named by the heading of its page, so moving into it announces the new page.
    const std::array<QString, 3> panelHeaders{WizardText::UserHeader, WizardText::AddressHeader,
                                              WizardText::PaymentHeader};
    for (std::size_t i = 0; i < m_panels.size(); ++i)
        m_panels[i]->setAccessibleName(panelHeaders[i]);

    QWidget* payment = m_panels[2];
    auto* bullet = new Circle(payment);
    bullet->setObjectName(QStringLiteral("Shape1(0)"));
    bullet->setGeometry(twipRect(45, 90, 165, 135));
    // Index 9 follows the nine field captions and has no text field or buddy: it heads the payment
    // choices.
    m_labels[9] = autoSizeLabel(payment, QStringLiteral("Label1(9)"), WizardText::Labels[9],
                                QPoint(px(255), px(60)));
    const int optionTops[3] = {360, 630, 885};
    for (int i = 0; i < 3; ++i) {
        // Radio buttons with the same parent exclude one another, so the three need no button
        // group as long as all stay children of this panel.
        m_options[i] = new QRadioButton(WizardText::Options[i], payment);
        m_options[i]->setObjectName(indexedName("Option1", i));
        m_options[i]->setFont(sansFont(false));
        m_options[i]->setGeometry(twipRect(675, optionTops[i], 2415, 240));
    }
    m_options[0]->setChecked(true);

    // The two lines fall on pixel rows 272 and 273, a dark one directly above a light one, which
    // looks like an engraved groove.
    line(this, QStringLiteral("Line1(0)"), QPalette::Shadow, 4080);
    line(this, QStringLiteral("Line1(1)"), QPalette::Light, 4095);

    m_continuation[0] = new QPushButton(WizardText::Back, this);
    m_continuation[0]->setGeometry(twipRect(2820, 4260, 1200, 360));
    m_continuation[0]->setEnabled(false);
    m_continuation[1] = new QPushButton(WizardText::Next, this);
    m_continuation[1]->setGeometry(twipRect(4005, 4260, 1200, 360));
    // Lets Enter in a text field press this button.
    m_continuation[1]->setDefault(true);
    for (int i = 0; i < 2; ++i) {
        m_continuation[i]->setObjectName(indexedName("ContinuationButtons", i));
        m_continuation[i]->setFont(sansFont(false));
        // The index is captured by value because i is gone by the time of a click;
        // continuationClicked takes 0 as Back and 1 as Next.
        connect(m_continuation[i], &QPushButton::clicked, this,
                [this, i] { continuationClicked(static_cast<std::int16_t>(i)); });
    }
    m_cancel = new QPushButton(WizardText::Cancel, this);
    m_cancel->setObjectName(QStringLiteral("Command1"));
    m_cancel->setFont(sansFont(false));
    m_cancel->setGeometry(twipRect(5505, 4260, 1215, 360));
    connect(m_cancel, &QPushButton::clicked, this, &frmMain::cancelClicked);

    // The pictures wait outside the window, hidden; each only holds its page's picture.
    for (int n = 0; n < 5; ++n) {
        m_wizardPics[n] = new QLabel(this);
        m_wizardPics[n]->setObjectName(indexedName("WizardPic", n));
        m_wizardPics[n]->setPixmap(QPixmap(QStringLiteral(":/order/WizardPic%1.png").arg(n)));
        m_wizardPics[n]->setGeometry(width() + n * px(1860), 0, px(1860), px(3900));
        m_wizardPics[n]->setEnabled(false);
        m_wizardPics[n]->hide();
    }
}

// Sets up page 0 directly, since m_currentPage already is 0 and createControls has set its
// heading. The dialog itself is not made visible here; that is left to the caller.
void frmMain::placeAndShowWelcome()
{
    // The inner area is centred; the window manager puts its frame around it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // On a screen of 1920 by 1080 at the origin the window goes to (733, 382). Without a
        // primary screen the position is left to the platform.
        const QRect area = screen->geometry();
        setGeometry(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2,
                    width(), height());
    }
    setInstructions(WizardText::Welcome);
    showPicture(0);
    m_continuation[1]->setFocus();
    announcePage();
}

QString frmMain::headerCaption() const
{
    return m_header->text();
}

PurchaseOrder frmMain::purchaseOrder() const
{
    PurchaseOrder order;
    // Entry i of the table names the PurchaseOrder member that receives field i, so the table must
    // follow the order of kFields and have no more than nine entries; the array index is
    // unchecked.
    for (std::size_t i = 0; i < kPurchaseOrderEntries.size(); ++i)
        order.*kPurchaseOrderEntries[i] = m_texts[i]->text();
    // The first selected choice wins; with none selected the last one stands.
    order.payment = m_options[0]->isChecked()   ? PaymentMethod::Cheque
                    : m_options[1]->isChecked() ? PaymentMethod::MoneyOrder
                                                : PaymentMethod::Cash;
    return order;
}

void frmMain::setHeader(const QString& caption)
{
    m_header->setText(caption);
    m_header->adjustSize();
}

void frmMain::setInstructions(const QString& caption)
{
    // The caption is kept with its CRs for instructionsCaption, while the label gets a copy with
    // each CR turned into a line feed, so CR CR shows as an empty line between paragraphs.
    m_instructionsCaption = caption;
    QString shown = caption;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_instructions->setText(shown);
}

void frmMain::showPicture(int page)
{
    // The page must be 0 to 4: at() throws for anything else, a negative number included, as the
    // cast makes it huge.
    m_image->setPixmap(m_wizardPics.at(static_cast<std::size_t>(page))->pixmap());
}

void frmMain::continuationClicked(std::int16_t index)
{
    // The caption decides, not the page number, so it has to match what the end of this method
    // sets. With any other text on page 4 the click would lead to page 5 and be ignored.
    if (index == 1 && m_continuation[1]->text() == WizardText::Finish) {
        finish();
        return;
    }
    // Back on page 0 gives -1 and a step forward from page 4 gives 5; both leave the wizard as it
    // is.
    const int page = m_currentPage + (index == 0 ? -1 : 1);
    if (page < 0 || page > 4)
        return;
    m_currentPage = static_cast<std::int16_t>(page);
    showPicture(page);

    // Each case hides only the panels of the neighbouring pages, which is enough because the page
    // changes by one. Page 2 hides panel 0 when reached from page 1 and panel 2 when reached from
    // page 3; a jump over pages could leave a panel showing.
    switch (page) {
    case 0:
        setHeader(WizardText::WelcomeHeader);
        setInstructions(WizardText::Welcome);
        m_panels[0]->hide();
        m_continuation[1]->setFocus();
        break;
    case 1:
        setHeader(WizardText::UserHeader);
        setInstructions(WizardText::UserInstructions);
        m_panels[0]->show();
        m_panels[1]->hide();
        m_texts[0]->setFocus();
        break;
    case 2:
        setHeader(WizardText::AddressHeader);
        setInstructions(WizardText::AddressInstructions);
        m_panels[0]->hide();
        m_panels[1]->show();
        m_panels[2]->hide();
        m_texts[2]->setFocus();
        break;
    case 3:
        setHeader(WizardText::PaymentHeader);
        setInstructions(WizardText::PaymentInstructions);
        m_panels[1]->hide();
        m_panels[2]->show();
        m_options[0]->setFocus();
        break;
    case 4:
        setHeader(WizardText::ReadyHeader);
        setInstructions(WizardText::Ready);
        m_panels[2]->hide();
        m_continuation[1]->setFocus();
        break;
    }

    m_continuation[0]->setEnabled(page != 0);
    m_continuation[1]->setText(page == 4 ? WizardText::Finish : WizardText::Next);
    // Comes after the switch because it copies the heading set there.
    announcePage();
}

void frmMain::announcePage()
{
    // The first and the last page have no fields: the focus lands on Next, which a screen reader
    // presents with its description, the page's heading.
    m_continuation[1]->setAccessibleDescription(m_header->text());
}

void frmMain::finish()
{
    const PurchaseOrder order = purchaseOrder();
    // This value stands when the factory returns no printer.
    PrintFailure failure = PrintFailure::NoPrinter;
    QString detail;
    if (std::unique_ptr<PrinterText> printer = m_printers()) {
        failure = PrintPurchaseForm(order, *printer);
        // The detail must be copied now, as the printer is destroyed at the end of this block.
        detail = printer->failureDetail();
    }
    // The printer is gone here, so a document left unfinished is already discarded.
    if (failure == PrintFailure::None) {
        // accept closes the dialog without passing through reject, so no Cancel question appears.
        accept();
        return;
    }
    // Printing failed: say why and keep the buyer's entries so Finish can be tried again, or the
    // form kept as a file.
    QString message = failureMessage(failure, detail);
    // Each failed save replaces the message, so the next warning gives the new reason. Any answer
    // but SaveAsPdf ends the loop with page 4 and the Finish caption unchanged, and another click
    // prints with a new printer and the entries as they are then.
    while (m_messages.warn(this, WizardText::PrintFailedTitle, message) == OrderMessageBoxes::Choice::SaveAsPdf) {
        if (saveAsPdf(order, &message)) {
            accept();
            return;
        }
        if (message.isEmpty())
            return; // the buyer closed the file dialog: back to the wizard
    }
}

// Writes the form into a PDF file the buyer chooses. False with an empty message when the buyer
// cancels, false with the reason when the file cannot be written.
bool frmMain::saveAsPdf(const PurchaseOrder& order, QString* message)
{
    // Cleared first because finish tells a cancelled file dialog from a failed save by the empty
    // message.
    message->clear();
    const QString path = m_messages.chooseSaveFile(this, QDir::home().filePath(WizardText::SaveFileName));
    if (path.isEmpty())
        return false;
    std::unique_ptr<PrinterText> file = m_files(path);
    const PrintFailure failure = PrintPurchaseForm(order, *file);
    if (failure == PrintFailure::None)
        return true;
    QString why = file->failureDetail();
    // The sentence must not end without a reason; with the full stop added below this reads "it
    // could not be written."
    if (why.isEmpty())
        why = QStringLiteral("it could not be written");
    if (!why.endsWith(u'.'))
        why += u'.';
    *message = WizardText::CannotSave.arg(QDir::toNativeSeparators(path), why);
    return false;
}

void frmMain::cancelClicked()
{
    if (m_messages.ask(this, WizardText::CancelTitle, WizardText::CancelQuestion) == OrderMessageBoxes::Answer::Yes)
        QDialog::reject();
}

// QDialog calls this for Esc and for closing the window. If the buyer declines, the dialog stays
// visible and QDialog ignores the close event.
void frmMain::reject()
{
    cancelClicked();
}

QString frmMain::failureMessage(PrintFailure failure, const QString& detail)
{
    // Without a default label the compiler can warn when a new PrintFailure has no case; a value
    // outside the enumeration falls through to the CannotStart text.
    switch (failure) {
    case PrintFailure::None:
        return QString();
    case PrintFailure::NoPrinter:
        return WizardText::NoPrinter;
    case PrintFailure::NoPrintService:
        return WizardText::NoPrintService;
    case PrintFailure::CannotStart:
        return WizardText::CannotStart;
    case PrintFailure::CannotBreakPage:
        return WizardText::CannotBreakPage;
    case PrintFailure::CannotFinish:
        return WizardText::CannotFinish;
    case PrintFailure::NotAccepting:
        return WizardText::NotAccepting.arg(detail);
    case PrintFailure::Refused:
        return WizardText::Refused.arg(detail);
    case PrintFailure::CannotSave:
        // No path is known here, so its place in the text stays empty; saveAsPdf fills in the same
        // text with the chosen path.
        return WizardText::CannotSave.arg(QString(), detail);
    }
    return WizardText::CannotStart;
}

#include "FrmMain.moc"
