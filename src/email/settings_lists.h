// The e-mail run's lists as the workbench loaded them from the Settings
// folder (the generic and country domains, the special characters).
#pragma once

#include "email/domain_lists.h"

#include <QString>

namespace email {

/// The domain lists from general::gstrGTLDs and general::gstrCCTLDs (rows 1 to 1000).
DomainLists settingsDomainLists();
/// The special characters from general::gintSpecChars, rows 1 to 32 in order.
QString settingsSpecialChars();

} // namespace email
