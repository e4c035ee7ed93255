// The TWAIN records and constants as the Linux platform's TWAIN speaks them:
// every record packed to 2-byte boundaries, 32-bit TW_UINT32, 8-byte handles
// and pointers (only 2-byte aligned inside records: copy them with memcpy
// rather than through a reference), strings NUL-terminated in their fixed
// fields. Shared by the data source, the framework and the twscan host.
#pragma once

#include <cstddef>
#include <cstdint>

using TW_INT8 = int8_t;
using TW_INT16 = int16_t;
using TW_INT32 = int32_t;
using TW_UINT8 = uint8_t;
using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_BOOL = uint16_t;
using TW_HANDLE = void*;
using TW_MEMREF = void*;
using TW_UINTPTR = uintptr_t;

using TW_STR32 = char[34];
using TW_STR64 = char[66];
using TW_STR128 = char[130];
using TW_STR255 = char[256];

#pragma pack(push, 2)

struct TW_FIX32 {
  TW_INT16 Whole;
  TW_UINT16 Frac;
};

struct TW_FRAME {
  TW_FIX32 Left;
  TW_FIX32 Top;
  TW_FIX32 Right;
  TW_FIX32 Bottom;
};

struct TW_VERSION {
  TW_UINT16 MajorNum;
  TW_UINT16 MinorNum;
  TW_UINT16 Language;
  TW_UINT16 Country;
  TW_STR32 Info;
};

struct TW_IDENTITY {
  TW_UINT32 Id;
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor;
  TW_UINT16 ProtocolMinor;
  TW_UINT32 SupportedGroups;
  TW_STR32 Manufacturer;
  TW_STR32 ProductFamily;
  TW_STR32 ProductName;
};

struct TW_CAPABILITY {
  TW_UINT16 Cap;
  TW_UINT16 ConType;
  TW_HANDLE hContainer;
};

struct TW_ONEVALUE {
  TW_UINT16 ItemType;
  TW_UINT32 Item;
};

struct TW_ARRAY {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems;
  TW_UINT8 ItemList[1];
};

struct TW_ENUMERATION {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems;
  TW_UINT32 CurrentIndex;
  TW_UINT32 DefaultIndex;
  TW_UINT8 ItemList[1];
};

struct TW_RANGE {
  TW_UINT16 ItemType;
  TW_UINT32 MinValue;
  TW_UINT32 MaxValue;
  TW_UINT32 StepSize;
  TW_UINT32 DefaultValue;
  TW_UINT32 CurrentValue;
};

struct TW_EVENT {
  TW_MEMREF pEvent;
  TW_UINT16 TWMessage;
};

struct TW_USERINTERFACE {
  TW_BOOL ShowUI;
  TW_BOOL ModalUI;
  TW_HANDLE hParent;
};

struct TW_STATUS {
  TW_UINT16 ConditionCode;
  TW_UINT16 Reserved;
};

struct TW_PENDINGXFERS {
  TW_UINT16 Count;
  TW_UINT32 Reserved;
};

struct TW_SETUPMEMXFER {
  TW_UINT32 MinBufSize;
  TW_UINT32 MaxBufSize;
  TW_UINT32 Preferred;
};

struct TW_SETUPFILEXFER {
  TW_STR255 FileName;
  TW_UINT16 Format;
  TW_INT16 VRefNum;
};

struct TW_MEMORY {
  TW_UINT32 Flags;
  TW_UINT32 Length;
  TW_MEMREF TheMem;
};

struct TW_IMAGEMEMXFER {
  TW_UINT16 Compression;
  TW_UINT32 BytesPerRow;
  TW_UINT32 Columns;
  TW_UINT32 Rows;
  TW_UINT32 XOffset;
  TW_UINT32 YOffset;
  TW_UINT32 BytesWritten;
  TW_MEMORY Memory;
};

struct TW_IMAGEINFO {
  TW_FIX32 XResolution;
  TW_FIX32 YResolution;
  TW_INT32 ImageWidth;
  TW_INT32 ImageLength;
  TW_INT16 SamplesPerPixel;
  TW_INT16 BitsPerSample[8];
  TW_INT16 BitsPerPixel;
  TW_BOOL Planar;
  TW_INT16 PixelType;
  TW_UINT16 Compression;
};

struct TW_IMAGELAYOUT {
  TW_FRAME Frame;
  TW_UINT32 DocumentNumber;
  TW_UINT32 PageNumber;
  TW_UINT32 FrameNumber;
};

// The 14-byte record: RefCon is 32 bits here (the 18-byte form with a
// pointer-sized RefCon is TW_CALLBACK2).
struct TW_CALLBACK {
  TW_MEMREF CallBackProc;
  TW_UINT32 RefCon;
  TW_INT16 Message;
};

#pragma pack(pop)

// The offsets the Linux platform's TWAIN publishes: hosts and the source
// manager read these records byte for byte.
static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(offsetof(TW_IDENTITY, Version) == 4 && offsetof(TW_IDENTITY, ProtocolMajor) == 46 &&
              offsetof(TW_IDENTITY, SupportedGroups) == 50 &&
              offsetof(TW_IDENTITY, Manufacturer) == 54 &&
              offsetof(TW_IDENTITY, ProductFamily) == 88 &&
              offsetof(TW_IDENTITY, ProductName) == 122);
static_assert(sizeof(TW_CAPABILITY) == 12 && offsetof(TW_CAPABILITY, hContainer) == 4);
static_assert(sizeof(TW_IMAGEMEMXFER) == 42 && offsetof(TW_IMAGEMEMXFER, Memory) == 26 &&
              offsetof(TW_MEMORY, TheMem) == 8);
static_assert(sizeof(TW_USERINTERFACE) == 12 && sizeof(TW_EVENT) == 10 &&
              sizeof(TW_PENDINGXFERS) == 6 && sizeof(TW_SETUPFILEXFER) == 260);
static_assert(sizeof(TW_CALLBACK) == 14 && offsetof(TW_CALLBACK, RefCon) == 8 &&
              offsetof(TW_CALLBACK, Message) == 12);
static_assert(sizeof(TW_ONEVALUE) == 6);
static_assert(sizeof(TW_RANGE) == 22);
static_assert(offsetof(TW_ENUMERATION, ItemList) == 14);
static_assert(offsetof(TW_ARRAY, ItemList) == 6);
static_assert(sizeof(TW_IMAGEINFO) == 42);
static_assert(sizeof(TW_IMAGELAYOUT) == 28);

// Entry points: the source's, and the manager's, which a source of protocol
// 1.9 finds in the host process for its notifications.
using DSENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                  TW_MEMREF data);
using DSMENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg,
                                   TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

// Data groups.
enum : TW_UINT32 { DG_CONTROL = 0x0001, DG_IMAGE = 0x0002, DG_AUDIO = 0x0004 };

// Data argument types.
enum : TW_UINT16 {
  DAT_NULL = 0x0000,
  DAT_CAPABILITY = 0x0001,
  DAT_EVENT = 0x0002,
  DAT_IDENTITY = 0x0003,
  DAT_PARENT = 0x0004,
  DAT_PENDINGXFERS = 0x0005,
  DAT_SETUPMEMXFER = 0x0006,
  DAT_SETUPFILEXFER = 0x0007,
  DAT_STATUS = 0x0008,
  DAT_USERINTERFACE = 0x0009,
  DAT_XFERGROUP = 0x000a,
  DAT_CUSTOMDSDATA = 0x000c,
  DAT_DEVICEEVENT = 0x000d,
  DAT_CALLBACK = 0x0010,
  DAT_IMAGEINFO = 0x0101,
  DAT_IMAGELAYOUT = 0x0102,
  DAT_IMAGEMEMXFER = 0x0103,
  DAT_IMAGENATIVEXFER = 0x0104,
  DAT_IMAGEFILEXFER = 0x0105,
  DAT_CIECOLOR = 0x0106,
  DAT_GRAYRESPONSE = 0x0107,
  DAT_RGBRESPONSE = 0x0108,
  DAT_JPEGCOMPRESSION = 0x0109,
  DAT_PALETTE8 = 0x010a,
  DAT_EXTIMAGEINFO = 0x010b,
};

// Messages.
enum : TW_UINT16 {
  MSG_NULL = 0x0000,
  MSG_GET = 0x0001,
  MSG_GETCURRENT = 0x0002,
  MSG_GETDEFAULT = 0x0003,
  MSG_GETFIRST = 0x0004,
  MSG_GETNEXT = 0x0005,
  MSG_SET = 0x0006,
  MSG_RESET = 0x0007,
  MSG_QUERYSUPPORT = 0x0008,
  MSG_XFERREADY = 0x0101,
  MSG_CLOSEDSREQ = 0x0102,
  MSG_CLOSEDSOK = 0x0103,
  MSG_DEVICEEVENT = 0x0104,
  MSG_OPENDSM = 0x0301,
  MSG_CLOSEDSM = 0x0302,
  MSG_OPENDS = 0x0401,
  MSG_CLOSEDS = 0x0402,
  MSG_USERSELECT = 0x0403,
  MSG_DISABLEDS = 0x0501,
  MSG_ENABLEDS = 0x0502,
  MSG_ENABLEDSUIONLY = 0x0503,
  MSG_PROCESSEVENT = 0x0601,
  MSG_ENDXFER = 0x0701,
  MSG_STOPFEEDER = 0x0702,
  MSG_REGISTER_CALLBACK = 0x0902,
  MSG_INVOKE_CALLBACK = 0x0903,
};

// Return codes.
enum : TW_UINT16 {
  TWRC_SUCCESS = 0,
  TWRC_FAILURE = 1,
  TWRC_CHECKSTATUS = 2,
  TWRC_CANCEL = 3,
  TWRC_DSEVENT = 4,
  TWRC_NOTDSEVENT = 5,
  TWRC_XFERDONE = 6,
  TWRC_ENDOFLIST = 7,
  TWRC_INFONOTSUPPORTED = 8,
  TWRC_DATANOTAVAILABLE = 9,
};

// Condition codes.
enum : TW_UINT16 {
  TWCC_SUCCESS = 0,
  TWCC_BUMMER = 1,
  TWCC_LOWMEMORY = 2,
  TWCC_NODS = 3,
  TWCC_MAXCONNECTIONS = 4,
  TWCC_OPERATIONERROR = 5,
  TWCC_BADCAP = 6,
  TWCC_BADPROTOCOL = 9,
  TWCC_BADVALUE = 10,
  TWCC_SEQERROR = 11,
  TWCC_BADDEST = 12,
  TWCC_CAPUNSUPPORTED = 13,
  TWCC_CAPBADOPERATION = 14,
  TWCC_CAPSEQERROR = 15,
  TWCC_DENIED = 16,
  TWCC_FILEEXISTS = 17,
  TWCC_FILENOTFOUND = 18,
  TWCC_NOTEMPTY = 19,
  TWCC_PAPERJAM = 20,
  TWCC_PAPERDOUBLEFEED = 21,
  TWCC_FILEWRITEERROR = 22,
  TWCC_CHECKDEVICEONLINE = 23,
};

// Container types.
enum : TW_UINT16 {
  TWON_ARRAY = 3,
  TWON_ENUMERATION = 4,
  TWON_ONEVALUE = 5,
  TWON_RANGE = 6,
  TWON_DONTCARE16 = 0xffff,
};

// Item types.
enum : TW_UINT16 {
  TWTY_INT8 = 0x0000,
  TWTY_INT16 = 0x0001,
  TWTY_INT32 = 0x0002,
  TWTY_UINT8 = 0x0003,
  TWTY_UINT16 = 0x0004,
  TWTY_UINT32 = 0x0005,
  TWTY_BOOL = 0x0006,
  TWTY_FIX32 = 0x0007,
  TWTY_FRAME = 0x0008,
  TWTY_STR32 = 0x0009,
  TWTY_STR64 = 0x000a,
  TWTY_STR128 = 0x000b,
  TWTY_STR255 = 0x000c,
  TWTY_HANDLE = 0x000f,
};

// Bytes of one item of a standard type in a container; 0 for a type without
// a fixed size (a handle).
constexpr TW_UINT32 TwainItemSize(TW_UINT16 type) {
  switch (type) {
    case TWTY_INT8:
    case TWTY_UINT8:
      return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL:
      return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32:
      return 4;
    case TWTY_FRAME:
      return 16;
    case TWTY_STR32:
      return 34;
    case TWTY_STR64:
      return 66;
    case TWTY_STR128:
      return 130;
    case TWTY_STR255:
      return 256;
    default:
      return 0;
  }
}

// Data groups a source supports, and the languages and countries of identities.
enum : TW_UINT16 {
  TWLG_ENGLISH = 2,
  TWLG_FRENCH = 5,
  TWLG_GERMAN = 6,
  TWLG_JAPANESE = 68,
  TWCY_USA = 1,
  TWCY_FRANCE = 33,
  TWCY_GERMANY = 49,
  TWCY_JAPAN = 81,
};

// Values of the pixel type, units, light path and supported sizes.
enum : TW_UINT16 {
  TWPT_BW = 0,
  TWPT_GRAY = 1,
  TWPT_RGB = 2,
  TWUN_INCHES = 0,
  TWUN_CENTIMETERS = 1,
  TWUN_PIXELS = 5,
  TWLP_REFLECTIVE = 0,
  TWLP_TRANSMISSIVE = 1,
  TWSS_A4 = 1,
  TWSS_USLETTER = 3,
};

// Transfer mechanisms and file formats.
enum : TW_UINT16 {
  TWSX_NATIVE = 0,
  TWSX_FILE = 1,
  TWSX_MEMORY = 2,
  TWFF_TIFF = 0,
  TWFF_PICT = 1,
};

// Memory transfer flags.
enum : TW_UINT32 {
  TWMF_APPOWNS = 0x0001,
  TWMF_DSMOWNS = 0x0002,
  TWMF_DSOWNS = 0x0004,
  TWMF_POINTER = 0x0008,
  TWMF_HANDLE = 0x0010,
};

// Capabilities (the ids the source registers).
enum : TW_UINT16 {
  CAP_XFERCOUNT = 0x0001,
  ICAP_COMPRESSION = 0x0100,
  ICAP_PIXELTYPE = 0x0101,
  ICAP_UNITS = 0x0102,
  ICAP_XFERMECH = 0x0103,
  CAP_FEEDERENABLED = 0x1002,
  CAP_FEEDERLOADED = 0x1003,
  CAP_SUPPORTEDCAPS = 0x1005,
  CAP_EXTENDEDCAPS = 0x1006,
  CAP_AUTOFEED = 0x1007,
  CAP_CLEARPAGE = 0x1008,
  CAP_FEEDPAGE = 0x1009,
  CAP_REWINDPAGE = 0x100a,
  CAP_INDICATORS = 0x100b,
  CAP_PAPERDETECTABLE = 0x100d,
  CAP_UICONTROLLABLE = 0x100e,
  CAP_DEVICEONLINE = 0x100f,
  CAP_DUPLEX = 0x1012,
  CAP_DUPLEXENABLED = 0x1013,
  CAP_FEEDERALIGNMENT = 0x102d,
  CAP_FEEDERORDER = 0x102e,
  ICAP_AUTOBRIGHT = 0x1100,
  ICAP_BRIGHTNESS = 0x1101,
  ICAP_CONTRAST = 0x1103,
  ICAP_CUSTHALFTONE = 0x1104,
  ICAP_EXPOSURETIME = 0x1105,
  ICAP_FLASHUSED = 0x1107,
  ICAP_GAMMA = 0x1108,
  ICAP_HALFTONES = 0x1109,
  ICAP_HIGHLIGHT = 0x110a,
  ICAP_IMAGEFILEFORMAT = 0x110c,
  ICAP_LAMPSTATE = 0x110d,
  ICAP_ORIENTATION = 0x1110,
  ICAP_PHYSICALWIDTH = 0x1111,
  ICAP_PHYSICALHEIGHT = 0x1112,
  ICAP_SHADOW = 0x1113,
  ICAP_FRAMES = 0x1114,
  ICAP_XNATIVERESOLUTION = 0x1116,
  ICAP_YNATIVERESOLUTION = 0x1117,
  ICAP_XRESOLUTION = 0x1118,
  ICAP_YRESOLUTION = 0x1119,
  ICAP_MAXFRAMES = 0x111a,
  ICAP_BITORDER = 0x111c,
  ICAP_LIGHTPATH = 0x111e,
  ICAP_PIXELFLAVOR = 0x111f,
  ICAP_PLANARCHUNKY = 0x1120,
  ICAP_SUPPORTEDSIZES = 0x1122,
  ICAP_THRESHOLD = 0x1123,
  ICAP_XSCALING = 0x1124,
  ICAP_YSCALING = 0x1125,
  ICAP_BITDEPTH = 0x112b,
  ICAP_BITDEPTHREDUCTION = 0x112c,
  ICAP_MINIMUMHEIGHT = 0x1130,
  ICAP_MINIMUMWIDTH = 0x1131,
  CAP_CUSTOMBASE = 0x8000,
};
