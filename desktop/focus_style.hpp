#pragma once

#include <QColor>
#include <QProxyStyle>

namespace zantrel {

// The contrast ratio of two colours as screen readers' and accessibility checkers' guidelines
// define it: 1 for equal colours, 21 for black on white.
double contrast_ratio(const QColor& a, const QColor& b);

// The theme's own style, with a focus mark that stands out from the window: a frame two
// pixels wide in the highlight colour, darkened (or lightened, on a dark theme) until it has
// at least FOCUS_CONTRAST against the window's background.
class FocusMarkStyle : public QProxyStyle {
public:
    static constexpr double FOCUS_CONTRAST = 3.0;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // The colour of the mark on `palette`'s window background.
    static QColor mark_colour(const QPalette& palette);
};

}  // namespace zantrel
