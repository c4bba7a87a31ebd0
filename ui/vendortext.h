#pragma once

#include <QString>

#include "identity/vendors.h"

namespace lumo {

// What the window says of a MAC's maker: the name, "Locally administered/本地管理地址",
// "Group address/组地址", "Private/私有", or nothing when it is not known.
QString vendorDescription(const MacVendor& vendor);

}  // namespace lumo
