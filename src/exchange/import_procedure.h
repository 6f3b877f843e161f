// The import procedure: the way every list comes in (see import_procedure.cpp).
#pragma once

class MDIMain;

namespace exchange {

/// File > Import File, the Import buttons and a recent file's re-open (when
/// main.mintMRUReopen is 1): the offer to export the open list, Select
/// Source, and the importer of the file's kind.
void openSourceFile(MDIMain& main);

} // namespace exchange
