// The shared set-up and tear-down of the tests that drive the workbench.
#include "support/workbench_fixture.h"

#include "app/mdimain.h"
#include "common/general.h"
#include "platform/ui/settings.h"

#include <QComboBox>
#include <QCoreApplication>

using namespace general;

namespace testsupport {

void WorkbenchFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    // The main window is created before the program and settings folders are pointed at the
    // temporary folder.
    MDIMain::instance();
    setProgramFolder(dir.path());
    // Keep the settings files of the run inside the temporary folder.
    ui::setSettingsFolder(dir.filePath(QStringLiteral("config")));
    gstrWorkDBPath = dir.filePath(QStringLiteral("sysfls.sys"));
    // The working database is opened in the temporary folder. The test itself creates tblData in
    // it later.
    db = jet::Database::open(gstrWorkDBPath, true);
    gblnNewImport = true;
    gintFileOpen = 0;
    gintStatsReady = 0;
    gstrImportType = QStringLiteral("txt");
    // The source file and the file name both point to list.csv in the folder, as the importer
    // leaves them for a text import.
    gstrSourceFile = gstrFileName = dir.filePath(QStringLiteral("list.csv"));
    gstrFilter.clear();
    gstrSortOrder.clear();
}

void WorkbenchFixture::TearDown()
{
    if (frmdataform::loaded()) {
        gblnNewImport = true;   // close without the export question
        frmdataform::unload();
    }
    // Deferred deletes of the closed workbench run before the database is closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    db.close();
    // Empty paths reset the program and settings folders, so no later test inherits this test's
    // temporary folder.
    setProgramFolder(QString());
    ui::setSettingsFolder(QString());
    gstrWorkDBPath.clear();
    gstrFilter.clear();
}

void WorkbenchFixture::pick(frmdataform& f, const QString& column)
{
    const int i = f.cmbColumn1->findText(column);
    ASSERT_GE(i, 0) << column.toStdString();
    f.cmbColumn1->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated, which is what a click in the drop-down sends,
    // so activated is emitted by hand.
    emit f.cmbColumn1->activated(i);
}

void WorkbenchFixture::pick(QComboBox* combo, const QString& text)
{
    const int i = combo->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    combo->setCurrentIndex(i);
    emit combo->activated(i);
    QCoreApplication::processEvents();
}

} // namespace testsupport
