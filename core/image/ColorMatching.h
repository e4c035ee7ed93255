// Colour matching: turning profile descriptors back into installed profiles,
// and the colour world that converts scanned pixels from the scanner's
// profile to the monitor's or a printer's.
//
// The colour-management engine is LittleCMS. Installed profiles are the
// files of the local domain's ColorSync profiles folder and of the user's
// profile folder, searched in that order (each by file name), followed by the
// system profile, which is sRGB. Every search reads the folders again:
// nothing is cached, and no state is kept beyond two counters (open profile
// references and matching calls; module state, one thread at a time).
//
// A descriptor's header is held in memory with every numeric field in host
// order, at the offsets of the ICC header; ProfileHeaderToStored and
// ProfileHeaderFromStored convert it to and from the stored (big-endian)
// form, which is also the file's.
#pragma once

#include <vector>

#include "core/image/CMMProfInfo.h"
#include "platform/MacTypes.h"

// Statuses of the cmm_ functions.
enum : OSErr {
  kCMMFolderError = 1281,        // profile folder or file record could not be made
  kCMMProfileOpenError = 1282,   // a profile could not be opened
  kCMMProfileNotAvailable = 1283,  // profile or colour world not available
  kCMMMatchFailed = 2306,        // a bitmap could not be matched
};

// Roles of a profile search.
enum : UInt8 { kCMMDestinationRole = 0, kCMMSourceRole = 1 };

// The system profile's file name in descriptors.
constexpr const char kSystemProfileName[] = "sRGB Profile.icc";

struct OpaqueCMWorld;
using CMWorldRef = OpaqueCMWorld*;
struct OpaqueCMProfile;
using CMProfileRef = OpaqueCMProfile*;

// Opens the colour world from source to destination (a null descriptor
// stands for the system profile): 0, or 1283 with *world null when either
// profile is not installed or the world cannot be made. No profile reference
// stays open.
OSErr cmm_Open(const SCMMProfInfo* source, const SCMMProfInfo* destination, CMWorldRef* world);
// Disposes of a colour world; null is ignored. Answers 0.
OSErr cmm_Close(CMWorldRef world);

// Matches count pixels of one row in place: 24 bits R, G, B; 32 bits X, R,
// G, B (X kept); 48 bits R, G, B 16-bit samples in host order. 0, or 2306
// for a null world, another pixel size or a failed conversion.
OSErr CWMatchBitmap(CMWorldRef world, void* pixels, UInt32 count, UInt32 bitsPerPixel);
// Matches height rows of width pixels in place, each row in calls of at most
// kColorMatchChunk pixels: 0, or 2306 at the first call that fails (the rows
// before it stay matched).
constexpr UInt32 kColorMatchChunk = 10000;
OSErr cmm_MatchRows(CMWorldRef world, void* rows, UInt32 width, UInt32 height, UInt32 rowBytes,
                    UInt32 bitsPerPixel);

// Fills a descriptor: with useSystemProfile, from the system profile; else
// from the profile file the descriptor names in the local domain's profiles
// folder. 0 or the failing step's error (fnfErr for a missing file, bdNamErr
// for a name that is not a plain file name, 1282 for a file that is not a
// profile).
OSErr GetProfileNameAndHeader(SCMMProfInfo* info, UInt8 useSystemProfile);

// The installed profile accepted for the role that a descriptor names: an
// exact match (description and header) anywhere, else the last one with the
// same file name, else null; the system profile for a null descriptor. The
// caller closes the result.
CMProfileRef GetProfileReference(const SCMMProfInfo* info, UInt8 role);
void CMCloseProfile(CMProfileRef profile);
// The descriptor an open profile was found with.
const SCMMProfInfo* CMProfileDescriptor(CMProfileRef profile);

// A profile search: every installed profile that filter keeps (answers
// false for) with filterRef, in search order, as descriptors, into found.
// Files that are no profiles are passed over. 0, or 1281 without an
// output.
using CMProfileFilterProc = Boolean (*)(CMProfileRef profile, void* filterRef);
OSErr CMProfileSearch(CMProfileFilterProc filter, void* filterRef,
                      std::vector<SCMMProfInfo>* found);

// The search filter: false (keep) for a profile accepted for *role, true
// (skip) for every other. Source: version 2, class "scnr". Destination:
// version 2, class "mntr" or "prtr", data colour space "RGB ".
Boolean CMMSearchFilterProc(CMProfileRef profile, void* role);
// The same test on a header in memory form.
Boolean CMMHeaderAccepted(const UInt8* header, UInt8 role);

// File names equal, byte for byte (case and marks significant).
Boolean EqualFileNameOnly(const SCMMProfInfo* a, const SCMMProfInfo* b);
// Descriptions equal and headers equal byte for byte.
Boolean EqualProfile(const SCMMProfInfo* a, const SCMMProfInfo* b);

// Between the memory form of a 128-byte header and its stored form; the two
// may be the same buffer.
void ProfileHeaderToStored(const UInt8* header, UInt8* stored);
void ProfileHeaderFromStored(const UInt8* stored, UInt8* header);

// Fields of a header in memory form.
UInt32 ProfileHeaderVersion(const UInt8* header);
UInt32 ProfileHeaderClass(const UInt8* header);
UInt32 ProfileHeaderColorSpace(const UInt8* header);

// Profile references open now (for leak checks).
UInt32 cmm_OpenProfileCount();
// Calls of CWMatchBitmap so far (for statistics and tests).
UInt32 cmm_MatchCount();
