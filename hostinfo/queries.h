// The two PowerShell command texts of the host identity, byte for byte as
// they are sent. The Linux stand-in (cmd/powershell) answers exactly these.
#pragma once

#include <string_view>

namespace tallyvane::hostinfo {

inline constexpr std::string_view kUuidQuery =
    "Get-CimInstance -ClassName Win32_ComputerSystemProduct | Select-Object -ExpandProperty UUID";
inline constexpr std::string_view kAdapterQuery =
    "Get-NetAdapter | Select-Object Name, InterfaceDescription,MacAddress | ConvertTo-Json";
static_assert(kAdapterQuery.size() == 85 && kUuidQuery.size() == 91);

}  // namespace tallyvane::hostinfo
