#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Twips per pixel at the scale the windows' places were drawn for.
inline constexpr int kTwipsPerPixel = 15;

// A place drawn in twips, in pixels at the fixed scale: rounded to the nearest pixel, as
// TwipsScale::px rounds at factor 1. For windows whose size does not follow the font.
constexpr int twipsToPixels(int twips)
{
    return (twips >= 0 ? twips + kTwipsPerPixel / 2 : twips - kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// Places of the windows are drawn in twips, 15 to a pixel, for a small 8-point dialog font.
// A wider font scales the whole window up alike, so captions keep fitting their boxes.
class TwipsScale
{
public:
    // Average character width, in pixels, of the font the places were drawn for.
    static constexpr double kReferenceCharWidth = 6.0;

    explicit TwipsScale(const QFont& font)
        : m_font(font), m_factor(std::max(1.0, QFontMetricsF(font).averageCharWidth() / kReferenceCharWidth))
    {
    }

    // Raises the factor so that a widget of kind T with this text fits twipsWidth.
    template <typename T>
    void fit(const QString& text, int twipsWidth)
    {
        T probe(text);
        probe.setFont(m_font);
        fitWidth(probe.sizeHint().width(), twipsWidth);
    }
    // Raises the factor so that a drop-down list holding these entries fits twipsWidth.
    template <typename List>
    void fitList(const QStringList& entries, int twipsWidth)
    {
        List probe;
        probe.setFont(m_font);
        probe.addItems(entries);
        fitWidth(probe.sizeHint().width(), twipsWidth);
    }
    // Raises the factor so that a button caption (its & marks not drawn) with padding on both
    // sides fits twipsWidth; the style's least button width plays no part.
    void fitCaption(QString caption, int twipsWidth, int padding = 8)
    {
        caption.remove(QLatin1Char('&'));
        fitWidth(int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(caption))) + 2 * padding, twipsWidth);
    }
    void fitWidth(int pixels, int twipsWidth) { m_factor = std::max(m_factor, pixels * 15.0 / twipsWidth); }

    double factor() const { return m_factor; }
    int px(int twips) const { return int(std::lround(twips * m_factor / 15.0)); }
    QRect rect(int left, int top, int width, int height) const
    {
        return QRect(px(left), px(top), px(width), px(height));
    }
    // Places widget at (left, top); a width or height of 0 keeps the widget's own size hint.
    void place(QWidget* widget, int left, int top, int width = 0, int height = 0) const
    {
        const QSize hint = widget->sizeHint();
        widget->setGeometry(px(left), px(top), width > 0 ? px(width) : hint.width(),
                            height > 0 ? px(height) : hint.height());
    }

private:
    QFont m_font;
    double m_factor;
};
