#pragma once

#include <QFont>
#include <QString>

class QLabel;

namespace zantrel {

// `text` as a wrapping label shows it in `font`: "Wi-Fi" never breaks at its hyphen. The
// hyphen becomes a no-break hyphen where the font draws one, else a word joiner follows it.
// The catalogue's own text stays as it is.
QString display_text(const QString& text, const QFont& font);

// Sets a label's text: a wrapping one shows it as display_text gives it, any other as it is.
void set_label_text(QLabel* label, const QString& text);

// The same with the choice made: `no_break_hyphen` false joins with a word joiner.
QString display_text(const QString& text, bool no_break_hyphen);

}  // namespace zantrel
