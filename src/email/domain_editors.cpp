// The country-code and generic domain list editors. The list control is the
// only working copy while a window is open; closing writes the settings file
// and the shared array, and the country-code editor then rebuilds Z_ccTLD so
// the valid-address counts name the countries of the new list.
//
// The files are read by the workbench's own readers, so an editor shows what
// the next opening of a list will load. They are written through the checked
// writer: a full disk or a missing folder never leaves half a list behind.
#include "email/domain_editors.h"

#include "app/listeditors.h"
#include "app/programfiles.h"
#include "common/general.h"
#include "platform/ui/save_file.h"
#include "platform/jet/connection.h"
#include "platform/ui/ui.h"
#include "workbench/opening.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTreeWidget>

namespace email {
namespace {

using cleaning::kEnterKey;
using cleaning::kListSize;

/// The form's units as pixels; the widths were drawn on a scale of about three units a pixel.
int px(int units) { return units * 3 / 10; }

QString countryCodesFile() { return app::programFile(QStringLiteral("\\Settings\\ccTLDs.txt")); }

/// Empties Z_ccTLD and fills it from general::gstrCCTLDs, all or nothing.
/// Silent: without a working database or a Z_ccTLD table nothing changes.
void rebuildCountryTable()
{
    if (general::gstrWorkDBPath.isEmpty() || !general::FileExists(general::gstrWorkDBPath))
        return;
    try {
        jet::Database db = jet::Database::open(general::gstrWorkDBPath);
        if (!general::TableExists(db, QStringLiteral("Z_ccTLD")))
            return;
        jet::Connection& c = db.connection();
        c.inSavepoint(QStringLiteral("qb_cctld_rebuild"), [&] {
            db.execute(QStringLiteral("DELETE FROM Z_ccTLD;"), jet::dbFailOnError);
            workbench::fillCountryTable(db);
        });
    } catch (const std::exception&) {
        // The table keeps the previous list; the next workbench opening rebuilds it.
    }
}

cleaning::ListEditorLook countryLook()
{
    cleaning::ListEditorLook look;
    look.formName = QStringLiteral("frmccTLDs");
    look.caption = QStringLiteral("Country Code Top Line Domains");
    look.listName = QStringLiteral("lstccTLDs");
    look.headers = QStringList{QStringLiteral("ccTLD"), QStringLiteral("Country")};
    look.boxNames = QStringList{QStringLiteral("txtNew"), QStringLiteral("txtNewCountry_Name")};
    look.boxLabels = QStringList{QStringLiteral("ccTLD"), QStringLiteral("Country")};
    // The code column as drawn is narrower than its header's text: it shows
    // the header whole.
    look.firstColumn = std::max(px(145), QFontMetrics(QFont()).horizontalAdvance(look.headers[0]) + 24);
    look.wideColumn = px(925);
    look.narrowColumn = px(875);
    look.itemsBeforeBar = 18;
    return look;
}

} // namespace

QString countryCodeLine(const QString& code, const QString& country)
{
    return QLatin1Char('"') + code + QStringLiteral("\",\"") + country + QLatin1Char('"');
}

bool isCountryCode(const QString& code)
{
    if (code.size() != 2)
        return false;
    for (QChar ch : code)
        if (ch < QLatin1Char('a') || ch > QLatin1Char('z'))
            return false;
    return true;
}

// ---- country codes ----------------------------------------------------------------

frmccTLDs::frmccTLDs(QWidget* parent)
    : ListEditor(countryLook(), parent), txtNew(box(0)), txtNewCountry_Name(box(1))
{
    txtNew->setFixedWidth(list()->columnWidth(0) + 12);
    const QString path = countryCodesFile();
    const int leftOut = general::FileExists(path) ? workbench::loadCountryCodes(path) : 0;
    QList<QStringList> entries;
    for (int i = 1; i <= kListSize; ++i) {
        const auto& entry = general::gstrCCTLDs[size_t(i)];
        if (!entry[0].isEmpty())
            entries << QStringList{entry[0], entry[1]};
    }
    fill(entries);
    sayLeftOut(leftOut);
}

void frmccTLDs::boxKey(int keyCode)
{
    txtNew->setText(txtNew->text().trimmed().toLower());
    txtNewCountry_Name->setText(txtNewCountry_Name->text().trimmed());
    const QString code = txtNew->text();
    const QString country = txtNewCountry_Name->text();
    if (code.isEmpty() || country.isEmpty())
        return;
    if (keyCode != kEnterKey) {
        applyWidthRule();
        return;
    }
    if (!isCountryCode(code)) {
        ui::msgBox(QStringLiteral("Two character country abbreviation is expected."), ui::vbExclamation | ui::vbOKOnly);
        applyWidthRule();
        return;
    }
    QString existing;
    if (holds(0, code))
        existing = code;
    else if (holds(1, country, Qt::CaseInsensitive))
        existing = general::Double_Quotes(country);
    if (!existing.isNull()) {
        ui::msgBox(QStringLiteral("Item \"") + existing + QStringLiteral("\" exists in the list."),
                   ui::vbExclamation | ui::vbOKOnly);
    } else if (!roomForOne()) {
        applyWidthRule();
        return;   // both boxes keep the entry: room can be made by deleting
    } else {
        append({code, country});
        ui::msgBox(QStringLiteral("New item \"") + code + QStringLiteral(" - ") + general::Double_Quotes(country) +
                       QStringLiteral("\" has been added."),
                   ui::vbInformation | ui::vbOKOnly);
    }
    txtNew->clear();
    txtNewCountry_Name->clear();
    applyWidthRule();
}

void frmccTLDs::save(const QList<QStringList>& rows)
{
    QByteArray text;
    int n = 0;
    for (const QStringList& row : rows) {
        general::gstrCCTLDs[size_t(++n)] = {row[0], row[1]};
        text += countryCodeLine(row[0], row[1]).toUtf8() + "\r\n";
    }
    for (int i = n + 1; i <= kListSize; ++i)
        general::gstrCCTLDs[size_t(i)] = {QString(), QString()};
    const QString path = countryCodesFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    files::saveFileOrSay(path, text);
    ui::doEvents();
    rebuildCountryTable();
}

// ---- generic domains --------------------------------------------------------------

QString genericDomainsFile() { return app::programFile(QStringLiteral("\\Settings\\gTLDs.txt")); }

cleaning::ListEditor* makeGenericDomainsEditor(QWidget* parent)
{
    static const cleaning::TextListKind kind = [] {
        cleaning::ListEditorLook look;
        look.formName = QStringLiteral("frmgTLDs");
        look.caption = QStringLiteral("Generic Top Line Domains");
        look.listName = QStringLiteral("lstgTLDs");
        look.headers = QStringList{QStringLiteral("gTLDs")};
        look.boxNames = QStringList{QStringLiteral("txtNew")};
        return cleaning::TextListKind{look, &genericDomainsFile, &general::gstrGTLDs,
                                      QStringLiteral("A domain cannot contain a double quote.")};
    }();
    return cleaning::makeTextListEditor(kind, parent);
}

void registerDomainEditors()
{
    listeditors::registerEditor(QStringLiteral("frmccTLDs"), [](QWidget* p) { return new frmccTLDs(p); });
    listeditors::registerEditor(QStringLiteral("frmgTLDs"), &makeGenericDomainsEditor);
}

} // namespace email
