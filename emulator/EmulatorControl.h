/* The emulated scanner's control interface, for tests and tools.
 *
 * The emulator bundle exports the six transport functions of UsbDriver.h and
 * one more, VxEmulatorGetControl, whose table lets a test inspect the
 * emulated device and drive it: registers as written and as read, scanner
 * memory, bridge registers, GPIO lines, faults, link speed, the carriage,
 * the analogue front end and a trace of the requests the device saw. A test
 * that loads the bundle by the same path as the device library shares the
 * device with it.
 *
 * Request numbers count SendCommand, SendRead and SendWrite calls on open
 * handles; 1 is the next request after the settings were applied. */
#ifndef VELLUMIX_EMULATOR_CONTROL_H
#define VELLUMIX_EMULATOR_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum VxEmuEventKind {
  kVxEmuControlOut = 1, /* port = wValue, index = wIndex, data = the bytes */
  kVxEmuControlIn,      /* data = the bytes answered */
  kVxEmuBulkOut,        /* length = bytes moved */
  kVxEmuBulkIn,
  kVxEmuRegisterWrite, /* port = the controller register, data[0] = value */
  kVxEmuRegisterRead,  /* data[0] = the value read */
  kVxEmuOpen,
  kVxEmuClose
};

/* One request or register access as the device saw it. A bulk set-up is a
 * ControlOut to port 0x82 whose length is the announced chunk length. */
typedef struct VxEmuEvent {
  uint32_t tick; /* the platform clock when it happened */
  uint8_t kind;
  uint8_t port;
  uint16_t index;
  uint32_t length;
  uint8_t data[8];
  int32_t result; /* 0, or the failure the transport answered */
} VxEmuEvent;

/* The image an ideal scan of the glass gives: the area at the resolution,
 * each pixel the glass content at its centre, full reflectance brought by
 * the shading to the white level, then through the first and second gamma
 * tables in the scanner memory and the inversion as the last pass set them
 * (register 0x01 bits 6 and 7, register 0x06 bit 0). */
typedef struct VxEmuReference {
  uint16_t xResolution, yResolution; /* dots per inch */
  int32_t left, top; /* 1/2400 inch from the glass's top left (before it: the surround) */
  uint32_t pixels, lines;
  int32_t channel; /* -1: colour, red, green and blue per pixel; 0 to 2: that one */
  uint16_t white;  /* the 16-bit level full reflectance reaches after shading */
} VxEmuReference;

/* What a request hook answers: the fault the request meets, as the setting of
 * that name armed at it. */
enum VxEmuHookFault {
  kVxEmuHookNone = 0,
  kVxEmuHookFail,
  kVxEmuHookDisconnect,
  kVxEmuHookShortRead,
  kVxEmuHookDrop
};

typedef struct VxEmulatorControl {
  uint32_t size; /* sizeof(VxEmulatorControl) as the bundle knows it */

  /* Applies settings (the text VELLUMIX_EMULATOR would hold) now, as at an
   * open: speed, ids, faults, trace. Clears earlier faults and, as a re-plug,
   * a bulk set-up still waiting for its transfer. Answers the number
   * of settings that were not understood and were ignored, and of glass or
   * film files that cannot be read (the built-in content stands in; an open
   * with such settings fails). */
  int (*Configure)(const char* settings);
  /* Switches the scanner off and on: memory cleared, registers, bridge and
   * GPIO to their power-on values, faults cleared. Open handles stay valid. */
  void (*PowerCycle)(void);
  /* The scanner model's 9-character device identity. */
  const char* (*Identity)(void);
  int (*OpenHandles)(void);

  /* Controller registers: the last value written, and what a read through the
   * bridge answers now (without the side effects of a read). */
  uint8_t (*WrittenRegister)(uint8_t reg);
  uint8_t (*ReadRegister)(uint8_t reg);
  uint8_t (*BridgeRegister)(uint8_t reg);
  /* The address the next memory byte is read from (latch and count). */
  uint32_t (*MemoryPointer)(void);
  void (*PeekMemory)(uint32_t address, uint8_t* out, uint32_t count);
  void (*PokeMemory)(uint32_t address, const uint8_t* in, uint32_t count);
  /* GPIO: the output latch (lines 0 to 6) and the lines an external signal
   * pulls low (pressed buttons). */
  uint8_t (*GpioOutputs)(void);
  void (*SetGpioPulledLow)(uint8_t lines);

  /* Faults, counted from now. 0 switches one off. */
  void (*FailRequest)(uint32_t n);
  void (*DisconnectAt)(uint32_t n);
  void (*ShortReadAt)(uint32_t n);
  /* Memory reads of address answer its byte with the mask's bits flipped. */
  void (*SetBadMemory)(uint32_t address, uint8_t flipMask);
  /* Requests that broke the bulk framing or the port rules since power-on. */
  uint32_t (*ProtocolErrors)(void);

  /* on clears the trace and records from then on; off stops. */
  void (*Trace)(int on);
  uint32_t (*TraceCount)(void);
  /* 1 and the event, or 0 past the end. */
  int (*TraceEvent)(uint32_t i, VxEmuEvent* out);

  /* The controller drops from the n-th request on: its state marker reads
   * 0x84 and the scanner stands still (see DisconnectAt for a bus that is
   * gone). */
  void (*DropAt)(uint32_t n);
  /* The analogue front end's registers (0 to 63) as written. */
  uint8_t (*FrontEndRegister)(uint8_t reg);
  /* The 16-bit black level the light model gives a channel (0 red, 1 green,
   * 2 blue) at its current front-end offset. */
  int32_t (*BlackLevel)(uint8_t channel);
  /* The carriage's distance from home in motor steps. */
  uint32_t (*CarriagePosition)(void);

  /* The compressed row coding of 8-bit passes: codes the n samples into out
   * (their first byte plain, the differences, the 0xFF marker) and answers
   * the bytes written, or 0 when capacity is too small. */
  uint32_t (*EncodeRow)(const uint8_t* samples, uint32_t n, uint8_t* out, uint32_t capacity);

  /* The front-panel buttons, pressed (down non-zero) or released: 1 the
   * panel button (register 0x2E bit 0 reads 0 while it is down), 2, 4 and 8
   * the buttons on the bridge's lines 2, 3 and 4 (pulled low while down).
   * Other numbers do nothing. */
  void (*PressButton)(uint8_t button, int down);
  /* Bits 5 to 7 of the GPIO levels (port 0x8A), lines the bridge does not
   * drive, read as these bits give them (0 after power-on). */
  void (*SetGpioFloating)(uint8_t bits);
  /* The carriage-lock sensor (register 0x64 bit 6) reads locked for the next
   * ms milliseconds of the platform clock; 0 releases it, 0xFFFFFFFF holds it
   * until released. */
  void (*HoldLock)(uint32_t ms);
  /* Writes the reference image (pixels x lines samples, x 3 in colour, 16
   * bits) into out; answers the samples written, or 0 when capacity is too
   * small or the request names no resolution. */
  uint32_t (*Reference)(const VxEmuReference* request, uint16_t* out, uint32_t capacity);

  /* Calls hook before each request with its number (1 is the next request
   * after this call) and arms the fault it answers (VxEmuHookFault) at that
   * request, so that a test can fork at any request and fault it there. The
   * hook runs under the scanner's lock: it must not call this table. Null,
   * Configure and PowerCycle remove it. */
  void (*SetRequestHook)(int (*hook)(uint32_t request, void* context), void* context);

  /* The reference image of the film adapter, as Reference gives the glass's:
   * the same request, its area named as a film pass names it (film x =
   * left - 6768, film y = top - 3159, in 1/2400 inch), full transmittance
   * brought to the white level, dust and grain included. infrared 0: under
   * the film lamp; 1: under the infrared light, every channel the film's
   * infrared transmittance. */
  uint32_t (*FilmReference)(const VxEmuReference* request, int infrared, uint16_t* out,
                            uint32_t capacity);
} VxEmulatorControl;

#if defined(__GNUC__)
__attribute__((visibility("default")))
#endif
const VxEmulatorControl*
VxEmulatorGetControl(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VELLUMIX_EMULATOR_CONTROL_H */
