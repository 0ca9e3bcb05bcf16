// The plug-in property list (PiPL) byte format, little-endian:
//   int32 version (0), int32 property count, then each property as
//   char[4] vendor, char[4] key, int32 id (0), int32 data length, data padded with zeros to a
//   multiple of 4 bytes.
// Strings are length-prefixed (one length byte, then the characters); the entry point name is
// NUL-terminated; versions are int16 major then int16 minor; the remaining values are int32.
#pragma once

#include <cstdint>

namespace pipl {

constexpr char kVendor[5] = "8BIM";
constexpr int32_t kResourceId = 16000;

// Property keys, in the order every module lists them.
constexpr char kKind[5] = "kind";
constexpr char kName[5] = "name";
constexpr char kCategory[5] = "catg";
constexpr char kEntryPoint[5] = "wx86";
constexpr char kPiPLVersion[5] = "ePVR";
constexpr char kSpecVersion[5] = "eSVR";
constexpr char kEffectVersion[5] = "eVER";
constexpr char kInfoFlags[5] = "eINF";
constexpr char kGlobalOutFlags[5] = "eGLO";
constexpr char kMatchName[5] = "eMNA";
constexpr char kReserved[5] = "aeFL";

constexpr char kKindEffect[5] = "eFKT";
constexpr int kPropertyCount = 11;

}  // namespace pipl
