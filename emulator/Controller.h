// The scanner's controller behind the bridge: its registers with their write
// and read meanings, the memory and data port behind register 0x24, and the
// parts of the scanner it drives and watches: the carriage, the lamps and
// the light reaching the sensor through the analogue front end, the scanning
// pass with its line counters and line statistics, and the image stream the
// pass sends through the data port.
//
// Everything moves on the platform clock: before a register is read or
// written the models are brought up to the current tick. A controller that
// has dropped the connection stands still: its state marker reads 0x84, its
// line counters 0, and nothing it drives moves any more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/Carriage.h"
#include "emulator/EmulatorControl.h"
#include "emulator/ImageStream.h"
#include "emulator/Lamps.h"
#include "emulator/LightModel.h"
#include "emulator/LinePass.h"
#include "emulator/RegisterFile.h"
#include "emulator/ScannerMemory.h"
#include "emulator/Scene.h"
#include "emulator/Settings.h"

namespace emu {

class Gpio;
class Trace;

class Controller {
 public:
  Controller(Trace& trace, const Gpio& gpio) : trace_(trace), gpio_(gpio) {}

  void PowerOn();
  // The glass's and film's files that cannot be read are added to *errors
  // (the built-in content stands in meanwhile).
  void Configure(const ModelSettings& settings, std::vector<std::string>* errors);
  void SetDropped(bool dropped) { dropped_ = dropped; }

  // A register write or read through the bridge's data ports, with its side
  // effects (the memory pointer moves for 0x24; 0x21 to 0x23 latch it; 0x02
  // commands the carriage and the pass; 0x26 writes the front end).
  void WriteRegister(uint8_t reg, uint8_t value);
  uint8_t ReadRegister(uint8_t reg);
  // What a read would answer now, with no side effect of a read.
  uint8_t PeekRegister(uint8_t reg);
  uint8_t Written(uint8_t reg) const { return registers_.Written(reg); }

  // Bulk data through the data port: a scanning pass's image stream, else
  // the memory at the pointer.
  void ReadData(uint8_t* out, uint32_t n);
  void WriteData(const uint8_t* in, uint32_t n);

  // The panel button (register 0x2E bit 0, low while pressed).
  void SetPanelButton(bool down) { panelDown_ = down; }
  // The carriage-lock sensor reads locked for ms from now (0 releases,
  // 0xFFFFFFFF until released).
  void HoldLock(uint32_t ms);
  // The image an ideal scan of the glass area gives (EmulatorControl.h);
  // false when the request names no resolution.
  // The reference image under a light: the glass under the flatbed lamp,
  // or the film adapter under the film lamp or the infrared light.
  bool Reference(const VxEmuReference& request, uint16_t* out,
                 Scene::Light light = Scene::Light::kReflective);

  ScannerMemory& Memory() { return memory_; }
  const ScannerMemory& Memory() const { return memory_; }

  uint8_t FrontEndRegister(uint8_t reg) const { return light_.FrontEnd(reg); }
  // The 16-bit black level the channel's offset gives now.
  int32_t BlackLevel(int channel) const { return int32_t(light_.BlackLevel(channel)); }
  uint32_t CarriagePosition();

 private:
  void Advance();
  void Command(uint8_t before, uint8_t after, uint32_t now);
  uint8_t State(uint8_t reg) const;
  bool LockSensorLocked() const;
  LightModel::Lights Lights() const;
  ImageStream::Pass MakePass() const;
  void SetLamps(uint32_t now);
  uint32_t MoveSteps() const;
  double LineMs() const;

  Trace& trace_;
  const Gpio& gpio_;
  RegisterFile registers_;
  ScannerMemory memory_;
  ModelSettings settings_;
  Carriage carriage_;
  LightModel light_;
  Lamps lamps_;
  Scene scene_;
  LinePass pass_;
  ImageStream stream_{memory_, scene_};
  LightModel::Statistics statistics_;
  uint32_t measuredPass_ = 0;
  uint32_t measuredLines_ = 0;
  bool dropped_ = false;
  bool panelDown_ = false;
  bool lockHeld_ = false, lockForever_ = false;
  uint32_t lockUntil_ = 0;
};

}  // namespace emu
