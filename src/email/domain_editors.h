// The editors of the two domain lists e-mail validation checks against: the
// country codes with their country names (frmccTLDs) and the generic domains
// (frmgTLDs). Both are the settings list editor (cleaning/list_editors.h):
// the generic domains a one-column text list like the prefixes, the country
// codes its two-column form with checks and messages of their own, and the
// work table Z_ccTLD of the working database rebuilt when it closes.
#pragma once

#include "cleaning/list_editors.h"

#include <QString>

namespace email {

/// One line of "ccTLDs.txt" without its CR LF: "code","country".
QString countryCodeLine(const QString& code, const QString& country);
/// True for exactly two letters a to z.
bool isCountryCode(const QString& code);

class frmccTLDs final : public cleaning::ListEditor {
    Q_OBJECT
public:
    explicit frmccTLDs(QWidget* parent = nullptr);
    ~frmccTLDs() override { saveOnce(); }

    /// A key pressed in either box: both boxes are normalised first; Enter checks and adds.
    void boxKey(int keyCode) override;

    QLineEdit* const txtNew;
    QLineEdit* const txtNewCountry_Name;

protected:
    void save(const QList<QStringList>& rows) override;
};

/// The generic domains' editor, frmgTLDs.
cleaning::ListEditor* makeGenericDomainsEditor(QWidget* parent);
/// "Settings/gTLDs.txt" in the program folder.
QString genericDomainsFile();

/// Makes both editors the Tools menu's and the E-Mail Cleaner's.
void registerDomainEditors();

} // namespace email
