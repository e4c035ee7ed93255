// The source's TWAIN identity, made from the bundle's resources.
#pragma once

#include <cstddef>

#include "core/twain/Twain.h"
#include "platform/MacTypes.h"

constexpr const char* sSelfManufacturer = "ORVEL";
constexpr const char* sSelfProductFamily = "Vellumix";

// Fills the identity from the bundle's resources; the Id is not touched.
// False when the resource file cannot be read or lacks the version or the
// product name: the identity is then no use to a host, and the alert naming
// the file has been shown (once per load).
bool MakeIdentity(TW_IDENTITY& identity);

// The version part from the bytes of a version resource ('vers'): the major
// and minor revisions read as the decimal numbers their BCD digits show, the
// language and country of its region code, and its short version text. A
// resource too short for a field leaves that field zero.
void FillVersion(const UInt8* vers, size_t size, TW_VERSION& version);
