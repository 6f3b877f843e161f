// The grid procedures behind the main window's Refresh_DataTbl, FilterON
// family, FilterOFF and refreshgrids (see filterlook.cpp).
#pragma once

#include <QString>

class MDIMain;

namespace workbench {

/// Rebuilds the grid's record source; a filtered list keeps its filtered look.
void refreshDataTbl(MDIMain& m);
/// The filtered look with text in the filter panel (nothing after a refused record source).
void filterOn(MDIMain& m, const QString& text);
/// The filtered look, the filter panel left as it is.
void filteredLookKept(MDIMain& m);
/// The unfiltered look; gstrFilter is cleared.
void filterOff(MDIMain& m);
/// The whole list in the grid, unfiltered.
void refreshGrids(MDIMain& m);

} // namespace workbench
