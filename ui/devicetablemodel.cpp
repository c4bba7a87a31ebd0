#include "ui/devicetablemodel.h"

namespace lumo {

DeviceTableModel::DeviceTableModel(const std::vector<Device>& devices, QObject* parent)
    : QAbstractTableModel(parent), m_devices(devices), m_rows(static_cast<int>(devices.size()) + 1) {}

void DeviceTableModel::refresh() {
    beginResetModel();
    m_rows = static_cast<int>(m_devices.size()) + 1;
    endResetModel();
}

int DeviceTableModel::rowCount(const QModelIndex& parent) const {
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

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    if (index.row() == 0) {
        return headerText(index.column());
    }
    const auto element = static_cast<std::size_t>(index.row() - 1);
    if (element >= m_devices.size()) {
        return {};
    }
    const Device& device = m_devices[element];
    switch (index.column()) {
        case ColumnIp: return QString::fromStdString(device.IP);
        case ColumnMac: return QString::fromStdString(device.MAC);
        case ColumnRemark: return QString::fromStdString(device.Remark);
        case ColumnStatus: return statusText(device.Online);
        default: return {};  // the edit button is drawn by the delegate
    }
}

}  // namespace lumo
