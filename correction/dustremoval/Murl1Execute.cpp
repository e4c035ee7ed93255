// The library's entry: checks, the memory plan, and the run in one pass or in
// bands, each band reading its own original pixels and writing back only its
// own rows.
//
// Module state (the progress of the current run) lives in the statics below:
// one run at a time in a process.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "correction/dustremoval/DustInternal.h"

extern "C" {
DustProgressProc fnCallBackFnc = nullptr;
UInt16 gwBandCnt = 0;
UInt16 gwBandNo = 0;
UInt16 gwCalNo = 0;
UInt8 gcCallWeight[20] = {};
UInt16 gwWeightTotal = 0;

// The library's dispatch record: its version and its one entry.
struct DustDispatchTable {
  UInt32 version;
  UInt8 (*execute)(const FSSpec*, const tagDUST_IMAGE_INFO*, const FSSpec*,
                   const tagDUST_IMAGE_INFO*, UInt32, const void*, UInt32, const char*, UInt16,
                   UInt16, DustProgressProc);
};
extern const DustDispatchTable theShlbDispatchTable;
const DustDispatchTable theShlbDispatchTable = {0x00010000, &Murl1Execute};
}

namespace {

// What the progress report remembers between calls of one band.
struct ProgressMemory {
  UInt16 last = 0;
  UInt32 done = 0;
} sProgress;

void BuildCallWeights(const tagDUST_CORRECT_PARAM& p) {
  std::fill(std::begin(gcCallWeight), std::end(gcCallWeight), 0);
  gcCallWeight[0] = 1;  // infrared scale-down
  gcCallWeight[1] = 1;  // slide estimation
  gcCallWeight[2] = 0;  // horizontal move
  int next = 3;
  if (p.wIrBlend == 1) gcCallWeight[next++] = 1;  // blend and global threshold
  gcCallWeight[next++] = 1;                       // block detection
  if (p.wExpandRadius != 0) gcCallWeight[next++] = 1;
  if (p.wPatternPasses != 0) gcCallWeight[next++] = UInt8(p.wPatternPasses);
  if (p.wDiagonal != 0) gcCallWeight[next++] = 1;
  gcCallWeight[next++] = 1;  // octagon cover
  if (p.wAverageWeightPattern != 0 && p.wAverageWeightOctagon != 0) gcCallWeight[next++] = 1;
  gwWeightTotal = 0;
  for (int i = 0; i < next; ++i) gwWeightTotal = UInt16(gwWeightTotal + gcCallWeight[i]);
  gwCalNo = 0;
}

// A block the run allocates; freed on every path.
struct Block {
  UInt8* bytes = nullptr;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { std::free(bytes); }
  bool Allocate(UInt64 size) {
    if (size > SIZE_MAX) return false;
    bytes = static_cast<UInt8*>(std::malloc(size ? size_t(size) : 1));
    return bytes != nullptr;
  }
};

// The two files of a run; both closed on every path.
struct RunFiles {
  std::FILE* visible = nullptr;
  std::FILE* ir = nullptr;
  RunFiles() = default;
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  ~RunFiles() { Close(); }
  // False when the visible file could not be closed cleanly: what was
  // written may not have reached it.
  bool Close() {
    bool ok = true;
    if (ir) std::fclose(ir);
    if (visible) ok = std::fclose(visible) == 0;
    ir = visible = nullptr;
    return ok;
  }
};

std::FILE* OpenSpec(const FSSpec* frameSpec, const char* mode) {
  const std::string path = vx::PathFromFSSpec(*frameSpec);
  if (path.empty() || path.size() > 4096) return nullptr;
  return std::fopen(path.c_str(), mode);
}

bool HoldsAtLeast(std::FILE* f, UInt64 bytes) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && UInt64(st.st_size) >= bytes;
}

// Files shorter than their records are refused before anything is written,
// so a band run never leaves a half-repaired file behind a read error.
UInt8 OpenFiles(const FSSpec* visibleFile, UInt64 visibleBytes, const FSSpec* irFile,
                UInt64 irBytes, RunFiles* files) {
  files->visible = OpenSpec(visibleFile, "r+");
  if (!files->visible) return kDustFileError;
  files->ir = OpenSpec(irFile, "r");
  if (!files->ir || !HoldsAtLeast(files->visible, visibleBytes) ||
      !HoldsAtLeast(files->ir, irBytes)) {
    files->Close();
    return kDustFileError;
  }
  return kDustOK;
}

bool ReadAt(std::FILE* f, UInt64 offset, UInt64 length, UInt8* into) {
  if (length == 0) return true;
  if (fseeko(f, off_t(offset), SEEK_SET) != 0) return false;
  return std::fread(into, 1, size_t(length), f) == length;
}

// A partial write leaves a damaged file: only a whole write counts.
bool WriteAt(std::FILE* f, UInt64 offset, UInt64 length, const UInt8* from) {
  if (length == 0) return true;
  if (fseeko(f, off_t(offset), SEEK_SET) != 0) return false;
  return std::fwrite(from, 1, size_t(length), f) == length;
}

UInt8 FinishFiles(RunFiles* files, UInt8 status) {
  if (std::fflush(files->visible) != 0) status = kDustFileError;
  if (!files->Close()) status = kDustFileError;
  return status;
}

struct RunPlan {
  const FSSpec* visibleFile;
  const tagDUST_IMAGE_INFO* vis;
  const FSSpec* irFile;
  const tagDUST_IMAGE_INFO* ir;
  const tagDUST_CORRECT_PARAM* param;
  const tagDUST_SCALE_PARAM* scale;
  UInt16 interval;
  UInt64 vb, ib, w;

  UInt8 Open(RunFiles* files) const {
    return OpenFiles(visibleFile, vis->dataOffset + vb * vis->lines, irFile,
                     ir->dataOffset + ib * ir->lines, files);
  }
};

UInt8 RunOnePass(const RunPlan& p) {
  RunFiles files;
  if (p.Open(&files) != kDustOK) return kDustFileError;
  const UInt32 lines = p.vis->lines;
  Block visible, ir, work;
  if (!visible.Allocate(p.vb * lines) || !ir.Allocate(p.ib * p.ir->lines) ||
      !work.Allocate(p.w * p.ir->lines))
    return kDustSubBlock;
  if (!ReadAt(files.visible, p.vis->dataOffset, p.vb * lines, visible.bytes) ||
      !ReadAt(files.ir, p.ir->dataOffset, p.ib * p.ir->lines, ir.bytes))
    return kDustFileError;
  tagDUST_IMAGE_INFO vis = *p.vis, irInfo = *p.ir;
  const UInt8 status = Band_division(visible.bytes, &vis, ir.bytes, &irInfo, work.bytes, p.param,
                                     p.scale, p.interval, CallBackFnc);
  if (status != kDustOK && status != kDustNoDefect && status != kDustNoInfrared) return status;
  if (!WriteAt(files.visible, p.vis->dataOffset, p.vb * lines, visible.bytes))
    return kDustFileError;
  return FinishFiles(&files, status);
}

UInt8 RunBands(const RunPlan& p, UInt32 budget, UInt32 M) {
  const tagDUST_CORRECT_PARAM& c = *p.param;
  const UInt64 G =
      std::max<UInt64>({UInt64(c.wPatternMaxRun) + 4, c.wDiagonalReach, c.wOctagonReach});
  const UInt64 MG = M + G;
  const UInt64 H = p.vb * MG, I = 2 * p.ib * MG, J = 2 * p.w * MG;
  const UInt64 fixed = 3 * H + I + J;
  if (budget < fixed) return kDustBudgetTooSmall;
  const UInt64 R = (budget - fixed) / (p.vb + p.ib + p.w);
  if (R < G || R == 0) return kDustBudgetTooSmall;
  const UInt64 lines = p.vis->lines;
  // The whole job did not fit, so lines > 2(M + G) + R here.
  const UInt64 n = (lines - 2 * MG + R - 1) / R;
  if (n > 0xFFFF) return kDustBudgetTooSmall;
  gwBandCnt = UInt16(n);

  RunFiles files;
  if (p.Open(&files) != kDustOK) return kDustFileError;
  Block carry, visible, ir, work;
  if (!carry.Allocate(H) || !visible.Allocate(p.vb * R + 2 * H) || !ir.Allocate(p.ib * R + I) ||
      !work.Allocate(p.w * R + J))
    return kDustSubBlock;

  bool anyDone = false;
  UInt8 soft = 0xFF;
  for (UInt64 k = 1; k <= n; ++k) {
    gwBandNo = UInt16(k);
    const UInt64 s = (k - 1) * R;
    const bool last = k == n;
    const UInt64 rows = last ? lines - s : R + 2 * MG;
    const UInt64 ownR = last ? rows - 2 * MG : R;
    if (!ReadAt(files.visible, p.vis->dataOffset + s * p.vb, rows * p.vb, visible.bytes) ||
        !ReadAt(files.ir, p.ir->dataOffset + s * p.ib, rows * p.ib, ir.bytes))
      return kDustFileError;
    // The previous band has rewritten these rows in the file; work on the
    // original pixels it kept.
    if (k >= 2) std::memcpy(visible.bytes, carry.bytes, size_t(H));
    if (!last) std::memcpy(carry.bytes, visible.bytes + R * p.vb, size_t(H));

    tagDUST_IMAGE_INFO vis = *p.vis, irInfo = *p.ir;
    vis.lines = irInfo.lines = UInt32(rows);
    const UInt8 status = Band_division(visible.bytes, &vis, ir.bytes, &irInfo, work.bytes, p.param,
                                       p.scale, p.interval, CallBackFnc);
    if (status == kDustOK) {
      anyDone = true;
    } else if (status == kDustNoDefect || status == kDustNoInfrared) {
      soft = std::min(soft, status);
    } else {
      return status;
    }

    UInt64 from, count, at;
    if (k == 1) {
      from = 0, count = ownR + MG, at = 0;
    } else {
      from = MG, count = last ? rows - MG : ownR, at = s + MG;
    }
    if (!WriteAt(files.visible, p.vis->dataOffset + at * p.vb, count * p.vb,
                 visible.bytes + from * p.vb))
      return kDustFileError;
  }
  return FinishFiles(&files, anyDone ? UInt8(kDustOK) : soft);
}

// The checks of the two records that keep the run inside its buffers: the
// pair's geometry, before any file is opened.
UInt8 CheckRecords(const tagDUST_IMAGE_INFO* vis, const tagDUST_IMAGE_INFO* ir) {
  tagDUST_IMAGE_INFO work = *vis;
  work.channels = ir->channels;
  work.bits = ir->bits;
  work.layout = 1;
  work.inverted = 0;
  work.xResolution = ir->xResolution;
  work.yResolution = ir->yResolution;
  UInt8 status = CheckImageInfo(vis, &work);
  if (status != kDustOK) return status;
  if (ir->lines != vis->lines) return kDustTooSmall;
  status = CheckIrStrip(ir, vis);
  if (status != kDustOK) return status;
  if (UInt64(vis->bytesPerLine) < UInt64(vis->width) * DustBytesPerPixel(vis) ||
      UInt64(ir->bytesPerLine) < UInt64(ir->width) * DustBytesPerPixel(ir))
    return kDustBadArgument;
  return kDustOK;
}

}  // namespace

UInt8 CallBackFnc(UInt8 percent) {
  if (gwCalNo == 0) {
    sProgress = ProgressMemory{};
  } else if (gwCalNo != sProgress.last) {
    sProgress.done += gcCallWeight[sProgress.last < 20 ? sProgress.last : 19];
    sProgress.last = gwCalNo;
  }
  if (!fnCallBackFnc || gwBandCnt == 0 || gwWeightTotal == 0) return 0;
  const double x = 100.0 / gwBandCnt;
  const double u = x / gwWeightTotal;
  const double weight = gcCallWeight[gwCalNo < 20 ? gwCalNo : 19];
  const double value = x * (gwBandNo - 1) + sProgress.done * u + u * percent * 0.01 * weight;
  // Any answer but 0 stops the run: the framework answers its scan error's
  // low byte, so a user's cancel arrives as 128.
  return fnCallBackFnc(UInt8(UInt32(value))) != 0 ? 1 : 0;
}

extern "C" UInt8 Murl1Execute(const FSSpec* visibleFile, const tagDUST_IMAGE_INFO* visibleInfo,
                              const FSSpec* irFile, const tagDUST_IMAGE_INFO* irInfo,
                              UInt32 memoryBudget, const void* paramData, UInt32 paramSize,
                              const char* productIdentity, UInt16 level, UInt16 progressInterval,
                              DustProgressProc progress) {
  if (!visibleFile || !visibleInfo || !irFile || !irInfo || !paramData || !productIdentity)
    return kDustNullArgument;
  tagDUST_CORRECT_PARAM param{};
  tagDUST_SCALE_PARAM scale{};
  UInt8 status = Set_Correct_Param(static_cast<const UInt8*>(paramData), paramSize, visibleInfo,
                                   &param, &scale, productIdentity, level);
  if (status != kDustOK) return status;
  BuildCallWeights(param);
  if (param.wIrBlend != 1) return kDustBadParameter;

  const UInt32 yRes = visibleInfo->yResolution;
  const UInt32 M = yRes <= 1200   ? param.wSlideRangeY
                   : yRes <= 2400 ? 2u * param.wSlideRangeY
                                  : 4u * param.wSlideRangeY;
  if (visibleInfo->lines < 2 * UInt64(M) + 1) return kDustTooSmall;
  const UInt32 xRes = visibleInfo->xResolution;
  const UInt32 t = xRes <= 1200 ? 2 : xRes <= 2400 ? 4 : 8;
  if (visibleInfo->width < UInt64(t) * param.wSlideRangeX + 1) return kDustTooSmall;
  status = CheckRecords(visibleInfo, irInfo);
  if (status != kDustOK) return status;

  fnCallBackFnc = progress;
  gwBandCnt = 1;
  gwBandNo = 1;
  sProgress = ProgressMemory{};

  RunPlan plan{visibleFile,
               visibleInfo,
               irFile,
               irInfo,
               &param,
               &scale,
               progressInterval,
               visibleInfo->bytesPerLine,
               irInfo->bytesPerLine,
               UInt64(irInfo->channels) * visibleInfo->width * irInfo->bits / 8};
  const UInt64 need =
      plan.vb * visibleInfo->lines + plan.ib * irInfo->lines + plan.w * irInfo->lines;
  if (need <= memoryBudget) return RunOnePass(plan);
  return RunBands(plan, memoryBudget, M);
}
