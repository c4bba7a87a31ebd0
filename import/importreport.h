// An import's verdicts as lumo-scan prints them and the window shows them: plain text, the same
// for both, in English and Chinese.
#pragma once

#include <string>

#include "import/importplan.h"

namespace lumo {

// "CSV", "dnsmasq leases", "ISC dhcpd", …
const char* importFormatName(ImportFormat format);

// One line: "line 3: added/已添加 02:00:00:00:01:01 “printer”". Text that is no MAC is cut short
// and its control characters escaped as terminalText escapes them.
std::string verdictText(const ImportVerdict& verdict);

// "CSV: 3 added/已添加, 1 changed/已更改, 2 unchanged/未变, 1 skipped/已跳过"
std::string summaryText(const ImportPlan& plan);

}  // namespace lumo
