// Every fixed text the program writes, defined once.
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
    "Modify DM2's skins",
};

inline constexpr std::string_view kDetailOn = "OPTION: Detail is ON.";
inline constexpr std::string_view kReplaceOn = "OPTION: Always replace existing files.";
inline constexpr std::string_view kUnknownOption = "WARNING: Option unknown ";
inline constexpr std::string_view kNotFoundSuffix = " not found!";
inline constexpr std::string_view kNoInputFile = "ERROR: No input file!";

inline constexpr std::string_view kOpening = "Opening ";
inline constexpr std::string_view kNotIdp2 = "Format is not IDP2";
inline constexpr std::string_view kSkinInfo = "SKIN: ";
inline constexpr std::string_view kTotalSkins = "TOTAL OF SKINS: ";
inline constexpr std::string_view kNoSkins = "There's no skins bound to this model";
inline constexpr std::string_view kModelInfos = "MODEL INFOS:";
inline constexpr std::string_view kVertices = "Verticles: ";
inline constexpr std::string_view kTexCoords = "TextCoords: ";
inline constexpr std::string_view kTriangles = "Triangles: ";
inline constexpr std::string_view kGlCommands = "GLCommands: ";
inline constexpr std::string_view kFrames = "Frames: ";
inline constexpr std::string_view kSkinLineStart = "Skin[";
inline constexpr std::string_view kSkinLineEnd = "] basedir relative filename:";
inline constexpr std::string_view kPrompt = "New filename: ";

inline constexpr std::string_view kTableOverHeader = "ERROR: Skin table overlaps the header";
inline constexpr std::string_view kTableOutOfReach = "ERROR: Skin table is out of reach";
inline constexpr std::string_view kTableOverModel = "ERROR: Skin table overlaps the model data";
inline constexpr std::string_view kNoMemoryStart = "ERROR: Not enough memory for ";
inline constexpr std::string_view kNoMemoryEnd = " skins";
inline constexpr std::string_view kWriteFailed = "ERROR: Could not write the new names to ";
inline constexpr std::string_view kUnterminatedName = "WARNING: New name stored as 64 bytes with no terminator";

} // namespace pathmend::text
