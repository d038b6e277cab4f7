// The renaming job's fixed texts, defined once.
#pragma once

#include <string_view>

namespace pathmend::md2::text {

// Some of these views are whole messages that refusalMessage returns as they stand; others are
// pieces that readFailureMessage and writeBackMessage join around a path and a reason. Spaces and
// punctuation at a piece's edges are part of the output, since those joins add only ": " before a
// reason. The views point at string literals, so they stay valid for the whole run.
inline constexpr std::string_view kOpening = "Opening ";
// This refusal and kNoSkins carry no "ERROR: " prefix, unlike the other refusals, so a search for
// that prefix misses both.
inline constexpr std::string_view kNotIdp2 = "Format is not IDP2";
inline constexpr std::string_view kSkinInfo = "SKIN: ";
inline constexpr std::string_view kTotalSkins = "TOTAL OF SKINS: ";
// "There's no skins" and "Verticles" below are fixed output that users and scripts see: they
// stay spelt as they are.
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
// Three skins of 64 bytes take 192 bytes, so a table at offset 1000 needs a file of at least 1192.
inline constexpr std::string_view kTablePastEnd = "ERROR: Skin table lies past the end of the file";
inline constexpr std::string_view kSizeUnknown = "ERROR: Could not read the size of the model file";
inline constexpr std::string_view kNoSizeStart = "ERROR: Could not read the size of ";
inline constexpr std::string_view kNoMemoryStart = "ERROR: Not enough memory for ";
inline constexpr std::string_view kNoMemoryEnd = " skins";
inline constexpr std::string_view kWriteFailed = "ERROR: Could not write the new names to ";
inline constexpr std::string_view kReadFailed = "ERROR: Could not read ";
// Refusal::unreadable gives this text without path or reason; kReadFailed starts the form that has
// both.
inline constexpr std::string_view kUnreadable = "ERROR: Could not read the model file";
// Goes last, after any reason, and only for failedPartly.
inline constexpr std::string_view kPartlyRewritten = "; the skin table is partly rewritten";
// Shared by two outcomes: the path follows, then kChangedEnd or kInUseEnd.
inline constexpr std::string_view kChangedStart = "ERROR: ";
inline constexpr std::string_view kChangedEnd = " changed during the run; the new names were not written";
inline constexpr std::string_view kInUseEnd = " is in use by another run; the new names were not written";
inline constexpr std::string_view kAnswersFromModel = "ERROR: The answers would be read from the model file itself";
inline constexpr std::string_view kAnswersRanOutStart = "ERROR: The answers ran out at skin ";
inline constexpr std::string_view kAnswersRanOutOf = " of ";
inline constexpr std::string_view kAnswersUnreadableStart = "ERROR: The answers could not be read at skin ";
inline constexpr std::string_view kAnswersUtf16 = "ERROR: The answers are UTF-16 text; save them as UTF-8 or ANSI";
inline constexpr std::string_view kUnstorableStart = "ERROR: The answer to skin ";
inline constexpr std::string_view kAnswersRanOutEnd = "; the new names were not written";
// A 63-byte name is the longest that leaves room for the terminating zero.
inline constexpr std::string_view kUnterminatedName = "WARNING: New name stored as 64 bytes with no terminator";

} // namespace pathmend::md2::text
