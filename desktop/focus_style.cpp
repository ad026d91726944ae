/*
 * Replaces the theme's focus rectangle with a solid frame and passes every other primitive on to
 * the base style. The frame's colour is worked out from the palette at each drawing, so a change
 * of theme needs no extra step.
 */
#include "desktop/focus_style.hpp"

#include <QPainter>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace zantrel {

namespace {

inline constexpr int MARK_WIDTH = 2;

// Relative luminance, 0 for black to 1 for white: each channel is made linear before weighting, as
// the stored values follow a gamma curve.
double luminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

}  // namespace

double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor FocusMarkStyle::mark_colour(const QPalette& palette) {
    const QColor ground = palette.color(QPalette::Window);
    // Near 0.18 black and white contrast equally with the ground, about 4.6 each. The end of the
    // blend therefore clears 3.0 on any ground, and the first step that does so keeps most of the
    // highlight's hue.
    const QColor toward = luminance(ground) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    const QColor start = palette.color(QPalette::Highlight);
    for (int step = 0; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed =
            QColor::fromRgbF(static_cast<float>(start.redF() * (1 - t) + toward.redF() * t),
                             static_cast<float>(start.greenF() * (1 - t) + toward.greenF() * t),
                             static_cast<float>(start.blueF() * (1 - t) + toward.blueF() * t));
        if (contrast_ratio(mixed, ground) >= FOCUS_CONTRAST) return mixed;
    }
    return toward;
}

void FocusMarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(mark_colour(option->palette), MARK_WIDTH));
    painter->setBrush(Qt::NoBrush);
    // The pen is centred on its path, so an inset of 1 keeps both pixels inside: for a width of
    // 100 the left edge covers 0 to 2.
    painter->drawRect(QRectF(option->rect).adjusted(1, 1, -1, -1));
    painter->restore();
}

}  // namespace zantrel
