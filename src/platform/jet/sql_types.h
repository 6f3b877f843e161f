// The type of an expression of the dialect, by its rules: a column's type
// from the schema, a literal's from its form, a function's from its
// signature, an operator's from the types of its operands (the precision
// order Byte, Integer, Long, Single, Double, Currency for + - and *; a Date
// plus or minus a number is a Date, a Date minus a Date a Double; & gives
// text; a comparison a Yes/No; Null goes through). The translator's passes
// ask it where the SQL they write depends on a type, so that each such
// decision rests on one rule, never on the shape of a token or a value.
// Internal to the engine.
#pragma once

#include "platform/jet/sql_parse.h"

namespace jet::sql {

/// Gives e and each node under it its type (Expr::ty); e's type.
Ty typeTree(Expr& e, const StatementColumns& cols);

/// The expression v[a, b) read into a tree and typed.
Expr typedExpression(const Toks& v, size_t a, size_t b, const StatementColumns& cols);

/// The type of the expression v[a, b), written as the dialect writes it or
/// with the translator's jet_* calls in it. Unknown for what it cannot read.
Ty typeOf(const Toks& v, size_t a, size_t b, const StatementColumns& cols);

/// The typed expression is sure to give a whole number (or Null) that
/// SQLite's own + - * compute as the dialect does, without a date to misread
/// or a double to run past its range: whole literals below 10 digits, Yes/No
/// and Null, columns of a whole-number type, the functions that give whole
/// numbers, and signs, + - * between them.
bool sqliteWhole(const Expr& e);

/// The items of the select list of the SELECT at v[sel]: each item's span
/// (without its AS name) and its name (the AS name, else a column's own
/// name, else "").
struct SelectItem {
    size_t a = 0, b = 0;
    QString name;
};
std::vector<SelectItem> selectListAt(const Toks& v, size_t sel);

/// The places of the "(" of each subquery that stands as a table in a FROM
/// or JOIN, in order.
std::vector<size_t> derivedTables(const Toks& v);

/// Adds to cols the columns of each subquery that stands as a table in a
/// FROM or JOIN (FROM (SELECT a AS x ...) AS d), each typed by its
/// expression, so that the outer query's references to them have types.
void addDerivedTables(const Toks& v, StatementColumns& cols);

/// The type of a column of the field type.
Ty typeOfField(int fieldType);
/// The field type that holds values of the type; 0 when none is sure.
int fieldTypeOf(Ty t);

bool isNumeric(Ty t);        ///< Yes/No, Byte .. Currency
bool isWhole(Ty t);          ///< Yes/No, Byte, Integer, Long

/// The type of a + b (plus) or a - b, by the precision order and the date rules.
Ty sumType(Ty a, Ty b, bool plus);
/// The type of a * b.
Ty productType(Ty a, Ty b);
/// The type of a value that is one of a or b (IIf's two values, Nz's).
Ty eitherType(Ty a, Ty b);

} // namespace jet::sql
