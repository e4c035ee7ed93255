// The scan data path: an accepted SCANPARAMETER turned into the scan's
// geometry, the scan's buffers, the records that start the scan engine, and
// the image handed to ReadScan as one continuous byte stream, read from the
// scanner a buffer-full at a time inside ReadScan.
//
// Module state (ScanDataPath.cpp): the geometry, the memory budget, the
// buffers and the position inside the stream, one scan per process; not
// reentrant.
#pragma once

#include "devicelibrary/DeviceLibrary.h"
#include "platform/MacTypes.h"

// What the accepted parameters make of a scan.
struct ScanGeometry {
  UInt16 xResolution, yResolution;
  UInt8 colour;  // the line's colour code: 1 grey, 2 colour
  UInt8 bitsPerPixel;
  UInt32 pixels;           // P, per line
  UInt32 lines;            // L
  UInt32 bitsPerChannel;   // 8 or 16
  UInt32 rawLineBytes;     // R: one channel line as the scanner sends it
  UInt32 rawLines;         // L, times 3 in colour
  UInt64 rawTotal;         // R x raw lines: what the scan delivers
  UInt32 outputLineBytes;  // O
  UInt16 left, top, width;
  UInt8 threshold;
  UInt8 invert;
  bool noCalibration, autoGain, continuous, compressed, silent;
};

extern ScanGeometry gScanGeometry;

// True when the record is acceptable: resolutions, area, colour mode and
// depth, invert. Line art is refused (the controller has no way to be asked
// for it), and 2400 dpi across with less than 2400 along (no line delay to
// align the sensor's rows by).
bool CheckScanParameter(SCANPARAMETER* record);
// The geometry of an accepted record; the ability record is produced first
// when none is valid. 0, or 151 for a scan of no pixels or no lines.
UInt32 SetParameter(const SCANPARAMETER* record);

// The image block buffer (1 MB) the device reads go into, with the read
// size 65,536 and the position at its end. 0, or 152.
UInt32 AllocateImageBlock();
void FreeImageBlock();
// The memory budget raised towards a third of the free memory (at most 2 MB);
// then the scan buffer (and in colour the pack buffer and the line's sample
// arrays) allocated within it. 0, or 152 with nothing kept.
void SetRefFreeMemory();
UInt32 AllocateScanBuffer();
// Frees the scan, pack and sample buffers; clears the pointers.
void ReleaseScanBuffer();
// The budget and the scan buffer's size in bytes (0 while none).
UInt32 ScanMemoryBudget();
UInt32 ScanBufferBytes();

// The start record and the library's scan condition from the geometry, the
// auto-gain record and the light source (the film adapter's light when
// filmAdapter is non-zero, and which film light).
void SetScanCondition(const tagsAgParameter& gain, UInt32 filmAdapter, UInt8 filmType);
// Hands the start record to the scan engine: 0, or the inner status.
UInt32 start_scanning();
// Forgets the stream's position: nothing delivered, nothing read.
void ResetScanStream();

// The next piece of the stream: a pointer into the scan buffer and its
// length (R bytes, one channel line's worth); in colour GetOnePackLine
// passes it through the pack buffer. 0, or the status of a failed read.
UInt32 GetOneScanLine(UInt8** line, UInt32* length);
UInt32 GetOnePackLine(UInt8** line, UInt32* length);
// Reads bytes raw bytes from the scanner into buffer, line by line. 0, or the
// status of the line that failed.
UInt32 ReadDataToBuffer(UInt8* buffer, UInt32 bytes);

// Bytes of the stream not yet delivered (0 while no scan started).
UInt64 ScanBytesLeft();
// Delivers count bytes of the stream, continuing where the last call
// stopped; *lineStatus := the status of each line fetched. 0, or the status
// that ended it.
UInt32 DeliverScanData(UInt8* buffer, UInt32 count, UInt32* lineStatus);
// All raw data have been read from the scanner.
bool AllScanDataRead();
void MarkAllScanDataRead();

// Ends the scan in the engine: 0 (the carriage on its way home), or 155.
UInt32 EndScan();
