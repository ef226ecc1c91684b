#include "QtDialogs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace {

// Longer paragraphs are handed to the view in pieces: the view lays out only the paragraphs it
// shows, and one paragraph of a megabyte takes most of a second to lay out.
constexpr qsizetype kPiece = 4096;
// Room kept free around the box on the work area for the window frame and its title bar.
constexpr int kFrameRoom = 80;
// The most of a message a screen reader says when its box appears: a minute or so of speech.
constexpr qsizetype kSpokenLength = 1000;

// The text as paragraphs of at most kPiece characters: a long paragraph is broken at a blank
// near the limit (the blank becomes the break), or at the limit when it has none.
QString inPieces(const QString& text)
{
    QString pieces;
    pieces.reserve(text.size() + text.size() / kPiece + 1);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        end = end < 0 ? text.size() : end;
        if (end - start <= kPiece) {
            pieces += QStringView(text).mid(start, end - start + (end < text.size() ? 1 : 0));
            start = end + 1;
            continue;
        }
        const qsizetype limit = start + kPiece;
        qsizetype blank = text.lastIndexOf(QLatin1Char(' '), limit);
        if (blank > start + kPiece / 2) {
            pieces += QStringView(text).mid(start, blank - start);
            pieces += QLatin1Char('\n');
            start = blank + 1;
        } else {
            pieces += QStringView(text).mid(start, kPiece);
            pieces += QLatin1Char('\n');
            start = limit;
        }
    }
    return pieces;
}

// The box inform() shows. Its own class, so that screen readers can be told it is an alert.
class InformationBox final : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;
};

// An alert to AT-SPI, as QMessageBox is: Orca reads an alert's name and description as soon as
// it appears, so the message is heard without a key pressed.
class InformationBoxAccessible final : public QAccessibleWidget
{
public:
    explicit InformationBoxAccessible(QWidget* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}
};

QAccessibleInterface* informationBoxFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("InformationBox") && object->isWidgetType())
        return new InformationBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

QStyle::StandardPixmap pixmapOf(MessageBoxes::Icon icon)
{
    switch (icon) {
    case MessageBoxes::Icon::Information:
        return QStyle::SP_MessageBoxInformation;
    case MessageBoxes::Icon::Warning:
        return QStyle::SP_MessageBoxWarning;
    case MessageBoxes::Icon::Critical:
        break;
    }
    return QStyle::SP_MessageBoxCritical;
}

} // namespace

QString spokenText(const QString& text)
{
    QString spoken;
    spoken.reserve(std::min(text.size(), kSpokenLength));
    for (const QChar c : QStringView(text).left(kSpokenLength)) {
        // Line breaks and tabs read as pauses; other control characters are not text to read.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            spoken += QLatin1Char(' ');
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        else
            spoken += c;
    }
    if (text.size() > kSpokenLength) {
        const qsizetype blank = spoken.lastIndexOf(QLatin1Char(' '));
        if (blank > kSpokenLength / 2)
            spoken.truncate(blank);
        // A lone half of a surrogate pair is no character.
        if (!spoken.isEmpty() && spoken.back().isHighSurrogate())
            spoken.chop(1);
        spoken += QStringLiteral(" \u2026");
    }
    return spoken.simplified();
}

QDialog* makeInformationBox(const QString& title, const QString& text, MessageBoxes::Icon icon)
{
    static const bool announced = [] {
        QAccessible::installFactory(informationBoxFactory);
        return true;
    }();
    (void)announced;

    auto* box = new InformationBox;
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setWindowTitle(literalWindowTitle(title));
    // An alarm's message must not hide behind other windows.
    box->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                        Qt::WindowStaysOnTopHint);
    box->setWindowModality(Qt::WindowModal);

    QStyle* style = box->style();
    auto* picture = new QLabel(box);
    picture->setObjectName(QStringLiteral("Icon"));
    const int iconSize = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    picture->setPixmap(style->standardIcon(pixmapOf(icon), nullptr, box).pixmap(iconSize, iconSize));

    auto* view = new QPlainTextEdit(box);
    view->setObjectName(QStringLiteral("Text"));
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setBackgroundVisible(false);
    view->viewport()->setAutoFillBackground(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setPlainText(text.size() > kPiece ? inPieces(text) : text);
    // What a screen reader says when the box appears; the whole text stays in the view, where the
    // keyboard reaches it line by line.
    box->setAccessibleDescription(spokenText(text));
    view->setAccessibleName(QStringLiteral("Message"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addWidget(view, 1);
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(row, 1);
    layout->addWidget(buttons);

    // As wide as the text needs up to a readable measure, as tall as it needs up to what the work
    // area leaves; beyond that the text scrolls. A long text is not measured: it fills the box.
    const QRect area = QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 800, 600);
    const QFontMetrics metrics(view->font());
    const int chrome = layout->contentsMargins().top() + layout->contentsMargins().bottom() +
                       layout->spacing() + buttons->sizeHint().height() + kFrameRoom;
    const int maxWidth = std::max(200, std::min(metrics.averageCharWidth() * 70, area.width() / 2));
    const int maxHeight = std::max(metrics.lineSpacing() * 3, area.height() - chrome);
    const int margins = 2 * int(view->document()->documentMargin()) + 2;
    QSize wanted(maxWidth, maxHeight);
    if (text.size() <= kPiece) {
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, maxWidth, 1 << 20), Qt::TextWordWrap | Qt::TextExpandTabs, text);
        // A few pixels spare, so the view does not wrap a line the measure kept whole.
        wanted = QSize(std::max(needed.width() + 4, metrics.averageCharWidth() * 20),
                       std::max(needed.height(), metrics.lineSpacing()));
    }
    const bool scrolls = wanted.height() + margins > maxHeight;
    const int scrollBar = scrolls ? view->verticalScrollBar()->sizeHint().width() : 0;
    view->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    view->setFixedSize(std::min(wanted.width(), maxWidth) + margins + scrollBar,
                       std::min(wanted.height() + margins, maxHeight));

    box->adjustSize();
    const QSize size = box->size();
    box->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    ok->setFocus();
    return box;
}

void QtMessageBoxes::inform(const QString& title, const QString& text, Icon icon)
{
    const std::unique_ptr<QDialog> box(makeInformationBox(title, text, icon));
    box->exec();
}

MessageBoxes::Answer QtMessageBoxes::ask(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(parent);
    box.setWindowTitle(literalWindowTitle(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setWindowModality(Qt::WindowModal);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

QString QtFileDialogs::getOpenFileName(QWidget* parent, const QString& title, const QString& initialPath,
                                       const QString& filter)
{
    QFileDialog dialog(parent, title, initialPath, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

#include "QtDialogs.moc"
