// A base file that reaches for Qt, which base must build without.
#include <QString>
