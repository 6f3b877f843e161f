// The texts the grid's Filter, Find and Replace dialogs work with: the
// sound-alike code, the conditions handed to the engine, and the replacement
// rule. Plain functions, no windows.
#pragma once
#include <QString>

namespace workbench {

/// The four-character sound-alike code of word: its first character upper
/// case, then the digits of the following consonants, padded with "0".
QString Soundex(const QString& word);

/// The Filter dialog's condition, or the message that says why there is none.
struct FilterCondition {
    QString condition;
    QString message;   ///< non-empty when nothing is to be applied
};

/// The Filter dialog's condition on field (of DAO type daoType) for the typed
/// text, read by the column's type with the engine's own readers: a number as
/// its decimal text, a date as the engine reads a date, a pattern (with *, ?,
/// # or [) through LIKE. A value that is no value of the type and no pattern
/// could match no row: it gets a message instead, as does a type the dialog
/// cannot filter ("Unknown data type.").
FilterCondition filterCondition(const QString& field, int daoType, const QString& text);

enum class FindMode { Exact, AnyPart, StartOf };
/// The Find dialog's LIKE condition; the text's own wildcards keep their meaning.
QString findCondition(FindMode mode, const QString& field, const QString& text);

/// Every occurrence of find in text replaced by replacement, ignoring case;
/// an empty find leaves text as it is.
QString replaceIgnoringCase(const QString& text, const QString& find, const QString& replacement);

} // namespace workbench
