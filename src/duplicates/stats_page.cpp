// The Statistics page, the grid filter of a duplicate group and the
// near-duplicate review's Convert and Clear Selection. The counting, the
// filters and the conversion are stats:: and neardup:: functions; this file
// only reads the controls, calls them and shows what they return.
#include "app/mdimain.h"
#include "common/general.h"
#include "duplicates/conversion.h"
#include "duplicates/page_parts.h"
#include "duplicates/pages.h"
#include "duplicates/statistics.h"
#include "platform/jet/error.h"
#include "platform/jet/recordset.h"
#include "platform/ui/job.h"
#include "platform/ui/statement_job.h"
#include "platform/ui/ui.h"
#include "workbench/datacontrol.h"
#include "workbench/frmdataform.h"
#include "workbench/gridtools.h"
#include "workbench/page_helpers.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QValueAxis>

namespace duplicates {
namespace {

// Combo1_Click and flex1_DblClick compare the combo's current text to these two; since the combo
// is editable, any other typed text is ignored by the count and refused by the filter.
const QString kCompleted = QStringLiteral("Completed Columns");
const QString kIncomplete = QStringLiteral("Incomplete Columns");
constexpr int kStatsTab = 1;   ///< the Statistics tab
// The position in this list is the chart type: 0 bars, 1 line, 2 area, 3 step.
const QStringList kChartTypes = {QStringLiteral("Bar Chart"), QStringLiteral("Line Chart"), QStringLiteral("Area Chart"),
                                 QStringLiteral("Step Chart")};

using workbench::px;

using jet::describe;

// The work database is the global path, or sysfls.sys in the program folder when that path is
// empty.
QString workDbPath()
{
    return general::gstrWorkDBPath.isEmpty() ? general::programFolder() + QStringLiteral("/sysfls.sys")
                                             : general::gstrWorkDBPath;
}

/// The type of the grid's field name, or throws the data layer's missing-item error.
int gridFieldType(frmdataform& f, const QString& name)
{
    // A grid without a recordset gives index -1, so it throws the same missing-item error as an
    // unknown name.
    jet::Recordset* rs = f.gridData->Recordset();
    const int i = rs ? rs->fieldIndex(name) : -1;
    if (i < 0)
        throw jet::JetError(jet::errNoField, QStringLiteral("Item not found in this collection."));
    return rs->field(i).type;
}

// ---- Statistics ------------------------------------------------------------------------

class StatsPage : public QObject {
public:
    // The page is a child of the form, so it goes when the form goes; build runs here so every
    // widget and connection exists before any signal can reach it.
    explicit StatsPage(frmdataform& form) : QObject(&form), f(form) { build(); }

private:
    void build();
    void Combo1_Click();
    /// The list changed: scores on screen are counted again, now when the
    /// page is in sight, else when it is shown.
    void listChanged();
    void countAgainIfStale();
    void GraphCombo_Click();
    void flex1_DblClick(int row);
    void drawChart();
    void buildChooser();
    void move(QListWidget* from, QListWidget* to, bool all);
    void Set_Column_Move_Buttons();

    // The form outlives this reference because the page is its child.
    frmdataform& f;
    QComboBox* GraphCombo = nullptr;
    QPushButton* cmdrefresh = nullptr;
    QProgressBar* pbar2 = nullptr;
    QLabel* lblprocessingstats = nullptr;
    QChartView* chartView_ = nullptr;
    QPushButton* cmdMove = nullptr;
    QPushButton* cmdMoveAll = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdBackAll = nullptr;
    int chartType_ = 0;   ///< index into kChartTypes
    std::vector<std::pair<QString, double>> shown_;   ///< the chart's labels and scores
    bool stale_ = false;   ///< the list changed since the scores were counted
};

void StatsPage::build()
{
    f.cmbStatistics->addItems({kCompleted, kIncomplete});
    // Editable with NoInsert: typed text never becomes an item.
    f.cmbStatistics->setEditable(true);
    f.cmbStatistics->setInsertPolicy(QComboBox::NoInsert);

    QLayout* frameLayout = f.frmstats->layout();
    auto* controls = new QHBoxLayout;
    GraphCombo = new QComboBox(f.frmstats);
    GraphCombo->setObjectName(QStringLiteral("GraphCombo"));
    GraphCombo->setEditable(true);
    GraphCombo->setInsertPolicy(QComboBox::NoInsert);
    GraphCombo->addItems(kChartTypes);
    // No chart type is chosen at first; the combo shows a prompt and stays disabled, like Refresh,
    // until the first count has run.
    GraphCombo->setCurrentIndex(-1);
    GraphCombo->setEditText(QStringLiteral("Choose Chart Type"));
    GraphCombo->setEnabled(false);
    cmdrefresh = new QPushButton(QStringLiteral("&Refresh"), f.frmstats);
    cmdrefresh->setObjectName(QStringLiteral("cmdrefresh"));
    cmdrefresh->setToolTip(QStringLiteral("Refresh the graph"));
    cmdrefresh->setEnabled(false);
    lblprocessingstats = new QLabel(QStringLiteral("Processing"), f.frmstats);
    lblprocessingstats->setObjectName(QStringLiteral("lblprocessingstats"));
    pbar2 = new QProgressBar(f.frmstats);
    pbar2->setObjectName(QStringLiteral("pbar2"));
    pbar2->setTextVisible(false);
    lblprocessingstats->hide();
    pbar2->hide();
    auto* lblclick = new QLabel(QStringLiteral("Double Click on the Required Column to Filter Data Table"), f.frmstats);
    lblclick->setObjectName(QStringLiteral("lblclick"));
    controls->addWidget(lblclick);
    controls->addWidget(lblprocessingstats);
    controls->addWidget(pbar2, 1);
    controls->addWidget(GraphCombo);
    controls->addWidget(cmdrefresh);
    // The controls go just above the chart placeholder, and only when the frame's layout is a box
    // layout; otherwise they are not laid out at all.
    if (auto* box = qobject_cast<QBoxLayout*>(frameLayout))
        box->insertLayout(box->indexOf(f.MSChart1), controls);

    // The chart takes the placeholder's place in the frame.
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Statistics Chart will appear Here!"));
    chart->legend()->hide();
    // The view is a child of the placeholder and fills it with zero margins.
    chartView_ = new QChartView(chart, f.MSChart1);
    chartView_->setObjectName(QStringLiteral("MSChart1View"));
    auto* holder = new QVBoxLayout(f.MSChart1);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(chartView_);

    connect(f.cmbStatistics, &QComboBox::activated, this, [this](int) { Combo1_Click(); });
    connect(cmdrefresh, &QPushButton::clicked, this, [this] { Combo1_Click(); });
    connect(GraphCombo, &QComboBox::activated, this, [this](int) { GraphCombo_Click(); });
    connect(f.flex1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { flex1_DblClick(row); });
    // Any change to the list of values may change the scores on screen.
    connect(&f, &frmdataform::listChangedBy, this, [this](ListJob) { listChanged(); });
    // Returning to the Statistics tab counts again when the scores went stale while the tab was
    // hidden.
    connect(f.tab1, &QTabBar::currentChanged, this, [this](int index) {
        if (index == kStatsTab)
            countAgainIfStale();
    });
    buildChooser();
}

void StatsPage::listChanged()
{
    // Nothing has been counted yet, so there is nothing to count again.
    if (shown_.empty())
        return;   // no scores on screen
    stale_ = true;
    if (f.tab1->currentIndex() == kStatsTab)
        countAgainIfStale();
}

void StatsPage::countAgainIfStale()
{
    if (!stale_)
        return;
    // While another job runs, the recount waits for it to end; stale_ stays true meanwhile, so a
    // tab change can still trigger it.
    if (ui::jobRunning()) {
        ui::whenNoJob(this, [this] { countAgainIfStale(); });
        return;
    }
    // stale_ is cleared even when no columns are selected, so an empty choice does not raise the
    // "select a column" message on every change.
    stale_ = false;
    if (f.lstRight->count() > 0)
        Combo1_Click();
}

// ---- the column chooser ----------------------------------------------------------------

void StatsPage::buildChooser()
{
    // The two lists stand side by side in the frame; captions go above them
    // and the four move buttons between them.
    QBoxLayout* lists = nullptr;
    // The last layout that holds both lists is used; when none does, the lists stay as they are
    // and the captions and buttons are not laid out.
    for (QBoxLayout* l : f.frmstats->findChildren<QBoxLayout*>())
        if (l->indexOf(f.lstleft) >= 0 && l->indexOf(f.lstRight) >= 0)
            lists = l;
    const auto captioned = [this](QListWidget* list, const QString& caption, const char* name) {
        auto* c = new QVBoxLayout;
        auto* label = new QLabel(caption, f.frmstats);
        label->setObjectName(QString::fromLatin1(name));
        c->addWidget(label);
        c->addWidget(list, 1);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return c;
    };
    const auto button = [this](const char* caption, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(caption), f.frmstats);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedWidth(px(600));
        return b;
    };
    cmdMove = button(">", "cmdMove");
    cmdMoveAll = button(">>", "cmdMoveAll");
    cmdBack = button("<", "cmdBack");
    cmdBackAll = button("<<", "cmdBackAll");
    // Both lists are taken out and added back so the order becomes left list, buttons, right list.
    if (lists) {
        lists->removeWidget(f.lstleft);
        lists->removeWidget(f.lstRight);
        lists->addLayout(captioned(f.lstleft, QStringLiteral("Columns"), "lblColumns"), 1);
        auto* buttons = new QVBoxLayout;
        buttons->addStretch(1);
        for (QPushButton* b : {cmdMove, cmdMoveAll, cmdBack, cmdBackAll})
            buttons->addWidget(b);
        buttons->addStretch(1);
        lists->addLayout(buttons);
        lists->addLayout(captioned(f.lstRight, QStringLiteral("Selected Columns"), "lblSelectedColumns"), 1);
    }
    // connectChooser wires the four buttons and double-clicks to move, and selection changes to
    // the button update.
    connectChooser(
        this, f.lstleft, f.lstRight, {cmdMove, cmdMoveAll, cmdBack, cmdBackAll},
        [this](QListWidget* from, QListWidget* to, bool all) { move(from, to, all); },
        [this] { Set_Column_Move_Buttons(); });
    // The lists are filled when the tab is first shown.
    connect(f.tab1, &QTabBar::currentChanged, this, [this] { Set_Column_Move_Buttons(); });
    // Sets the buttons for the lists' initial contents.
    Set_Column_Move_Buttons();
}

void StatsPage::move(QListWidget* from, QListWidget* to, bool all)
{
    // With neither all nor a selection, only the current entry moves; with no current entry,
    // nothing moves.
    if (all || !from->selectedItems().isEmpty())
        moveEntries(from, to, all);
    else if (from->currentRow() >= 0)
        to->addItem(from->takeItem(from->currentRow()));
    // The first entry of each list becomes its current one, unselected: the
    // next ">" or "<" takes it unless the user selects others.
    for (QListWidget* l : {from, to}) {
        // Clearing the selection with NoUpdate leaves the first entry current but unselected,
        // which setMoveButtons still counts as something to move.
        l->clearSelection();
        if (l->count() > 0)
            l->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    }
    Set_Column_Move_Buttons();
}

void StatsPage::Set_Column_Move_Buttons()
{
    setMoveButtons({cmdMove, cmdMoveAll, cmdBack, cmdBackAll}, f.lstleft, f.lstRight);
}

// Counts the selected columns and fills the grid, the total label and the chart. The Statistics
// combo, Refresh and a stale recount all lead here.
void StatsPage::Combo1_Click()
{
    // A click during another job is ignored, not queued.
    if (ui::jobRunning())
        return;
    if (f.lstRight->count() == 0) {
        ui::msgBox(QStringLiteral("Please Select at least 1 column"), ui::vbExclamation | ui::vbOKOnly);
        return;
    }
    const QString choice = f.cmbStatistics->currentText();
    // Typed text other than the two choices does nothing.
    if (choice != kCompleted && choice != kIncomplete)
        return;
    const bool completed = choice == kCompleted;
    stale_ = false;
    lblprocessingstats->show();
    pbar2->show();
    // repaint shows the label and bar at once, before the counting holds the page.
    f.frmstats->repaint();
    ui::setPointer(&f, ui::Pointer::Hourglass);

    std::vector<stats::Column> columns;
    QString failure;
    try {
        // At most 255 selected columns are measured, and the bar's range matches that number.
        const int n = std::min(f.lstRight->count(), 255);
        pbar2->setRange(0, n);
        pbar2->setValue(0);
        for (int i = 0; i < n; ++i) {
            const QString name = f.lstRight->item(i)->text();
            // gridFieldType throws before the database is opened when a selected name is not a
            // grid field; the catch below reports it.
            columns.push_back({name, gridFieldType(f, name)});
        }
        // A fresh connection to the work database is opened for each run.
        jet::Database db = jet::Database::open(workDbPath());
        // One job from the first count to the last: the page repaints and
        // what the user does meanwhile is dropped, not done afterwards.
        stats::Result r;
        {
            const ui::StatementJob job(db.connection());
            // Only step is overridden: it moves the bar to the number of columns done and pumps so
            // the bar repaints between counts.
            struct ColumnsDone : common::Progress {
                QProgressBar* bar;
                explicit ColumnsDone(QProgressBar* b) : bar(b) {}
                void step(qint64 done) override
                {
                    bar->setValue(int(done));
                    ui::StatementJob::pump();
                }
            } progress(pbar2);
            // computeStatistics does not throw, so a failure comes back in r.error and r.ok.
            r = stats::computeStatistics(db, columns, completed, progress);
        }
        // Entries already measured keep their new values, even when a later one failed.
        for (size_t i = 0; i < r.columns.size(); ++i) {
            // The global arrays are filled from index 1, one entry per measured column.
            general::gstrStatColumns[i + 1] = r.columns[i].name;
            general::gdblStatCounts[i + 1] = double(r.columns[i].count);
            general::gdblStatScores[i + 1] = r.columns[i].score;
        }
        if (!r.ok) {
            failure = r.error;
        } else {
            // On success the bar is shown full before it is reset below.
            pbar2->setValue(n);
            shown_.clear();
            for (const stats::ColumnScore& s : r.columns)
                shown_.emplace_back(s.name.left(20), s.score);
            f.lblscore->setText(stats::totalScoreText(r.total));
            f.lblscore->show();
            // clear removes headers too, so they are set again. Column 0 is hidden; names go in
            // column 1, which flex1_DblClick reads, and scores in column 2.
            f.flex1->clear();
            f.flex1->setColumnCount(3);
            f.flex1->setRowCount(int(r.columns.size()));
            f.flex1->setHorizontalHeaderLabels({QString(), QStringLiteral("Column Name"), QStringLiteral("Score")});
            f.flex1->setColumnHidden(0, true);
            // The name column is narrower once there are nine or more rows.
            f.flex1->setColumnWidth(1, px(r.columns.size() < 9 ? 4027 : 3785));
            f.flex1->setColumnWidth(2, px(1420));
            for (int i = 0; i < int(r.columns.size()); ++i) {
                f.flex1->setItem(i, 1, new QTableWidgetItem(r.columns[size_t(i)].name));
                f.flex1->setItem(i, 2, new QTableWidgetItem(stats::scoreText(r.columns[size_t(i)].score)));
            }
            f.flex1->show();
        }
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    // This cleanup runs after success and failure alike.
    pbar2->setValue(0);
    pbar2->hide();
    lblprocessingstats->hide();
    ui::setPointer(&f, ui::Pointer::Default);
    GraphCombo->setEditText(QStringLiteral("Bar Chart"));   // the text only: the chart keeps its type
    GraphCombo->setEnabled(true);
    cmdrefresh->setEnabled(true);
    // Only a successful run redraws; a failure leaves the previous chart and shown_ as they were.
    if (failure.isEmpty())
        drawChart();
    // The title is cleared after each run, so the placeholder text goes even when nothing is
    // drawn.
    chartView_->chart()->setTitle(QString());
    if (!failure.isEmpty())
        ui::msgBox(failure, ui::vbCritical | ui::vbOKOnly);
}

void StatsPage::GraphCombo_Click()
{
    if (ui::jobRunning())
        return;
    // The index in kChartTypes is the chart type; edited text matching no entry gives -1 and
    // changes nothing.
    const int type = int(kChartTypes.indexOf(GraphCombo->currentText()));
    if (type < 0)
        return;
    chartType_ = type;
    drawChart();
}

// Rebuilds the chart from shown_ and chartType_: everything old is removed first, then one series
// is drawn on a category axis and a 0 to 100 value axis.
void StatsPage::drawChart()
{
    QChart* chart = chartView_->chart();
    chart->removeAllSeries();
    // A removed axis is no longer the chart's: it goes with its removal.
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
    // Without scores the chart stays empty and has no axes.
    if (shown_.empty())
        return;
    QStringList labels;
    for (const auto& s : shown_)
        labels << s.first;
    auto* x = new QBarCategoryAxis;
    x->setTitleText(QStringLiteral("Column Names"));
    x->append(labels);
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("Score %"));
    y->setRange(0, 100);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    QAbstractSeries* series = nullptr;
    // Type 0 draws bars; every other type draws a line series through one point per category.
    if (chartType_ == 0) {
        auto* set = new QBarSet(QStringLiteral("Score"));
        for (const auto& s : shown_)
            *set << s.second;
        auto* bars = new QBarSeries;
        bars->append(set);
        series = bars;
    } else {
        // Categories sit at 0, 1, 2 ... on the bar axis; a step holds each value up to the next.
        auto* line = new QLineSeries;
        for (size_t i = 0; i < shown_.size(); ++i) {
            // For a step, each point after the first repeats the previous value at the new x
            // first. Example: scores 80, 40, 60 give (0,80), (1,80), (1,40), (2,40), (2,60).
            if (chartType_ == 3 && i > 0)
                line->append(double(i), shown_[i - 1].second);
            line->append(double(i), shown_[i].second);
        }
        if (chartType_ == 2) {
            auto* area = new QAreaSeries(line);
            // The area does not own the line it is built on, so the line is made its child and
            // goes when the area goes.
            line->setParent(area);
            series = area;
        } else {
            series = line;
        }
    }
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

// Filters the data grid to the clicked column's completed or incomplete records and switches to
// the grid tab.
void StatsPage::flex1_DblClick(int row)
{
    if (ui::jobRunning())
        return;
    using namespace general;
    try {
        const QTableWidgetItem* item = f.flex1->item(row, 1);
        const QString name = item ? item->text() : QString();
        // A row without a name item gives an empty name, which gridFieldType rejects by throwing;
        // the catch shows the message.
        const int type = gridFieldType(f, name);
        const QString choice = f.cmbStatistics->currentText();
        if (choice != kCompleted && choice != kIncomplete) {
            ui::msgBox(QStringLiteral("Unknown Statistics Type"), ui::vbOKOnly);
            return;
        }
        const bool completed = choice == kCompleted;
        // The filter type is stored before the condition is checked, so it is set even when the
        // type has no filter.
        gstrStatFilterType = completed ? QStringLiteral("Completed Column") : QStringLiteral("Incomplete Column");
        const std::optional<QString> condition = stats::filterCondition({name, type}, completed);
        if (!condition) {
            ui::msgBox(QString::fromLatin1(stats::kUnknownType), ui::vbOKOnly);
            return;
        }
        gstrFilter = *condition;
        MDIMain& main = MDIMain::instance();
        main.Refresh_DataTbl();
        // When the form reports a refused refresh, the page stays as it is and the column is not
        // stored.
        if (f.takeRefusedRefresh())
            return;
        f.frmstats->hide();
        // After switching to the grid tab, the first row at the filtered column is scrolled to the
        // top, which brings that column into view.
        f.tab1->setCurrentIndex(0);
        if (jet::Recordset* rs = f.gridData->Recordset()) {
            const int col = rs->fieldIndex(name);
            if (col >= 0 && f.DBGridData->model() && f.DBGridData->model()->rowCount() > 0)
                f.DBGridData->scrollTo(f.DBGridData->model()->index(0, col), QAbstractItemView::PositionAtTop);
        }
        gstrStatFilterColumn = name;
        main.FilterONStatistics();
    } catch (const std::exception& e) {
        ui::msgBox(describe(e), ui::vbOKOnly);
    }
}

// ---- a duplicate group as the grid's filter ------------------------------------------

void flxDupes_DblClick(frmdataform& f, const QModelIndex& index)
{
    // Makes the double-clicked duplicate group the grid's filter, built from that group's values
    // and the matching tblData column types.
    if (ui::jobRunning())
        return;
    using namespace general;
    jet::Recordset* groups = f.Data2->Recordset();
    // The row must lie inside the groups' recordset; an invalid index or a missing recordset does
    // nothing.
    if (!index.isValid() || !groups || index.row() >= groups->recordCount())
        return;
    try {
        // One row of tblData is read only for its field types.
        auto sample = dbWork.openRecordset(QStringLiteral("SELECT TOP 1 * FROM tblData;"), jet::dbOpenSnapshot);
        std::vector<dupes::Column> columns;
        std::vector<jet::Value> values;
        const std::vector<jet::Value>& row = groups->rowAt(index.row());
        // Field 0 of the groups is skipped; every later field must also exist in tblData, and its
        // value is taken from the same position in the clicked row.
        for (int c = 1; c < groups->fieldCount(); ++c) {
            const QString name = groups->field(c).name;
            const int at = sample->fieldIndex(name);
            if (at < 0)
                throw jet::JetError(jet::errNoField, QStringLiteral("Item not found in this collection."));
            columns.push_back({name, sample->field(at).type});
            values.push_back(row[size_t(c)]);
        }
        // The sample is closed before the refresh reads tblData again.
        sample->close();
        gstrFilter = dupes::groupFilter(columns, values);
        MDIMain& main = MDIMain::instance();
        main.Refresh_DataTbl();
        // A refused refresh leaves the tab and the sort commands as they were.
        if (f.takeRefusedRefresh())
            return;
        f.DBGridData->show();
        f.tab1->setCurrentIndex(0);
        main.FilterONDupes();
        // The small toolbar's Sort Descending and the grid pop-up's sort items
        // go off while a group is shown; the main menu's sorting stays as it
        // is. Filter Off gives all three back.
        if (QAction* des = main.command(QStringLiteral("Toolbar2:13")))
            des->setEnabled(false);
        for (const char* name : {"mnudescending", "mnuascending"})
            if (QAction* a = frmbitmaps::item(QString::fromLatin1(name)))
                a->setEnabled(false);
        ui::setPointer(&f, ui::Pointer::Arrow);
    } catch (const std::exception& e) {
        ui::msgBox(describe(e), ui::vbOKOnly);
    }
}

// ---- Convert and Clear Selection -------------------------------------------------------

void rebindPairs(frmdataform& f)
{
    // Points the pairs list at tblSpecSearch1 in the work database and reloads it; Clear and
    // Convert call this after closing the list's database.
    f.nearPairsData->setDatabaseName(workDbPath());
    f.nearPairsData->setRecordSource(QStringLiteral("tblSpecSearch1"));
    f.nearPairsData->Refresh();
}

// When clearMarks throws, rebindPairs is not reached and the pairs list stays closed until the
// next rebind.
void cmdClear_Click(frmdataform& f)
{
    try {
        f.nearPairsData->closeDatabase();   // the list's own connection would block the write
        neardup::clearMarks(general::dbWork);
        rebindPairs(f);
    } catch (const std::exception& e) {
        ui::msgBox(describe(e), ui::vbCritical | ui::vbOKOnly);
    }
}

// Converts the marked pairs of the shown near-duplicate search, then reloads the pairs list and
// reports the outcome.
void cmdConvert2_Click(frmdataform& f)
{
    // Either widget may be absent, so every use below checks for null.
    auto* bar = f.frAdozIvidor->findChild<QProgressBar*>(QStringLiteral("PBar4"));
    auto* barLabel = f.frAdozIvidor->findChild<QLabel*>(QStringLiteral("lblPBar4"));
    const auto record = shownNearSearch(f);
    const QString column = f.cmbColumn1->currentText();
    // Marks belong to the pairs of one search of one column: anything else would rewrite the wrong values.
    if (!record || !record->allowsConversionOf(column)) {
        ui::msgBox(QString::fromLatin1(neardup::kNothingToConvert), ui::vbCritical | ui::vbOKOnly);
        return;
    }
    ui::setPointer(&f, ui::Pointer::Hourglass);
    f.lblPairs->hide();
    f.txtPairs->hide();
    if (bar) {
        // The bar starts at 1, and each conversion step moves it to 1 + step.
        bar->setRange(0, 14);
        bar->setValue(1);
        bar->show();
    }
    if (barLabel) {
        barLabel->setText(QStringLiteral("Converting...Press Ctrl+Break to stop"));
        barLabel->show();
    }
    f.repaint();

    f.nearPairsData->closeDatabase();   // its connection reads tblSpecSearch1, which the conversion writes
    neardup::ConversionResult r;
    {
        // One job: the page repaints and what the user does meanwhile is dropped.
        const ui::StatementJob job(general::dbWork.connection());
        neardup::ConversionOptions options;
        // bar is captured by value, so a missing bar still pumps the page.
        options.beforeStep = [bar](int step) {
            if (bar)
                bar->setValue(1 + step);
            ui::StatementJob::pump();
        };
        // The column conversion rewrites is the one the search record holds, which
        // allowsConversionOf has already matched against the combo's text.
        r = neardup::convertMarkedPairs(general::dbWork, record->column, options);
    }
    // A conversion failure is reported in preference to a later failure to reload the list.
    QString failure = r.ok ? QString() : r.message;
    try {
        // The list is reloaded whether or not the conversion succeeded, since its database was
        // closed before the conversion.
        rebindPairs(f);
    } catch (const std::exception& e) {
        if (failure.isEmpty())
            failure = describe(e);
    }
    if (bar)
        bar->hide();
    if (barLabel)
        barLabel->hide();
    f.lblPairs->show();
    f.txtPairs->show();
    // The values of the column changed: the pairs show their moved counts,
    // and every other view of the list follows (the distinct values are
    // listed again and the Column Cleaner's choices, made on the old ones, go).
    if (r.ok)
        f.listChanged(ListJob::NearConvert);
    ui::setPointer(&f, ui::Pointer::Default);
    if (failure.isEmpty())
        ui::msgBox(QString::fromLatin1(neardup::kConversionSucceeded), ui::vbInformation | ui::vbOKOnly);
    else
        ui::msgBox(failure, ui::vbCritical | ui::vbOKOnly);
}

} // namespace

// Entries move in list order, so they keep their order in the target. Example: A, B, C with A and
// C selected: A is taken at 0, B moves up to 0 and i becomes 1, then C is taken; the target gains
// A, C.
void moveEntries(QListWidget* from, QListWidget* to, bool all)
{
    int i = 0;
    while (i < from->count()) {
        if (all || from->item(i)->isSelected())
            to->addItem(from->takeItem(i));   // the next entry moves up into place i
        else
            ++i;
    }
}

void setMoveButtons(const MoveButtons& b, const QListWidget* left, const QListWidget* right)
{
    const auto canMoveOne = [](const QListWidget* l) {
        // A single move is allowed with a current entry or any selection, matching move's fallback
        // to the current row.
        return (l->count() > 0 && l->currentRow() >= 0) || !l->selectedItems().isEmpty();
    };
    b.move->setEnabled(canMoveOne(left));
    b.moveAll->setEnabled(left->count() > 0);
    b.back->setEnabled(canMoveOne(right));
    b.backAll->setEnabled(right->count() > 0);
}

// A double-click on an entry moves like a single-arrow click: the selection, or the current entry
// when nothing is selected.
void connectChooser(QObject* owner, QListWidget* left, QListWidget* right, const MoveButtons& b,
                    const std::function<void(QListWidget* from, QListWidget* to, bool all)>& move,
                    const std::function<void()>& refresh)
{
    QObject::connect(b.move, &QPushButton::clicked, owner, [=] { move(left, right, false); });
    QObject::connect(b.back, &QPushButton::clicked, owner, [=] { move(right, left, false); });
    QObject::connect(b.moveAll, &QPushButton::clicked, owner, [=] { move(left, right, true); });
    QObject::connect(b.backAll, &QPushButton::clicked, owner, [=] { move(right, left, true); });
    QObject::connect(left, &QListWidget::itemDoubleClicked, owner, [=] { move(left, right, false); });
    QObject::connect(right, &QListWidget::itemDoubleClicked, owner, [=] { move(right, left, false); });
    // A click changes the selection, and with it what ">" and "<" may do.
    QObject::connect(left, &QListWidget::itemSelectionChanged, owner, refresh);
    QObject::connect(right, &QListWidget::itemSelectionChanged, owner, refresh);
}

// The page is parented to the form in its constructor, so the form owns and deletes it.
void installStatistics(frmdataform& form) { new StatsPage(form); }

// The lambda captures the form by reference; the connection is owned by the form, so it cannot
// outlive it.
void installGroupFilter(frmdataform& form)
{
    QObject::connect(form.flxDupes, &QAbstractItemView::doubleClicked, &form,
                     [&form](const QModelIndex& index) { flxDupes_DblClick(form, index); });
}

void installConversion(frmdataform& form)
{
    auto* cmdClear = new QPushButton(QStringLiteral("Clear Selection"), form.frAdozIvidor);
    cmdClear->setObjectName(QStringLiteral("cmdClear"));
    form.cmdConvert2->setToolTip(QStringLiteral("Replace the selected duplicates by their originals"));
    // Beside Convert, in whichever row the page put it.
    const QList<QBoxLayout*> rows = form.frAdozIvidor->findChildren<QBoxLayout*>();
    // Clear goes just before Convert in the first row that holds Convert; when no row holds it,
    // the button is created without being laid out.
    for (QBoxLayout* row : rows) {
        const int at = row->indexOf(form.cmdConvert2);
        if (at >= 0) {
            row->insertWidget(at, cmdClear);
            break;
        }
    }
    QObject::connect(cmdClear, &QPushButton::clicked, &form, [&form] { cmdClear_Click(form); });
    QObject::connect(form.cmdConvert2, &QPushButton::clicked, &form, [&form] { cmdConvert2_Click(form); });
}

} // namespace duplicates
