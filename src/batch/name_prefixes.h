// The leading absolute parts a stored skin name may carry from the machine it was made on
// ("C:\Users\art\q2\baseq2\models\a.pcx", "/home/art/baseq2/models/a.pcx"): what the check
// tries to remove when a name is not found as it stands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pathmend::batch {

// The last component of a base directory's path ("q2/baseq2/" gives "baseq2"); empty for a path
// whose last component names no directory of its own ("", ".", "..", "/").
std::string_view baseDirectoryName(std::string_view base);

// The prefixes worth removing from `name`, most telling first, each a leading part of `name`
// that ends with the separators after it: every part that ends with a component equal (ASCII
// letter case aside) to one of `baseNames`, from the first such component on; then a drive
// letter with its colon and separators ("C:\"); then the leading separators of a name that
// starts with one ("/", "\\"). / and \ both separate. Nothing for a name with none of these.
std::vector<std::string_view> absolutePrefixes(std::string_view name, const std::vector<std::string>& baseNames);

} // namespace pathmend::batch
