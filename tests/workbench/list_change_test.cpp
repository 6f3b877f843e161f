// Every view that shows counts of the list follows every job that changes
// it: after the job each view shows what the list now holds, or says that
// what it shows is of the list as it was. The views are the distinct values
// of the cleaning pages, the Dupe Remover's counts, the near-duplicate pairs,
// the E-Mail Cleaner's check, the Statistics and the status panel; all of them look at the
// column Name, which every job changes. The jobs are driven as the user
// drives them, over one small list opened in the workbench.
#include "app/mdimain.h"
#include "common/general.h"
#include "duplicates/statistics.h"
#include "platform/jet/connection.h"
#include "platform/jet/database.h"
#include "platform/ui/scripted.h"
#include "workbench/datacontrol.h"
#include "workbench/frmdataform.h"
#include "workbench/gridmodel.h"
#include "workbench/gridtools.h"
#include "workbench/opening.h"

#include "support/workbench_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace general;

namespace {

enum Tab { kDataTable = 0, kStatistics = 1, kCaseConverter = 2, kColumnCleaner = 4, kEmail = 5, kNear = 6, kDupes = 7 };

const QString kGroupsStale = QStringLiteral("The list has changed since this search: press Search to count again.");

class ListChange : public testsupport::WorkbenchFixture {
protected:
    void SetUp() override
    {
        WorkbenchFixture::SetUp();
        if (HasFatalFailure())
            return;
        makeList();
    }

    void makeList()
    {
        // Records 1 and 2 are one duplicate on all columns; Smith and Smyth
        // are a near-duplicate pair.
        db.execute(QStringLiteral("CREATE TABLE tblData ([Name] TEXT(50), [City] TEXT(50))"), jet::dbFailOnError);
        for (const char* row : {"'Smith', 'Paris'", "'Smith', 'Paris'", "'Smyth', 'Lyon'", "'Jones', 'Nice'",
                                "'Brown', 'Rome'"})
            db.execute(QStringLiteral("INSERT INTO tblData (Name, City) VALUES (%1)").arg(QLatin1String(row)),
                       jet::dbFailOnError);
    }

    /// Closes the list without the export question and makes it again as an import leaves it.
    void closeAndRebuild()
    {
        gblnNewImport = true;
        frmdataform::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        db.execute(QStringLiteral("DROP TABLE tblData"), jet::dbFailOnError);
        makeList();
    }

    static void show(frmdataform& f, int tab)
    {
        f.tab1->setCurrentIndex(tab);
        QCoreApplication::processEvents();
    }

    /// Every view counts the list as it is before the job.
    void countEverything(frmdataform& f)
    {
        show(f, kStatistics);
        pick(f.cmbStatistics, QStringLiteral("Completed Columns"));
        ASSERT_EQ(nameScore(f), freshNameScore());

        show(f, kEmail);
        pick(f.cmbColumn2, QStringLiteral("Name"));
        ASSERT_FALSE(ctl<QLabel>(f, "lblStale")->isVisibleTo(&f));

        show(f, kNear);
        pick(f.cmbColumn1A, QStringLiteral("Name"));
        pick(f.cmbSearchType, QStringLiteral("1 character difference"));
        ctl<QComboBox>(f, "cmbMinLen")->setEditText(QStringLiteral("1"));
        ctl<QComboBox>(f, "cmbMaxLen")->setEditText(QStringLiteral("20"));
        ctl<QPushButton>(f, "cmdShow")->click();
        ASSERT_EQ(f.txtPairs->text(), QStringLiteral("1"));

        show(f, kDupes);
        ctl<QPushButton>(f, "cmdRefresh1")->click();
        ASSERT_EQ(f.txtCountA2->text(), QStringLiteral("1"));

        show(f, kColumnCleaner);
        pick(f, QStringLiteral("Name"));
        ASSERT_EQ(listed(f).join(QStringLiteral(" / ")).toStdString(), freshCounts().join(QStringLiteral(" / ")).toStdString());
    }

    /// The distinct values on screen as "value|count", sorted.
    static QStringList listed(frmdataform& f)
    {
        QStringList out;
        const QAbstractItemModel* m = f.lstMain->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString() + QLatin1Char('|') + m->index(r, 1).data().toString();
        out.sort();
        return out;
    }

    /// The same counted afresh from the table.
    QStringList freshCounts()
    {
        QStringList out;
        for (auto rs = db.openRecordset(QStringLiteral("SELECT IIF(ISNULL(Name), '', Name), COUNT(*) FROM tblData "
                                                       "GROUP BY IIF(ISNULL(Name), '', Name)"),
                                        jet::dbOpenSnapshot);
             !rs->eof(); rs->moveNext())
            out << rs->value(0).toString() + QLatin1Char('|') + rs->value(1).toString();
        out.sort();
        return out;
    }

    /// The Statistics page's score of Name, and the share of records that fill it.
    static QString nameScore(frmdataform& f)
    {
        for (int r = 0; r < f.flex1->rowCount(); ++r)
            if (f.flex1->item(r, 1) && f.flex1->item(r, 1)->text() == QLatin1String("Name"))
                return f.flex1->item(r, 2)->text();
        return QStringLiteral("<no score>");
    }
    QString freshNameScore()
    {
        auto rs = db.openRecordset(QStringLiteral("SELECT COUNT(*) FROM tblData WHERE Name <> ''"), jet::dbOpenSnapshot);
        return stats::scoreText(100.0 * double(rs->value(0).toLong()) / double(records()));
    }

    long records()
    {
        auto rs = db.openRecordset(QStringLiteral("SELECT COUNT(*) FROM tblData"), jet::dbOpenSnapshot);
        return long(rs->value(0).toLong());
    }

    /// Ticks the side of the near-duplicate pair that holds value.
    static void markPairSide(frmdataform& f, const QString& value)
    {
        QAbstractItemModel* pairs = f.DataRepeater1->model();
        ASSERT_NE(pairs, nullptr);
        const int markColumn = pairs->index(0, 0).data().toString() == value ? 2 : 5;
        ASSERT_TRUE(pairs->setData(pairs->index(0, markColumn), Qt::Checked, Qt::CheckStateRole));
    }
};

/// A job as the user runs it; its messages are answered as they come.
struct Job {
    const char* name;
    ListJob kind;
    std::function<void(frmdataform&, ui::ScriptedHandler&)> run;
};

TEST_F(ListChange, EveryViewFollowsEveryJobThatChangesTheList)
{
    const Job jobs[] = {
        {"an edit in the grid", ListJob::GridEdit,
         [](frmdataform& f, ui::ScriptedHandler&) {
             show(f, kDataTable);
             workbench::GridModel* grid = f.gridModel();
             ASSERT_TRUE(grid->setData(grid->index(2, 0), QStringLiteral("Smith")));
         }},
        {"a row deleted in the grid", ListJob::GridRows,
         [](frmdataform& f, ui::ScriptedHandler&) {
             show(f, kDataTable);
             f.DBGridData->setCurrentIndex(f.gridModel()->index(1, 0));
             MDIMain::instance().command(QStringLiteral("delrow"))->trigger();
         }},
        {"Replace All", ListJob::ReplaceAll,
         [](frmdataform& f, ui::ScriptedHandler& ui) {
             show(f, kDataTable);
             f.DBGridData->setCurrentIndex(f.gridModel()->index(0, 0));
             MDIMain::instance().command(QStringLiteral("mnureplace"))->trigger();
             frmReplace* d = frmReplace::loaded();
             ASSERT_NE(d, nullptr);
             d->txtsearch->setText(QStringLiteral("Smyth"));
             d->txtNew->setText(QStringLiteral("Smith"));
             ui.answerMessage(ui::vbOK, QStringLiteral("Complete"));
             d->cmdReplaceAll_Click();
             d->close();
         }},
        {"a case conversion", ListJob::Cleaning,
         [](frmdataform& f, ui::ScriptedHandler& ui) {
             show(f, kCaseConverter);
             pick(f, QStringLiteral("Name"));
             f.findChild<QRadioButton*>(QStringLiteral("opt1"))->click();
             ui.answerMessage(ui::vbOK, QStringLiteral("Conversion Successful."));
             f.findChild<QPushButton*>(QStringLiteral("cmdChangeCase"))->click();
         }},
        {"a Column Cleaner conversion", ListJob::Cleaning,
         [](frmdataform& f, ui::ScriptedHandler&) {
             show(f, kColumnCleaner);
             const QAbstractItemModel* m = f.lstMain->model();
             for (int r = 0; r < m->rowCount(); ++r)
                 if (m->index(r, 0).data().toString() == QLatin1String("Smyth"))
                     f.lstMain->selectionModel()->select(m->index(r, 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
             f.findChild<QPushButton*>(QStringLiteral("cmdSelectOld"))->click();
             f.txtNew->setText(QStringLiteral("Smith"));
             f.findChild<QPushButton*>(QStringLiteral("cmdConvert"))->click();
         }},
        {"a near-duplicate Convert", ListJob::NearConvert,
         [](frmdataform& f, ui::ScriptedHandler& ui) {
             show(f, kNear);
             markPairSide(f, QStringLiteral("Smyth"));
             ui.answerMessage(ui::vbOK, QStringLiteral("Conversion Successful."));
             f.cmdConvert2->click();
         }},
        {"the Dupe Remover's removal", ListJob::DupeRemoval,
         [](frmdataform& f, ui::ScriptedHandler& ui) {
             show(f, kDupes);
             ui.answerMessage(ui::vbYes).answerMessage(ui::vbOK, QStringLiteral("Operation successful."));
             f.cmdRemov1->click();
         }},
        {"the e-mail fixes", ListJob::EmailFix,
         [](frmdataform& f, ui::ScriptedHandler& ui) {
             show(f, kEmail);
             ui.answerMessage(ui::vbOK, QStringLiteral("Operation sucessful."));
             f.findChild<QPushButton*>(QStringLiteral("cmdRemoveInvalid"))->click();
         }},
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        frmdataform& f = frmdataform::instance();
        countEverything(f);
        if (HasFatalFailure())
            return;
        const QStringList before = freshCounts();
        job.run(f, ui);
        QCoreApplication::processEvents();
        ASSERT_NE(freshCounts(), before) << "the job changed nothing";
        EXPECT_EQ(ui.pendingAnswers(), 0);

        // The status panel: the grid's count and its current row.
        const long total = records();
        EXPECT_EQ(glngTotalRecords, total);
        const QModelIndex cur = f.DBGridData->currentIndex();
        ASSERT_TRUE(cur.isValid());
        EXPECT_EQ(glngCurRow, cur.row() + 1);
        EXPECT_LE(glngCurRow, total);
        EXPECT_EQ(MDIMain::instance().panelText(1).toStdString(),
                  workbench::statusText(total, gstrCurColumn, glngCurRow).toStdString());

        // The Dupe Remover: its own removal counts again; after any other
        // job no count stands, no removal is offered and the groups say they are old.
        if (job.kind == ListJob::DupeRemoval) {
            EXPECT_EQ(f.txtCountA1->text().toStdString(), std::to_string(total));
            EXPECT_EQ(f.txtCountA2->text(), QStringLiteral("0"));
        } else {
            EXPECT_EQ(f.txtCountA1->text(), QString());
            EXPECT_EQ(f.txtCountA2->text(), QString());
            EXPECT_FALSE(f.cmdRemov1->isEnabled());
            EXPECT_EQ(ctl<QLabel>(f, "lblSearch_Results")->text().toStdString(), kGroupsStale.toStdString());
        }

        // The near-duplicate pairs: Convert shows its pair with the moved
        // counts; any other job takes the pairs off the page.
        if (job.kind == ListJob::NearConvert) {
            ASSERT_NE(f.DataRepeater1->model(), nullptr);
            EXPECT_TRUE(f.cmdConvert2->isEnabled());
        } else {
            EXPECT_EQ(f.DataRepeater1->model(), nullptr);
            EXPECT_EQ(f.txtPairs->text(), QStringLiteral("0"));
            EXPECT_FALSE(f.cmdConvert2->isEnabled());
        }

        // The distinct values, once their page is in sight, count the list as it is now.
        show(f, kColumnCleaner);
        EXPECT_EQ(listed(f).join(QStringLiteral(" / ")).toStdString(), freshCounts().join(QStringLiteral(" / ")).toStdString());
        EXPECT_EQ(f.lstOld->topLevelItemCount(), 0);

        // The Statistics, once in sight, score the list as it is now.
        show(f, kStatistics);
        EXPECT_EQ(nameScore(f).toStdString(), freshNameScore().toStdString());

        // The E-Mail Cleaner: its own fixes check the column again; after any
        // other job it says that its check is of the list as it was.
        show(f, kEmail);
        EXPECT_EQ(ctl<QLabel>(f, "lblStale")->isVisibleTo(&f), job.kind != ListJob::EmailFix);

        closeAndRebuild();
    }
}

// A view in sight while another window changes the list (the grid's Replace
// dialog stays open beside the pages) follows at once, without being shown again.
TEST_F(ListChange, AViewInSightFollowsAtOnce)
{
    const struct {
        const char* view;
        int tab;
    } views[] = {{"the distinct values", kColumnCleaner}, {"the E-Mail Cleaner", kEmail}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.view);
        frmdataform& f = frmdataform::instance();
        countEverything(f);
        if (HasFatalFailure())
            return;
        show(f, v.tab);
        workbench::GridModel* grid = f.gridModel();
        ASSERT_TRUE(grid->setData(grid->index(2, 0), QStringLiteral("Smith")));
        QCoreApplication::processEvents();
        ASSERT_EQ(f.tab1->currentIndex(), v.tab);
        if (v.tab == kColumnCleaner) {
            EXPECT_EQ(listed(f).join(QStringLiteral(" / ")).toStdString(),
                      freshCounts().join(QStringLiteral(" / ")).toStdString());
        } else {
            EXPECT_TRUE(ctl<QLabel>(f, "lblStale")->isVisibleTo(&f));
            EXPECT_FALSE(ctl<QPushButton>(f, "cmdRemoveInvalid")->isEnabled());
        }
        closeAndRebuild();
    }
}

// A deleted row moves the grid's current cell: the status panel names the
// row the cell is on now, never one past the records left.
TEST_F(ListChange, StatusAfterADeletedRowNamesTheRowTheCellIsOn)
{
    const struct {
        int row;
        long expectedRow;   ///< 0: the cell is on the empty row for a new record
    } cases[] = {{0, 1}, {1, 2}, {4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        frmdataform& f = frmdataform::instance();
        show(f, kDataTable);
        f.DBGridData->setCurrentIndex(f.gridModel()->index(c.row, 0));
        MDIMain::instance().command(QStringLiteral("delrow"))->trigger();
        EXPECT_EQ(glngTotalRecords, 4);
        EXPECT_EQ(glngCurRow, c.expectedRow);
        EXPECT_EQ(MDIMain::instance().panelText(1).toStdString(),
                  workbench::statusText(4, QStringLiteral("Name"), c.expectedRow).toStdString());

        closeAndRebuild();
    }
}

} // namespace
