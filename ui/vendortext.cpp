/*
 * Turns a looked-up MAC vendor into the window's text, choosing by kind between the vendor's own
 * name and a fixed bilingual label.
 */
#include "ui/vendortext.h"

namespace lumo {

QString vendorDescription(const MacVendor& vendor) {
    switch (vendor.kind) {
        case MacVendor::Kind::Organisation: return QString::fromStdString(vendor.name);
        case MacVendor::Kind::Private: return QStringLiteral("Private/私有");
        case MacVendor::Kind::LocallyAdministered: return QStringLiteral("Locally administered/本地管理地址");
        case MacVendor::Kind::Group: return QStringLiteral("Group address/组地址");
        case MacVendor::Kind::Unknown: break;
    }
    return {};
}

}  // namespace lumo
