#include "ui/historywindow.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include "discovery/address.h"
#include "ui/celltooltip.h"
#include "ui/columnfit.h"
#include "ui/presencestrip.h"
#include "ui/timetext.h"

namespace lumo {
namespace {

constexpr int kRowsMeasuredForWidth = 64;
// The narrowest that a maker, a name or a remark is cut to, so that all columns fit a small screen.
constexpr int kNarrowestText = 72;
constexpr QSize kPreferredSize(1240, 420);
// Room left on the screen for the window manager's frame around the window.
constexpr QSize kFrameRoom(32, 64);
// The strip's marks, oldest to newest.
QString presenceLegend() {
    return QStringLiteral(
               "Oldest to newest/从旧到新\n"
               "%1 answered/已响应\n"
               "%2 there without an answer/在场但未响应\n"
               "%3 absent/不在场")
        .arg(QChar(kAnsweredMark), QChar(kSilentMark), QChar(kAbsentMark));
}

// The strip as a screen reader says it: how many scans of each kind, newest last.
QString presenceSaid(const QString& strip) {
    return QStringLiteral(
               "answered in %1, present without an answer in %2, absent from %3 of the last %4 scans")
        .arg(strip.count(QChar(kAnsweredMark)))
        .arg(strip.count(QChar(kSilentMark)))
        .arg(strip.count(QChar(kAbsentMark)))
        .arg(strip.size());
}

// The table's header, whose sections keep room for the sort arrow as the style draws it, on the
// right of the sorted one (half its height and two margins), where Qt would keep its whole height
// and a margin beside every title.
class HistoryHeader : public QHeaderView {
public:
    HistoryHeader() : QHeaderView(Qt::Horizontal) {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        if (isSortIndicatorShown()) {
            const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
            size.rwidth() += size.height() / 2 + 2 * margin - (size.height() + margin);
        }
        return size;
    }
};

// The table of the window, which asks for a context menu on a row and shows cut texts whole in
// their tooltips.
class HistoryTable : public QTableView {
public:
    explicit HistoryTable(HistoryWindow* window) : m_window(window) {}

    // The width that the rows in and around view ask of column.
    int contentWidth(int column) const { return sizeHintForColumn(column); }

protected:
    bool viewportEvent(QEvent* event) override {
        if (event->type() != QEvent::ToolTip) {
            return QTableView::viewportEvent(event);
        }
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        return showCellTooltip(*this, static_cast<QHelpEvent*>(event), option);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        const QModelIndex index =
            event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
        const QPoint at = event->reason() == QContextMenuEvent::Mouse || !index.isValid()
                              ? event->globalPos()
                              : viewport()->mapToGlobal(visualRect(index).center());
        emit m_window->menuRequested(index.isValid() ? index.row() : -1, at);
    }

private:
    HistoryWindow* m_window;
};

}  // namespace

QString historyColumnTitle(int column) {
    switch (column) {
        case HistoryMac: return QStringLiteral("MAC");
        case HistoryVendor: return QStringLiteral("Vendor/厂商");
        case HistoryName: return QStringLiteral("Name/名称");
        case HistoryRemark: return QStringLiteral("Remark/备注");
        case HistoryLastIp: return QStringLiteral("Last IP/最后地址");
        case HistoryFirstSeen: return QStringLiteral("First seen/首次发现");
        case HistoryLastSeen: return QStringLiteral("Last seen/最后发现");
        case HistoryScans: return QStringLiteral("Scans seen/出现次数");
        case HistoryPresence: return QStringLiteral("Presence/在场");
        default: return {};
    }
}

void HistoryTableModel::setRows(std::vector<HistoryRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // What the filter searches, written out once: a keystroke then costs one search a row.
    m_searchText.clear();
    m_searchText.reserve(m_rows.size());
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
        QString text;
        for (int column = 0; column < HistoryPresence; ++column) {
            text += data(index(row, column)).toString() + QChar(u'\n');
        }
        m_searchText.push_back(std::move(text));
    }
    endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kHistoryColumns;
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section == HistoryPresence) {
        return presenceLegend();
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return historyColumnTitle(section).replace(QLatin1Char('/'), QLatin1Char('\n'));
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_rows.size()) {
        return {};
    }
    const HistoryRow& row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == kHistorySortRole) {
        switch (index.column()) {
            case HistoryLastIp:
                return QVariant(static_cast<qulonglong>(addressSortKey(row.lastIp.toStdString())));
            case HistoryFirstSeen: return row.firstSeenMs;
            case HistoryLastSeen: return row.lastSeenMs;
            case HistoryScans: return row.scansSeen;
            default: return data(index, Qt::DisplayRole).toString().toCaseFolded();
        }
    }
    if (role == Qt::AccessibleTextRole && index.column() == HistoryPresence) {
        return presenceSaid(row.presence);
    }
    if (role == Qt::ToolTipRole && index.column() == HistoryPresence) {
        return presenceLegend();
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
        case HistoryMac: return row.mac;
        case HistoryVendor: return row.vendor;
        case HistoryName: return row.name;
        case HistoryRemark: return row.remark;
        case HistoryLastIp: return row.lastIp;
        case HistoryFirstSeen: return localMinuteText(row.firstSeenMs);
        case HistoryLastSeen: return localMinuteText(row.lastSeenMs);
        case HistoryScans: return row.scansSeen;
        case HistoryPresence: return row.presence;
        default: return {};
    }
}

HistoryFilter::HistoryFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(kHistorySortRole);
}

void HistoryFilter::setText(const QString& text) {
    m_text = text;
    invalidateFilter();
}

void HistoryFilter::setScope(HistoryScope scope) {
    m_scope = scope;
    invalidateFilter();
}

bool HistoryFilter::filterAcceptsRow(int sourceRow, const QModelIndex& /*sourceParent*/) const {
    const auto* model = static_cast<const HistoryTableModel*>(sourceModel());
    const HistoryRow& row = model->row(sourceRow);
    if ((m_scope == HistoryScope::New && !row.isNew) || (m_scope == HistoryScope::Gone && !row.isGone)) {
        return false;
    }
    return m_text.isEmpty() || model->searchText(sourceRow).contains(m_text, Qt::CaseInsensitive);
}

HistoryWindow::HistoryWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_model(new HistoryTableModel(this)),
      m_filterModel(new HistoryFilter(this)),
      m_table(new HistoryTable(this)),
      m_filter(new QLineEdit),
      m_scope(new QComboBox) {
    setWindowTitle(QStringLiteral("Device history/设备历史"));
    m_filterModel->setSourceModel(m_model);
    m_table->setHorizontalHeader(new HistoryHeader);
    m_table->setModel(m_filterModel);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(HistoryLastSeen, Qt::DescendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    // Columns fit the rows in view and those around them: measuring every row of a long history
    // would hold the window's thread for more than a frame.
    m_table->horizontalHeader()->setResizeContentsPrecision(kRowsMeasuredForWidth);
    // The strip beside the MAC, where no width of the screen or of the other columns hides it; the
    // model's order, which the export and the sort use, stays.
    m_table->horizontalHeader()->moveSection(HistoryPresence, HistoryVendor);
    m_table->setItemDelegateForColumn(HistoryPresence, new PresenceStripDelegate(m_table));
    m_filter->setClearButtonEnabled(true);
    m_filter->setPlaceholderText(
        QStringLiteral("Filter by MAC, vendor, name, remark or IP/按 MAC、厂商、名称、备注或地址筛选"));
    m_filter->setAccessibleName(QStringLiteral("Filter/筛选"));
    for (const char* scope : {"All/全部", "New/新设备", "Gone/已离开"}) {
        m_scope->addItem(QString::fromUtf8(scope));
    }
    m_scope->setAccessibleName(QStringLiteral("Scope/范围"));
    connect(m_filter, &QLineEdit::textChanged, m_filterModel, &HistoryFilter::setText);
    connect(m_scope, &QComboBox::currentIndexChanged, m_filterModel,
            [this](int index) { m_filterModel->setScope(static_cast<HistoryScope>(index)); });

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_filter, 1);
    controls->addWidget(m_scope);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_table, 1);
    // Closed as a desktop's windows are; a menu or the scope's list open takes Esc first.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    }
    resize(kPreferredSize.boundedTo(screen()->availableGeometry().size() - kFrameRoom));
}

void HistoryWindow::contextMenuEvent(QContextMenuEvent* event) {
    emit menuRequested(-1, event->globalPos());
}

void HistoryWindow::showOff(const QString& why) {
    auto* said = new QLabel(why);
    said->setObjectName(QStringLiteral("historyOff"));
    said->setTextFormat(Qt::PlainText);
    said->setWordWrap(true);
    said->setAlignment(Qt::AlignCenter);
    m_filter->hide();
    m_scope->hide();
    m_table->hide();
    layout()->addWidget(said);
    setWindowTitle(windowTitle() + QStringLiteral(" — ") + why);
}

void HistoryWindow::setRows(std::vector<HistoryRow> rows) {
    m_model->setRows(std::move(rows));
    measureColumns();
    fitColumns();
}

void HistoryWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitColumns();
}

// Each column asks for the wider of its content and its header; the makers, names and remarks
// may be cut to kNarrowestText, never narrower than their header.
void HistoryWindow::measureColumns() {
    const auto* table = static_cast<const HistoryTable*>(m_table);
    m_columnNeeds.clear();
    for (int column = 0; column < kHistoryColumns; ++column) {
        const int header = m_table->horizontalHeader()->sectionSizeHint(column);
        const int natural = std::max(header, table->contentWidth(column));
        const bool cut = column == HistoryVendor || column == HistoryName || column == HistoryRemark;
        m_columnNeeds.push_back({natural, cut ? std::max(header, kNarrowestText) : natural});
    }
}

void HistoryWindow::fitColumns() {
    if (m_columnNeeds.empty()) {
        return;
    }
    // The room beside a vertical scroll bar, there or not: a bar that comes and goes moves nothing.
    const int room =
        m_table->width() - 2 * m_table->frameWidth() - m_table->verticalScrollBar()->sizeHint().width();
    const std::vector<int> widths = lumo::fitColumns(m_columnNeeds, room);
    for (int column = 0; column < kHistoryColumns; ++column) {
        m_table->horizontalHeader()->resizeSection(column, widths[static_cast<std::size_t>(column)]);
    }
}

const HistoryRow* HistoryWindow::shownRow(int tableRow) const {
    const QModelIndex source = m_filterModel->mapToSource(m_filterModel->index(tableRow, 0));
    return source.isValid() ? &m_model->row(source.row()) : nullptr;
}

}  // namespace lumo
