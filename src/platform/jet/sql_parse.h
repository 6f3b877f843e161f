// The statement as tokens, for the translator's passes (translator.cpp)
// and the typing of its expressions (sql_types.cpp): the tokenizer, the
// dialect's function names, and the few questions about a token's place
// that every pass asks. Internal to the engine.
#pragma once

#include "platform/jet/translator.h"
#include "platform/jet/schema.h"

#include <QHash>
#include <QString>
#include <vector>

namespace jet::sql {

enum class T { Word, Name, Str, Date, Num, Op, LParen, RParen, Comma, Dot, Semi };

struct Tok {
    T t;
    QString text;   // Word: as written; Name: inside brackets; Str: value; Date: stored form
    int pos = 0;
    bool is(const char* w) const { return t == T::Word && text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; }
    bool op(const char* o) const { return t == T::Op && text == QLatin1String(o); }
};

using Toks = std::vector<Tok>;

/// A syntax error naming the statement.
[[noreturn]] void fail(const QString& what, const QString& sql);

/// The statement's tokens: bracketed names, "..." and '...' literals with
/// doubled quotes, #date# literals (in the stored form), numbers, operators.
Toks tokenize(const QString& s);

/// The dialect's functions (upper-case name) and the SQLite function each is written as.
const QHash<QString, QString>& functionMap();

/// Refuses a call of a function the dialect does not know, with the engine's words.
void refuseUnknownFunctions(const Toks& v);

/// A keyword that ends an operand or starts a clause (AND, LIKE, FROM, ...).
bool isBoundaryWord(const Tok& t);
bool isComparison(const Tok& t);
/// v[i] ends an operand: a comma, a comparison, a boundary word (not LEFT( or RIGHT().
bool isBoundary(const Toks& v, size_t i);
/// One past the parenthesis that closes the one at v[open] (v.size() when none does).
size_t pastClose(const Toks& v, size_t open);
/// v[a, b) is a column reference: name or alias.name.
bool isColumnRef(const Toks& v, size_t a, size_t b);

/// The columns of the tables a statement names (after FROM, JOIN, UPDATE
/// and INTO), to tell a column's type by its name.
struct StatementColumns {
    std::vector<ColumnList> tables;

    /// The field type of the column, 0 when no table or two tables with
    /// different types hold a column of that name.
    int typeOf(const QString& column) const;
};

/// The columns of the tables v names, by columnsOf.
StatementColumns statementColumns(const Toks& v, const ColumnsOf& columnsOf);

} // namespace jet::sql
