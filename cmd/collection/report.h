// The text of the collection report: the adapter inventory, the host
// identity and a footer with the build's commit, between separator lines.
//
//   std::string text = BuildReport(*inventory, hostinfo::GetHostInfo(), commitHash);
#pragma once

#include <string>
#include <string_view>

#include "hostinfo/hostinfo.h"

namespace tallyvane::collection {

// The file the report is written to, in the working directory.
inline constexpr char kReportFile[] = "collection.txt";

// The whole report: a line of 70 '=', the inventory as JSON indented by four
// spaces, the separator, the identity the same way, the separator, and the
// footer naming `commit`. Every line ends with a line feed.
std::string BuildReport(const hostinfo::Inventory& inventory, const hostinfo::HostInfo& host,
                        std::string_view commit);

}  // namespace tallyvane::collection
