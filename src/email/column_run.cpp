// The E-Mail Cleaner's button work without its widgets; see column_run.h.
#include "email/column_run.h"

#include "platform/jet/connection.h"
#include "workbench/datacontrol.h"

namespace email {

RunResult validateAndShow(jet::Database& db, const QString& column, const DomainLists& lists, QStringView specialChars,
                          const CountsChoice& choice, const CountsSort& countsSort, InvalidSort& sort,
                          ResultViews& views, common::Progress& progress)
{
    // The invalid list's order after the run, which the run sorts its rows in.
    InvalidSort shown = sort;
    // Works on a copy: clicking the current sort column flips its direction (e.g. {4, false}
    // becomes {4, true}), and the call is true only for columns 3 and 4, so any other column shows
    // no list.
    const bool showList = views.invalidList && clickInvalidHeader(shown, shown.column - 1);
    // The sort goes to the run only when the list will be shown, so the run can order the invalid
    // rows in advance.
    RunResult r = validateColumn(db, column, lists, specialChars, progress,
                                 showList ? std::optional<InvalidSort>(shown) : std::nullopt);
    if (r.ok) {
        if (r.run.trimmed > 0 && views.listChanged)
            views.listChanged();
        if (showList) {
            // The caller's sort changes only after a successful run.
            sort = shown;
            // The row feed lives until the end of this statement, so Refresh can read it; when
            // invalidListRows gives nullptr, the list's query is run again instead.
            showInvalidList(*views.invalidList, r.run, sort, invalidListRows(db, r.run, r.invalid, sort).get());
        }
    }
    if (views.counts)
        showCounts(db, *views.counts, choice, countsSort, r.ok ? &r.groups : nullptr);
    return r;
}

void showInvalidList(workbench::DataControl& invalidList, const EmailRun& run, const InvalidSort& sort,
                     jet::RowFeed* knownRows)
{
    invalidList.setRecordSource(invalidListSource(run.column, sort.column, sort.descending));
    invalidList.Refresh(knownRows);
}

void showCounts(jet::Database& db, CountsModel& counts, const CountsChoice& choice, const CountsSort& sort,
                const ValidGroups* groups)
{
    counts.setRows(openCounts(
        db, choice, [&](const QString& query) { return sortedCountsQuery(query, sort); }, groups));
}

ChangeResult changeAllInvalid(jet::Database& db, const EmailRun& run, const QString& column, bool useSuggestions,
                              ResultViews& views)
{
    // A refused or failed change leaves ok false, so the views are not told.
    const ChangeResult r = useSuggestions ? useAllSuggestions(db, run, column) : blankAllInvalid(db, run, column);
    if (r.ok && views.listChanged)
        views.listChanged();
    return r;
}

} // namespace email
