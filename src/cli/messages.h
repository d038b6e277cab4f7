// The front end's fixed texts (banner, usage, the argument walk's lines), defined once. The
// renaming job keeps its own in md2/messages.h.
#pragma once

#include <string_view>

namespace pathmend::text {

inline constexpr std::string_view kTitle = "PATHMEND v.1";
inline constexpr std::string_view kCredit = "Skin path editor for MD2 model files (BUILD 01-20-2011)";
inline constexpr std::string_view kUsageLines[] = {
    "Usage:  PATHMEND filename[.MD2] [commands]",
    "   -h (-help)          Display usage",
    "   -v (-verbose)       Display details",
    "   -r (-replace)       Always replace existing files",
    "",
    // "DM2's" is fixed output that users and scripts see: it stays as it is.
    "Modify DM2's skins",
};

inline constexpr std::string_view kDetailOn = "OPTION: Detail is ON.";
inline constexpr std::string_view kReplaceOn = "OPTION: Always replace existing files.";
inline constexpr std::string_view kUnknownOption = "WARNING: Option unknown ";
inline constexpr std::string_view kNotFoundSuffix = " not found!";
inline constexpr std::string_view kNoInputFile = "ERROR: No input file!";

} // namespace pathmend::text
