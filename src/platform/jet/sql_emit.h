// Writing a statement's expressions as SQLite's text: each rewrite mends one
// difference between the dialect and SQLite (an operator SQLite lacks or
// computes otherwise, a value whose type decides how SQLite must take it),
// deciding by the types sql_types gives; Emitter then writes the tokens out.
// translator.cpp calls them in order for each statement. Internal to the
// engine.
#pragma once

#include "platform/jet/sql_parse.h"

#include <utility>
#include <vector>

namespace jet::sql {

// ---- operators that are calls in SQLite, before any typing ----

/// a ^ b -> jet_pow((a), (b)), by the dialect's precedence.
void rewritePower(Toks& v);
/// a & b & c -> jet_concat(a, b, c).
void rewriteConcat(Toks& v);
/// a \ b -> jet_idiv((a), (b)).
void rewriteWholeDivision(Toks& v);
/// a / b -> jet_div((a), (b)).
void rewriteDivision(Toks& v);
/// a XOR b, a EQV b, a IMP b as SQLite's conditions.
void rewriteLogicWords(Toks& v);

// ---- by type ----

/// A Date where text is taken as the engine's text of it, where a number is
/// taken as its serial; Format of a Date as a date; text as IIf's condition.
void dateTexts(Toks& v, const StatementColumns& cols);
/// Text compared with a number: a type mismatch.
void refuseTypeMismatches(const Toks& v, const StatementColumns& cols);
/// Mod, *, +, - and the sign as the engine computes them.
void rewriteOperators(Toks& v, const StatementColumns& cols);
/// A date compared with a number compares its serial.
void datesComparedWithNumbers(Toks& v, const StatementColumns& cols);
/// Comparisons of two text expressions without case.
void collateComparisons(Toks& v, const StatementColumns& cols);
/// Currency columns' counts as amounts wherever they stand.
void currencyValues(Toks& v, const StatementColumns& cols, bool insert);
/// Conditions that stand as values in a statement give -1 for True.
void conditionValues(Toks& v, const StatementColumns& cols);
/// The same in an expression that is itself a condition.
void conditionValuesOfCondition(Toks& v, const StatementColumns& cols);

/// A value written into a column of the type passes through jet_put.
bool needsPut(int type, const Toks& v, size_t a, size_t b, const StatementColumns& cols);
/// Writes jet_put((v[a, b)), type).
void wrapPut(Toks& v, size_t a, size_t b, int type, const StatementColumns& cols);

/// The items of the select list of the SELECT at v[sel], as [begin, end) ranges.
std::vector<std::pair<size_t, size_t>> selectItems(const Toks& v, size_t sel);
/// A Currency column of a subquery in FROM holds counts of ten-thousandths,
/// as a table's Currency column does: an expression among its items goes as
/// the count of its amount (jet_units), every digit kept, so that the outer
/// query takes the column as it takes a table's.
/// (Only where cols.derivedCounts: derivedAmountsCounted.)
void derivedAmountsAsCounts(Toks& v, StatementColumns& cols);
/// A Currency expression among a subquery's items in FROM goes to the outer
/// query as its count, as a table's Currency column holds it: in a SELECT
/// whose result columns are known here, so that the reader is told which of
/// them hold counts (under a * over sources not known here, such as a UNION,
/// the amounts stay doubles).
bool derivedAmountsCounted(const Toks& v, const StatementColumns& cols);
/// A result column whose values differ in kind by row (IIf of a date and a
/// text) holds text: its date values become the engine's text of them.
void mixedResultsAsText(Toks& v, const StatementColumns& cols);
/// The field type of each item of the outermost select list (0 where not
/// known here); empty when the list has a * over anything but one subquery.
std::vector<int> selectItemTypes(const Toks& v, const StatementColumns& cols);

/// Writes the tokens out as SQLite's text: names quoted, literals in
/// SQLite's form, the dialect's functions as the jet_* ones, TOP as LIMIT,
/// ORDER BY and GROUP BY terms without case; the tables of other databases
/// as their placeholders, gathered into externals.
struct Emitter {
    std::vector<ExternalRef>* externals = nullptr;
    QString sql;   ///< the whole statement, for messages

    QString render(const Toks& v) const;
};

} // namespace jet::sql
