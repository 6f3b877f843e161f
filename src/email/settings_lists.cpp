// The e-mail run's lists taken from the workbench's loaded settings.
#include "email/settings_lists.h"

#include "common/general.h"
#include "email/address_check.h"

#include <vector>

namespace email {

DomainLists settingsDomainLists()
{
    QStringList generic;
    std::vector<CountryDomain> countries;
    // Rows start at index 1, so row 0 is never read; empty entries are skipped.
    for (size_t i = 1; i < general::gstrGTLDs.size(); ++i)
        if (!general::gstrGTLDs[i].isEmpty())
            generic << general::gstrGTLDs[i];
    // A country row is kept only when its column 0 is not empty, pairing column 0 with column 1.
    for (size_t i = 1; i < general::gstrCCTLDs.size(); ++i)
        if (!general::gstrCCTLDs[i][0].isEmpty())
            countries.push_back({general::gstrCCTLDs[i][0], general::gstrCCTLDs[i][1]});
    return DomainLists(generic, countries);
}

QString settingsSpecialChars()
{
    std::vector<int> codes;
    codes.reserve(32);
    // Reads rows 1 through 32 inclusive, taking column 1 of each, so the order of rows is the
    // order of the characters.
    for (size_t i = 1; i <= 32; ++i)
        codes.push_back(general::gintSpecChars[i][1]);
    return specialCharsFromCodes(codes);
}

} // namespace email
