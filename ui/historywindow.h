// The device history window: every device ever seen on a network, sortable, filtered and scoped.
#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <QWidget>

#include "ui/columnfit.h"

class QComboBox;
class QContextMenuEvent;
class QLineEdit;
class QTableView;

namespace lumo {

// One device as the window shows it.
struct HistoryRow {
    QString mac;
    QString vendor;
    QString name;
    QString remark;
    QString lastIp;
    qint64 firstSeenMs = 0;  // since the Unix epoch
    qint64 lastSeenMs = 0;
    qint64 scansSeen = 0;
    QString presence;  // one mark a scan, oldest first: answered, present without an answer, absent
    bool isNew = false;
    bool isGone = false;
    bool tellMe = false;  // tell the user when it leaves or returns
};

enum HistoryColumn {
    HistoryMac,
    HistoryVendor,
    HistoryName,
    HistoryRemark,
    HistoryLastIp,
    HistoryFirstSeen,
    HistoryLastSeen,
    HistoryScans,
    HistoryPresence,
    kHistoryColumns
};

// A column's title, "English/中文", as the export's header has it; the window's header shows the
// two halves on two lines, so that no column is wider for its title than for its content.
QString historyColumnTitle(int column);

// The role by which the window sorts: times and counts as numbers, addresses by their octets.
inline constexpr int kHistorySortRole = Qt::UserRole;

// The marks of the presence strip.
inline constexpr char16_t kAnsweredMark = u'●';
inline constexpr char16_t kSilentMark = u'○';
inline constexpr char16_t kAbsentMark = u'·';

class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<HistoryRow> rows);
    const HistoryRow& row(int index) const { return m_rows[static_cast<std::size_t>(index)]; }
    // The row's text in every column but the presence strip, one line each.
    const QString& searchText(int index) const { return m_searchText[static_cast<std::size_t>(index)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<HistoryRow> m_rows;
    std::vector<QString> m_searchText;
};

enum class HistoryScope { All, New, Gone };

// Keeps the rows of the scope whose text, in any column but the presence strip, holds the filter.
class HistoryFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit HistoryFilter(QObject* parent = nullptr);
    void setScope(HistoryScope scope);
    void setText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    HistoryScope m_scope = HistoryScope::All;
    QString m_text;
};

class HistoryWindow : public QWidget {
    Q_OBJECT

public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    void setRows(std::vector<HistoryRow> rows);
    // In place of the rows: why there are none to show (the history is off), as plain text.
    void showOff(const QString& why);
    QTableView* table() const { return m_table; }
    QLineEdit* filterField() const { return m_filter; }
    QComboBox* scopeChoice() const { return m_scope; }
    // The row of the model behind a row of the table as shown, or nullptr.
    const HistoryRow* shownRow(int tableRow) const;

signals:
    // A context menu for the row shown at tableRow, at the global position; tableRow is -1 for
    // the window as a whole (off the rows, or with the history off).
    void menuRequested(int tableRow, const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void measureColumns();
    // Every column in view at the window's width, as far as their narrowest allows.
    void fitColumns();

    std::vector<ColumnNeed> m_columnNeeds;  // by the model's column, measured with each rows' arrival
    HistoryTableModel* m_model;
    HistoryFilter* m_filterModel;
    QTableView* m_table;
    QLineEdit* m_filter;
    QComboBox* m_scope;
};

}  // namespace lumo
