// The device list as a five-column table whose row 0 is an ordinary row holding the headers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "discovery/device.h"

namespace lumo {

inline constexpr int kTableColumns = 5;
enum TableColumn { ColumnIp = 0, ColumnMac = 1, ColumnRemark = 2, ColumnStatus = 3, ColumnEdit = 4 };

class DeviceTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Reads devices, which the caller owns and keeps alive, at each refresh and paint.
    explicit DeviceTableModel(const std::vector<Device>& devices, QObject* parent = nullptr);

    // Has the views ask again for the size and every visible cell.
    void refresh();

    // What the MAC cells' tooltips and accessible descriptions say of a MAC: its maker.
    void setVendorDescription(std::function<QString(const std::string& mac)> describe);
    // What the IP cells' tooltips and accessible descriptions say of a device: its names and history.
    void setAddressDescription(std::function<QString(const Device& device)> describe);
    // Has the views ask again for what the IP cells describe: names or history have arrived.
    void namesChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static QString headerText(int column);
    static QString statusText(bool online);
    // What the status cell's tooltip and accessible description say its mark means.
    static QString statusDescription(bool online);
    // The remark as its cell shows it: line breaks as ↵, so that it stays on one line.
    static QString remarkOnOneLine(const std::string& remark);
    // The edit button's accessible name and tooltip.
    static QString editButtonText(const Device& device);

private:
    const std::vector<Device>& m_devices;
    std::function<QString(const std::string& mac)> m_describeVendor;
    std::function<QString(const Device& device)> m_describeAddress;
    int m_rows = 1;  // the size at the last refresh, so a list changing in between stays harmless
};

}  // namespace lumo
