/*
 * Presents a device vector owned elsewhere as a table of kTableColumns columns. The first row
 * carries the header labels as ordinary display data, so device i sits at row i+1. The row count
 * is fixed at construction and at each refresh, and data() checks every row against the vector's
 * current size. Display text, screen-reader text and tooltips come from separate roles. Vendor and
 * address descriptions come from callbacks that may be set after construction.
 */
#include "ui/devicetablemodel.h"

namespace lumo {

DeviceTableModel::DeviceTableModel(const std::vector<Device>& devices, QObject* parent)
    : QAbstractTableModel(parent), m_devices(devices), m_rows(static_cast<int>(devices.size()) + 1) {}

void DeviceTableModel::setVendorDescription(std::function<QString(const std::string& mac)> describe) {
    m_describeVendor = std::move(describe);
}

void DeviceTableModel::setAddressDescription(std::function<QString(const Device& device)> describe) {
    m_describeAddress = std::move(describe);
}

void DeviceTableModel::namesChanged() {
    // Nothing is signalled when there are no device rows. Otherwise only the IP column of rows 1
    // onward is touched, and only for the two descriptive roles, so cached display text stays
    // valid.
    if (m_rows > 1) {
        emit dataChanged(index(1, ColumnIp), index(m_rows - 1, ColumnIp),
                         {Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
    }
}

void DeviceTableModel::refresh() {
    beginResetModel();
    // The new size is taken between begin and end so that views never see a count that disagrees
    // with the reset.
    m_rows = static_cast<int>(m_devices.size()) + 1;
    endResetModel();
}

int DeviceTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : m_rows;
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kTableColumns;
}

QString DeviceTableModel::headerText(int column) {
    switch (column) {
        case ColumnIp: return QStringLiteral("IP");
        case ColumnMac: return QStringLiteral("MAC");
        case ColumnRemark: return QStringLiteral("Remark/备注");
        case ColumnStatus: return QStringLiteral("Status");
        case ColumnEdit: return QStringLiteral("Edit/编辑");
        default: return {};
    }
}

QString DeviceTableModel::statusText(bool online) {
    return online ? QStringLiteral("✅") : QStringLiteral("🔴");
}

QString DeviceTableModel::statusDescription(bool online) {
    return online
               ? QStringLiteral("Answered the probe/已响应探测")
               : QStringLiteral("In the ARP table without an answer to the probe/在 ARP 表中，但未响应探测");
}

QString DeviceTableModel::remarkOnOneLine(const std::string& remark) {
    QString text = QString::fromStdString(remark);
    // Qt breaks a cell's line at these; the cell shows them as a mark, the clipboard keeps them.
    for (const QChar lineBreak : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029)}) {
        // Each of LF, CR, U+2028 and U+2029 becomes U+21B5. A CR LF pair therefore shows as two
        // marks.
        text.replace(lineBreak, QChar(0x21B5));
    }
    return text;
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (index.row() == 0) {
        // The header row answers only DisplayRole, so it has no tooltip or accessible text of its
        // own.
        return role == Qt::DisplayRole ? QVariant(headerText(index.column())) : QVariant();
    }
    const auto element = static_cast<std::size_t>(index.row() - 1);
    // The vector may have shrunk since the last refresh; rows past its end return nothing instead
    // of reading out of range.
    if (element >= m_devices.size()) {
        return {};
    }
    const Device& device = m_devices[element];
    if (role == Qt::AccessibleTextRole) {
        // What a screen reader says for the cells that show no words.
        switch (index.column()) {
            case ColumnStatus:
                // The status column's marks are emoji, so screen readers are given words instead.
                return device.Online ? QStringLiteral("Online/在线") : QStringLiteral("Offline/离线");
            case ColumnEdit: return editButtonText(device);
            default: return {};
        }
    }
    if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
        if (index.column() == ColumnMac && m_describeVendor) {
            const QString vendor = m_describeVendor(device.MAC);
            // An empty description becomes an invalid variant, so the view shows no tooltip
            // instead of an empty one.
            return vendor.isEmpty() ? QVariant() : QVariant(vendor);
        }
        if (index.column() == ColumnIp && m_describeAddress) {
            const QString names = m_describeAddress(device);
            return names.isEmpty() ? QVariant() : QVariant(names);
        }
        if (index.column() == ColumnStatus) {
            return statusDescription(device.Online);
        }
        // The edit button's text serves as its tooltip only; its accessible description stays
        // empty because AccessibleTextRole already says the same.
        return index.column() == ColumnEdit && role == Qt::ToolTipRole ? QVariant(editButtonText(device))
                                                                       : QVariant();
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
        case ColumnIp: return QString::fromStdString(device.IP);
        case ColumnMac: return QString::fromStdString(device.MAC);
        case ColumnRemark: return remarkOnOneLine(device.Remark);
        case ColumnStatus: return statusText(device.Online);
        default: return {};  // the edit button is drawn by the delegate
    }
}

QString DeviceTableModel::editButtonText(const Device& device) {
    const QString ip = QString::fromStdString(device.IP);
    return QStringLiteral("Edit the remark of %1/编辑 %1 的备注").arg(ip);
}

}  // namespace lumo
