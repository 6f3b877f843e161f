// The statement as tokens and its expressions as trees, for the
// translator's passes (translator.cpp) and the typing of its expressions
// (sql_types.cpp): the tokenizer, the dialect's function names, the few
// questions about a token's place that every pass asks, and the reading of
// an expression into a tree by the dialect's precedence. Internal to the
// engine.
#pragma once

#include "platform/jet/translator.h"
#include "platform/jet/schema.h"

#include <QHash>
#include <QString>
#include <memory>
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
    std::vector<QString> keys;   ///< each table's key (tableKey, externalKey), "" for none
    /// Currency columns of subqueries that hold counts without a declared
    /// type to tell the reader so (see derivedAmountsAsCounts).
    QStringList undeclaredCounts;
    /// Whether those columns go as counts at all (derivedAmountsCounted).
    bool derivedCounts = false;

    void add(ColumnList columns, const QString& key = {});
    /// The columns of the table of the key; nullptr when not among them.
    const ColumnList* table(const QString& key) const;
    static QString tableKey(const QString& name) { return name.toLower(); }
    static QString externalKey(const QString& spec, const QString& name)
    {
        return spec.toLower() + QLatin1Char('|') + name.toLower();
    }

    /// The field type of the column, 0 when no table or two tables with
    /// different types hold a column of that name.
    int typeOf(const QString& column) const;
};

/// The columns of the tables v names, by columnsOf, and of the tables of
/// other databases it reads, by externalColumnsOf.
StatementColumns statementColumns(const Toks& v, const ColumnsOf& columnsOf, const ExternalColumnsOf& externalColumnsOf = {});

/// The type of a value of the dialect (see sql_types.h for its rules).
enum class Ty {
    Unknown,   ///< not known here (a function of the program's own, a form not read)
    Null,
    Bool,
    Byte,
    Integer,
    Long,
    Single,
    Double,
    Currency,
    Date,
    Text,
    Mixed,     ///< kinds that differ by row (IIf of a date and a text)
};

/// One node of an expression read into a tree. Each node spans the tokens
/// [a, b) it was read from (for the places a pass rewrites and for error
/// messages) and, once typed (sql_types.h), carries the type of its value.
struct Expr {
    enum class K {
        Number,     ///< a number literal (text: as written)
        Text,       ///< a text literal
        Date,       ///< a #date# literal
        Null,
        Bool,       ///< True, False, Yes, No
        Column,     ///< name or alias.name (text: the column's name)
        Unary,      ///< op: "-", "+", "NOT"; kids[0]
        Binary,     ///< op: "^" "*" "/" "\" "MOD" "+" "-" "&" a comparison, AND OR XOR EQV IMP
        Like,       ///< kids[0] LIKE kids[1]
        IsNull,     ///< kids[0] IS [NOT] NULL
        In,         ///< kids[0] IN (kids[1..]); a subquery as the one item after kids[0]
        Between,    ///< kids[0] BETWEEN kids[1] AND kids[2]
        Call,       ///< op: the name, upper case, without a trailing $; kids: the arguments
        Subquery,   ///< (SELECT ...): kids: its select list's items
        Paren,      ///< (kids[0])
        Star,       ///< * (COUNT(*), SELECT *)
        Fault,      ///< a form not read here
    };
    K k = K::Fault;
    size_t a = 0, b = 0;
    QString op;
    QString text;
    bool negated = false;   ///< NOT LIKE, IS NOT NULL, NOT IN, NOT BETWEEN
    bool distinct = false;  ///< an aggregate's DISTINCT
    std::vector<Expr> kids;
    Ty ty = Ty::Unknown;

    /// The node and its kids hold no Fault.
    bool whole() const;
};

/// The expression v[a, b) read into a tree; a Fault node where it is not
/// one expression of the dialect (it never throws).
Expr parseExpression(const Toks& v, size_t a, size_t b);

} // namespace jet::sql
