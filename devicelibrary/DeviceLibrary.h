/* DeviceLibrary: the scanner control plug-in, as its hosts see it.
 *
 * The plug-in's only export is its factory, MyFactoryFunction. A host creates
 * the plug-in from its bundle, makes an instance through the factory UUID for
 * the plug-in type, asks the instance (an IUnknown object) for the device
 * interface and releases the instance. The device interface is an object whose
 * first word points to DeviceLibraryVTbl: three header operations and the 29
 * scanner operations, which share the library's one scanner state whichever
 * interface object reaches them. DeviceLibraryLoader.h does those steps.
 *
 * Every record belongs to the caller and is passed by pointer in host byte
 * order; the library reads it during the call or fills it before returning.
 * Distances on the glass are in units of 1/2400 inch. The operations return
 * non-zero for success; on failure GetScannerStatus gives the status byte
 * (DeviceStatus.h). */
#ifndef VELLUMIX_DEVICELIBRARY_H
#define VELLUMIX_DEVICELIBRARY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The plug-in's identifiers. */
#define kDeviceLibraryPlugInType "896147DC-7708-11D8-815F-000A95ACBD68"
#define kDeviceLibraryFactory "438E79B5-D513-49FA-9D0D-5DEC0168A16D"
#define kDeviceLibraryInterface "9B308B0F-7735-11D8-BD34-000A95ACBD68"

/* Where the plug-in is installed, relative to the local domain. */
#define kDeviceLibraryPath                             \
  "Library/Image Capture/TWAIN Data Sources/Quillect " \
  "7100R.ds/Contents/Plugins/DeviceLibrary.plugin"

/* The parameters of the next scan (36 bytes). */
typedef struct SCANPARAMETER {
  uint16_t xResolution; /* 75, 150, 300, 600, 1200 or 2400 dpi */
  uint16_t yResolution; /* the same or 4800 */
  uint16_t left;        /* below 20416 */
  uint16_t top;         /* below 28064 */
  uint16_t width;       /* 1 to 20416; left + width at most 20416 */
  uint16_t length;      /* 1 to 28064; top + length at most 28064 */
  uint16_t pixels;      /* computed by the library; ignored on input */
  uint16_t lines;       /* computed by the library; ignored on input */
  uint8_t colorMode;    /* 0 line art, 2 grey, 4 colour */
  uint8_t documentKind; /* 0 reflective, 2 film */
  uint8_t bitsPerPixel; /* 1, 8, 16, 24 or 48 */
  uint8_t unused19;
  uint8_t unused20[2];
  uint8_t unused22;
  uint8_t unused23;
  uint8_t unused24;
  uint8_t unused25;
  uint8_t invert; /* 0 or 1 */
  uint8_t unused27;
  uint16_t unused28;
  uint8_t threshold;     /* line art; 0 means 128 */
  uint8_t noCalibration; /* non-zero: scan without calibration */
  uint8_t autoGain;      /* non-zero: automatic gain on */
  uint8_t continuous;    /* non-zero: continuous scan mode */
  uint8_t transfer;      /* bit 7 compressed transfer, bit 0 silent mode */
  uint8_t unused35;
} SCANPARAMETER;

/* The scanner's description (148 bytes); strings are NUL-terminated inside
 * their fields, every byte not listed is 0. */
typedef struct SCANNERABILITYEX {
  char vendor[12];       /* "ORVEL" */
  char identity[20];     /* kScannerIdentity (usbdriver/ScannerIds.h) */
  char firmware[8];      /* "1.06" */
  char connection[12];   /* "USB1.1" or "USB2.0" */
  char unknown[8];       /* "UNKNOWN" */
  char sensor[12];       /* "Toshiba2400" */
  uint32_t capabilities; /* 0x80810000 */
  uint32_t unused76;
  uint8_t unused80[4];
  uint16_t maxWidth;  /* 20416 */
  uint16_t maxLength; /* 28064 */
  uint16_t fixed88[2];
  uint16_t opticalResolution; /* 2400 */
  uint16_t fixed94[6];
  uint8_t unused106[2];
  uint8_t fixed108[9];
  uint8_t unused117[11];
  uint16_t fixed128[6];
  uint8_t unused140[8];
} SCANNERABILITYEX;

/* The film adapter setting (14 bytes). */
typedef struct tagTPUParameter {
  uint8_t attached; /* from GetTPUMode: 1 when the film adapter is attached */
  uint8_t unused1[2];
  uint8_t lightSource; /* 0 flatbed lamp, 1 film adapter */
  uint8_t unused4;
  uint8_t infrared; /* with light source 1: non-zero selects the infrared light */
  uint8_t unused6[2];
  uint8_t filmSelector; /* 0 and 4: film type 2; others: negative film */
  uint8_t unused9[5];
} tagTPUParameter;

/* What ReadScan delivers (12 bytes). */
typedef struct tagDataStatus {
  uint32_t bytesPerLine;
  uint32_t lines;
  uint32_t totalBytes;
} tagDataStatus;

/* The automatic gain record (44 bytes): five groups of a minimum, a maximum
 * and one or three values, in units of 1/4096: words 0-2, 3-5, 6-10, 11-15,
 * 16-20; word 21 is kept and returned. */
typedef struct tagsAgParameter {
  uint16_t words[22];
} tagsAgParameter;

/* Filled by InitialButton: 3, 4, 4 (8 bytes). */
typedef struct BUTTONINFO {
  uint32_t kind;
  uint16_t buttons;
  uint16_t buttons2;
} BUTTONINFO;

/* Filled by ReadPushButton: 0x80 and the button (1, 2, 4 or 8) for a new
 * press, else 0 and 0 (2 bytes). */
typedef struct READBUTTONINDEX {
  uint8_t event;
  uint8_t button;
} READBUTTONINDEX;

/* Two version pairs (major, minor). */
typedef struct PlugInAPIVersion {
  uint32_t major1;
  uint32_t minor1;
  uint32_t major2;
  uint32_t minor2;
} PlugInAPIVersion;

/* The device interface's table, in slot order. Slots 0 to 2 return 0;
 * slots 3 to 31 return non-zero for success. */
typedef struct DeviceLibraryVTbl {
  uint32_t (*Retain)(void* interfaceObject);
  uint32_t (*Release)(void** interfaceObjectAddress);
  uint32_t (*GetAPIVersion)(void* interfaceObject, PlugInAPIVersion* version);
  uint32_t (*FindScannerEx)(const char* transportPath);
  uint32_t (*InitializeDriver)(void);
  uint32_t (*TerminateDriver)(void);
  uint32_t (*InitializeScanner)(void);
  uint32_t (*GetADFMode)(uint8_t* mode);
  uint32_t (*GetScannerAbilityEx)(SCANNERABILITYEX* ability);
  uint32_t (*GetTPUMode)(tagTPUParameter* tpu);
  uint32_t (*SetTPUMode)(tagTPUParameter* tpu);
  uint32_t (*ResetScannerParameter)(SCANPARAMETER* parameters);
  uint32_t (*SetScanParameter)(SCANPARAMETER* parameters);
  uint32_t (*GetScanParameter)(SCANPARAMETER* parameters);
  uint32_t (*DoCalibration)(uint8_t kind, uint8_t unused1, uint16_t unused2);
  uint32_t (*StartScan)(void);
  uint32_t (*ReadScan)(uint8_t* unused, uint8_t* buffer, uint32_t count);
  uint32_t (*StopScan)(void);
  uint32_t (*GetDataStatus)(tagDataStatus* status);
  uint32_t (*GetScannerStatus)(uint8_t* status);
  uint32_t (*GetCalibrationStatus)(uint8_t* status);
  uint32_t (*GetShadingData)(void* data, uint8_t a, uint8_t b, uint16_t c, uint16_t d, uint8_t e);
  uint32_t (*SetShadingData)(void* data, uint8_t a, uint8_t b, uint16_t c, uint16_t d, uint8_t e);
  uint32_t (*SetAGData)(tagsAgParameter* gain);
  uint32_t (*GetAGData)(tagsAgParameter* gain);
  uint32_t (*TestScanner)(uint8_t op, uint8_t a, uint8_t b, uint8_t c);
  uint32_t (*SelfCheck)(void);
  uint32_t (*InitialButton)(BUTTONINFO* info);
  uint32_t (*ReadPushButton)(READBUTTONINDEX* index);
  uint32_t (*SetFirstGamma)(uint8_t* table, uint8_t channel, uint32_t bytes);
  uint32_t (*SetSecondGamma)(uint8_t* table, uint8_t channel, uint32_t bytes);
  uint32_t (*SetMaskingTable)(uint8_t* table);
} DeviceLibraryVTbl;

/* A device interface object: its first word points to its table. */
typedef DeviceLibraryVTbl** DeviceLibraryRef;

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(SCANPARAMETER) == 36 && offsetof(SCANPARAMETER, invert) == 26 &&
                  offsetof(SCANPARAMETER, threshold) == 30,
              "SCANPARAMETER is 36 bytes");
static_assert(sizeof(SCANNERABILITYEX) == 148 && offsetof(SCANNERABILITYEX, capabilities) == 72 &&
                  offsetof(SCANNERABILITYEX, maxWidth) == 84 &&
                  offsetof(SCANNERABILITYEX, opticalResolution) == 92 &&
                  offsetof(SCANNERABILITYEX, fixed108) == 108 &&
                  offsetof(SCANNERABILITYEX, fixed128) == 128,
              "SCANNERABILITYEX is 148 bytes");
static_assert(sizeof(tagTPUParameter) == 14 && offsetof(tagTPUParameter, filmSelector) == 8,
              "tagTPUParameter is 14 bytes");
static_assert(sizeof(tagDataStatus) == 12, "tagDataStatus is 12 bytes");
static_assert(sizeof(tagsAgParameter) == 44, "tagsAgParameter is 44 bytes");
static_assert(sizeof(BUTTONINFO) == 8, "BUTTONINFO is 8 bytes");
static_assert(sizeof(READBUTTONINDEX) == 2, "READBUTTONINDEX is 2 bytes");
static_assert(sizeof(PlugInAPIVersion) == 16, "PlugInAPIVersion is four words");
static_assert(sizeof(DeviceLibraryVTbl) == 32 * sizeof(void*), "32 slots");
#endif

#endif /* VELLUMIX_DEVICELIBRARY_H */
