/*
 * Label texts pass from the label's type, through a check of its font, to the overload that
 * rewrites them.
 */
#include "desktop/display_text.hpp"

#include <QFontMetrics>
#include <QLabel>

#include "desktop/window.hpp"

namespace zantrel {

namespace {

inline constexpr char16_t NO_BREAK_HYPHEN = u'\u2011';
inline constexpr char16_t WORD_JOINER = u'\u2060';

}  // namespace

QString display_text(const QString& text, bool no_break_hyphen) {
    const QString joined = no_break_hyphen ? QString("Wi") + QChar(NO_BREAK_HYPHEN) + "Fi"
                                           : QString("Wi-") + QChar(WORD_JOINER) + "Fi";
    // QString::replace edits in place, hence the copy; the match is case-sensitive, and other
    // hyphens stay breakable.
    return QString(text).replace("Wi-Fi", joined);
}

QString display_text(const QString& text, const QFont& font) {
    return display_text(text, QFontMetrics(font).inFontUcs4(NO_BREAK_HYPHEN));
}

void set_label_text(QLabel* label, const QString& text) {
    // The font is read now: set it before the text, since a later change doesn't renew the choice.
    label->setText(dynamic_cast<WrappingLabel*>(label) ? display_text(text, label->font()) : text);
}

}  // namespace zantrel
