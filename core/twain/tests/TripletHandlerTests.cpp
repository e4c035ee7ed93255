// The triplet handlers against a controller double: their state rules,
// what they ask of the controller, and the codes they answer.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TpmEntry.h"
#include "core/twain/TwHelper.h"
#include "core/twain/TwainMemory.h"
#include "core/twain/TwainProtocol.h"
#include "core/twain/TwainProtocolState.h"
#include "core/twain/tests/TwainHostStandIn.h"

namespace {

// What the double answers, and what it was asked.
struct Script {
  OSErr enable = noErr;
  Boolean openUI = true;
  OSErr showUI = noErr;
  OSErr uiOff = noErr;
  Boolean dsEvent = false;
  UInt32 notifyDuringEvent = 0;
  TW_UINT16 setupResult = TWRC_SUCCESS;
  TW_UINT16 infoResult = TWRC_SUCCESS;
  std::deque<std::pair<TW_UINT16, TW_UINT32>> blocks;  // result, rows
  TW_UINT16 nativeResult = TWRC_XFERDONE;
  TW_UINT16 fileResult = TWRC_XFERDONE;
  OSErr pending = noErr;
  TW_UINT16 pendingCount = 0;
};
Script gScript;
std::vector<std::string> gCalls;
CIop::NotifyProcPtr gNotify = nullptr;
EventRecord* gEventSeen = nullptr;

class ScriptedIop : public CIop {
 public:
  explicit ScriptedIop(NotifyProcPtr notify) { gNotify = notify; }
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override { gCalls.push_back("CloseDriver"); }
  OSErr Enable() override { return Log("Enable", gScript.enable); }
  void Disable() override { gCalls.push_back("Disable"); }
  Boolean OpenUserInterface() override { return Log("OpenUserInterface", gScript.openUI); }
  OSErr ShowUserInterface() override { return Log("ShowUserInterface", gScript.showUI); }
  void CloseUserInterface() override { gCalls.push_back("CloseUserInterface"); }
  OSErr SetUIOffCapabilities() override { return Log("SetUIOffCapabilities", gScript.uiOff); }
  Boolean IsDsEvent(EventRecord* event) override {
    gEventSeen = event;
    return Log("IsDsEvent", gScript.dsEvent);
  }
  void ProcessNextEvent(EventRecord*) override {
    gCalls.push_back("ProcessNextEvent");
    if (gScript.notifyDuringEvent) gNotify(gScript.notifyDuringEvent, nullptr);
  }
  TW_UINT16 SetupMemXfer(TW_SETUPMEMXFER* setup) override {
    EXPECT_EQ(setup->MinBufSize, 4096u) << "the defaults come first";
    setup->MaxBufSize = 131072;
    setup->Preferred = 131072;
    return Log("SetupMemXfer", gScript.setupResult);
  }
  TW_UINT16 GetImageInfo(TW_IMAGEINFO* info) override {
    info->ImageWidth = 640;
    return Log("GetImageInfo", gScript.infoResult);
  }
  TW_UINT16 ImageMemXfer(TW_IMAGEMEMXFER* xfer) override {
    auto [result, rows] = gScript.blocks.empty() ? std::pair<TW_UINT16, TW_UINT32>{TWRC_FAILURE, 0}
                                                 : gScript.blocks.front();
    if (!gScript.blocks.empty()) gScript.blocks.pop_front();
    xfer->Rows = rows;
    return Log("ImageMemXfer", result);
  }
  TW_UINT16 ImageNativeXfer(TW_HANDLE* picture) override {
    *picture = reinterpret_cast<TW_HANDLE>(0x1234);
    return Log("ImageNativeXfer", gScript.nativeResult);
  }
  TW_UINT16 ImageFileXfer(TW_MEMREF) override { return Log("ImageFileXfer", gScript.fileResult); }
  void DelImagePctTmpFile() override { gCalls.push_back("DelImagePctTmpFile"); }
  OSErr GetPendingGet(TW_UINT16* count) override {
    *count = gScript.pendingCount;
    return Log("GetPendingGet", gScript.pending);
  }
  OSErr GetPendingXfer(TW_UINT16* count) override {
    *count = gScript.pendingCount;
    return Log("GetPendingXfer", gScript.pending);
  }
  OSErr GetPendingReset() override { return Log("GetPendingReset", gScript.pending); }

 private:
  template <typename T>
  static T Log(const char* call, T answer) {
    gCalls.push_back(call);
    return answer;
  }
};

CIop* MakeScripted(CIop::NotifyProcPtr notify) { return new ScriptedIop(notify); }

TW_IDENTITY Identity(TW_UINT32 id, const char* manufacturer, const char* product) {
  TW_IDENTITY i{};
  i.Id = id;
  i.ProtocolMajor = 1;
  i.ProtocolMinor = 9;
  std::strncpy(i.Manufacturer, manufacturer, sizeof(TW_STR32) - 1);
  std::strncpy(i.ProductName, product, sizeof(TW_STR32) - 1);
  return i;
}

TW_IDENTITY TWAINBridge() {
  TW_IDENTITY i = Identity(2, "Apple Computer", "TWAINBridge");
  std::strcpy(i.ProductFamily, "Direct-Connect");
  return i;
}

std::vector<TW_UINT16> Messages() {
  std::vector<TW_UINT16> m;
  for (const HostNotification& n : HostNotifications()) m.push_back(n.msg);
  return m;
}

class TripletHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gScript = {};
    gCalls.clear();
    HostNotifications().clear();
    // The framework stays loaded between tests, as it does not between
    // openings of the source.
    tpm::sIsUiLess = false;
    tpm::SetControllerMaker(MakeScripted);
    ASSERT_EQ(sTPM.Open(source), 0);
  }
  void TearDown() override {
    sTPM.Close();
    tpm::SetControllerMaker(nullptr);
    CCapMgr::SetCapHandler(kHandleFrames, nullptr);
  }

  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return sTPM.Dispatch(&host, dg, dat, msg, static_cast<char*>(data));
  }
  void OpenAs(const TW_IDENTITY& who) {
    host = who;
    TW_IDENTITY ds{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds), TWRC_SUCCESS);
    ASSERT_EQ(tpm::GetState(), kTwainStateOpen);
    gCalls.clear();
  }
  void Open() { OpenAs(host); }
  TW_UINT16 Status() {
    TW_STATUS status{0xEEEE, 0};
    EXPECT_EQ(Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    return status.ConditionCode;
  }
  TW_UINT16 EnableDs(TW_BOOL showUI) {
    ui = TW_USERINTERFACE{showUI, 1, nullptr};
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  }
  static SInt32 Cap(TW_UINT32 id) { return static_cast<SInt32>(CCapMgr::GetCapValue(id, -1)); }
  static void SetCap(TW_UINT32 id, SInt32 value) {
    CCapMgr::SetCapValue(id, static_cast<CapValue>(static_cast<UInt32>(value)), -1);
  }

  TW_IDENTITY source = Identity(7, "ORVEL", "Quillect 7100R");
  TW_IDENTITY host = Identity(1, "Someone", "Scanning App");
  TW_USERINTERFACE ui{};
};

}  // namespace

// Opening and enabling.

TEST_F(TripletHandlerTest, EnablingWithTheWindowOpensIt) {
  Open();
  ASSERT_EQ(EnableDs(1), TWRC_SUCCESS);
  EXPECT_EQ(+(ui.ModalUI), 0) << "the source never runs modal";
  EXPECT_EQ(tpm::GetState(), kTwainStateEnabled);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"Enable", "OpenUserInterface"}));
  EXPECT_EQ(static_cast<SInt16>(Cap(CAP_XFERCOUNT)), -1);
  EXPECT_EQ(Cap(kCapUIOffMode), 0);
  EXPECT_TRUE(HostNotifications().empty());
}

TEST_F(TripletHandlerTest, EnablingOutsideState4ChangesNothing) {
  TW_USERINTERFACE early{1, 1, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &early), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR) << "before opening";
  Open();
  ASSERT_EQ(EnableDs(1), TWRC_SUCCESS);
  gCalls.clear();
  EXPECT_EQ(EnableDs(1), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  EXPECT_EQ(+(ui.ModalUI), 1) << "the host's record untouched";
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(tpm::GetState(), kTwainStateEnabled);
}

TEST_F(TripletHandlerTest, EnablingWithoutTheWindowAnnouncesTheScanAtOnce) {
  Open();
  ASSERT_EQ(EnableDs(0), TWRC_SUCCESS);
  EXPECT_EQ(+(ui.ModalUI), 0);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"Enable", "SetUIOffCapabilities"}));
  EXPECT_EQ(Messages(), std::vector<TW_UINT16>{MSG_XFERREADY})
      << "the close request waits for the end of the transfer";
  EXPECT_EQ(tpm::GetState(), kTwainStateXferReady);
  EXPECT_EQ(Cap(CAP_XFERCOUNT), 1);
  EXPECT_EQ(Cap(kCapUIOffMode), 1);
}

TEST_F(TripletHandlerTest, TheCompactFilmWindowOpensWithoutAnnouncingAScan) {
  Open();
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapFilmMode, 4);
  ASSERT_EQ(EnableDs(0), TWRC_SUCCESS);
  EXPECT_EQ(gCalls,
            (std::vector<std::string>{"Enable", "OpenUserInterface", "SetUIOffCapabilities"}));
  EXPECT_TRUE(HostNotifications().empty());
  EXPECT_EQ(tpm::GetState(), kTwainStateEnabled);
  EXPECT_EQ(Cap(kCapUIOffMode), 1);
}

// A refused enable leaves the source open, with what Enable made released,
// and a condition that says why: the host can set, enable without the
// window and close.
TEST_F(TripletHandlerTest, EnablingFailuresAnswerTheirCodesAndLeaveTheSourceOpen) {
  struct Case {
    TW_UINT16 msg;
    OSErr enable;
    Boolean openUI;
    OSErr showUI;
    OSErr uiOff;
    TW_BOOL showUIFlag;
    TW_UINT16 result, condition;
  };
  const Case cases[] = {
      {MSG_ENABLEDS, -50, true, noErr, noErr, 1, TWRC_FAILURE, TWCC_OPERATIONERROR},
      {MSG_ENABLEDS, noErr, false, noErr, noErr, 1, TWRC_FAILURE, TWCC_OPERATIONERROR},
      {MSG_ENABLEDS, noErr, true, noErr, userCanceledErr, 0, TWRC_CANCEL, TWCC_OPERATIONERROR},
      {MSG_ENABLEDS, noErr, true, noErr, -1, 0, TWRC_FAILURE, TWCC_OPERATIONERROR},
      {MSG_ENABLEDSUIONLY, noErr, true, CIop::kNotAvailable, noErr, 1, TWRC_FAILURE,
       TWCC_OPERATIONERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "msg " << c.msg << " enable " << c.enable << " openUI "
                                    << int(c.openUI) << " uiOff " << c.uiOff);
    Open();
    gScript = {};
    gScript.enable = c.enable;
    gScript.openUI = c.openUI;
    gScript.showUI = c.showUI;
    gScript.uiOff = c.uiOff;
    ui = TW_USERINTERFACE{c.showUIFlag, 1, nullptr};
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, c.msg, &ui), c.result);
    EXPECT_EQ(Status(), c.condition);
    EXPECT_EQ(tpm::GetState(), kTwainStateOpen);
    EXPECT_TRUE(HostNotifications().empty());
    if (c.msg == MSG_ENABLEDS) {
      EXPECT_EQ(gCalls.back(), "Disable") << "what Enable made is released";
    }

    gScript = {};
    TW_HANDLE container = TWNewHandle(sizeof(TW_ONEVALUE));
    TW_ONEVALUE one{TWTY_INT16, 1};
    std::memcpy(container, &one, sizeof one);
    TW_CAPABILITY set{CAP_XFERCOUNT, TWON_ONEVALUE, nullptr};
    SetCapContainer(&set, container);
    EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &set), TWRC_SUCCESS) << "state 4";
    TWDisposeHandle(container);
    EXPECT_EQ(EnableDs(0), TWRC_SUCCESS);
    EXPECT_EQ(tpm::GetState(), kTwainStateXferReady);
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    TW_IDENTITY ds{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &ds), TWRC_SUCCESS);
    sTPM.Open(source);
    HostNotifications().clear();
  }
}

TEST_F(TripletHandlerTest, EnablingTheInterfaceOnly) {
  TW_USERINTERFACE only{1, 1, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &only), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR) << "state 3";
  Open();
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &only), TWRC_SUCCESS);
  EXPECT_EQ(+(only.ModalUI), 0);
  EXPECT_EQ(tpm::GetState(), kTwainStateEnabled);
  EXPECT_EQ(gCalls, std::vector<std::string>{"ShowUserInterface"});
}

TEST_F(TripletHandlerTest, DisablingLowersTheStateFirst) {
  Open();
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  ASSERT_EQ(EnableDs(1), TWRC_SUCCESS);
  tpm::SetState(kTwainStateTransferring);
  gCalls.clear();
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"CloseUserInterface", "Disable"}));
  EXPECT_EQ(tpm::GetState(), kTwainStateOpen);
}

// Events and status.

TEST_F(TripletHandlerTest, EventsCarryTheMessagesTheyRaise) {
  Open();
  EventRecord record{};
  TW_EVENT event{&record, 0xBEEF};
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
  EXPECT_EQ(+(event.TWMessage), MSG_NULL);
  EXPECT_EQ(gEventSeen, &record);

  gScript.notifyDuringEvent = kNotifyScan;  // the user pressed Scan
  tpm::SetState(kTwainStateEnabled);
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
  EXPECT_EQ(+(event.TWMessage), MSG_XFERREADY);
  gScript.notifyDuringEvent = 0;
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
  EXPECT_EQ(+(event.TWMessage), MSG_NULL);

  gScript.dsEvent = true;
  TW_EVENT none{nullptr, 0};
  EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &none), TWRC_DSEVENT);
  EXPECT_EQ(gEventSeen, nullptr) << "a null event is passed on";
}

TEST_F(TripletHandlerTest, StatusHandsOutTheLastConditionAndClearsIt) {
  Open();
  EnableDs(1);
  EnableDs(1);
  TW_STATUS status{0xEEEE, 0};
  EXPECT_EQ(Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
  EXPECT_EQ(+(status.ConditionCode), TWCC_SEQERROR);
  EXPECT_EQ(Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
  EXPECT_EQ(+(status.ConditionCode), TWCC_SUCCESS);
}

// Memory set-up and image information.

TEST_F(TripletHandlerTest, MemorySetUpByState) {
  Open();
  TW_SETUPMEMXFER setup{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  EXPECT_EQ(+(setup.MinBufSize), 4096u);
  EXPECT_EQ(+(setup.MaxBufSize), 65536u);
  EXPECT_EQ(+(setup.Preferred), 65536u);
  EXPECT_TRUE(gCalls.empty()) << "state 4 answers alone";

  tpm::SetState(kTwainStateXferReady);
  gScript.setupResult = TWRC_SUCCESS;
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  EXPECT_EQ(+(setup.Preferred), 131072u) << "the controller may raise them";

  tpm::SetState(kTwainStateCancelled);
  EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  EXPECT_EQ(+(setup.Preferred), 65536u);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  tpm::SetState(kTwainStateFailed);
  EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
}

TEST_F(TripletHandlerTest, ImageInformationInState6) {
  Open();
  TW_IMAGEINFO info{};
  tpm::SetState(kTwainStateEnabled);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  tpm::SetState(kTwainStateXferReady);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  EXPECT_EQ(+(info.ImageWidth), 640);
  tpm::SetState(kTwainStateCancelled);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_CANCEL);
}

TEST_F(TripletHandlerTest, WithoutTheWindowTransfersStartAtTheFirstTransferTriplet) {
  Open();
  ASSERT_EQ(EnableDs(0), TWRC_SUCCESS);
  tpm::SetState(kTwainStateEnabled);  // as after a finished image
  TW_IMAGEINFO info{};
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  EXPECT_EQ(tpm::GetState(), kTwainStateXferReady);
}

TEST_F(TripletHandlerTest, TheTWAINBridgeCannotTake16BitGreyWithoutTheWindow) {
  OpenAs(TWAINBridge());
  SetCap(kCapUIOffMode, 1);
  SetCap(kCapColorMode, 2);
  tpm::SetState(kTwainStateXferReady);
  TW_IMAGEINFO info{};
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_CANCEL);
  EXPECT_EQ(tpm::GetState(), kTwainStateCancelled);
  SetCap(kCapColorMode, 3);
  tpm::SetState(kTwainStateXferReady);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
}

// Transfers.

TEST_F(TripletHandlerTest, MemoryTransfersMoveTheStateByTheirAnswers) {
  Open();
  TW_IMAGEMEMXFER xfer{};
  tpm::SetState(kTwainStateEnabled);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);

  gScript.blocks = {{TWRC_SUCCESS, 0}, {TWRC_SUCCESS, 16}, {TWRC_XFERDONE, 4}};
  tpm::SetState(kTwainStateXferReady);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
  EXPECT_EQ(+(xfer.Rows), 0u) << "an ordinary host takes an empty block";
  EXPECT_EQ(tpm::GetState(), kTwainStateTransferring) << "from the first block on";
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_XFERDONE);
  EXPECT_EQ(+(xfer.Rows), 4u);
  EXPECT_EQ(tpm::GetState(), kTwainStateTransferring) << "until the host ends the transfer";

  struct Case {
    TW_UINT16 answer;
    ETwainState state;
  };
  for (Case c : {Case{TWRC_CANCEL, kTwainStateCancelled}, Case{TWRC_FAILURE, kTwainStateFailed}}) {
    gScript.blocks = {{c.answer, 0}};
    tpm::SetState(kTwainStateTransferring);
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), c.answer);
    EXPECT_EQ(tpm::GetState(), c.state);
  }
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR) << "failed until the transfer ends";
  tpm::SetState(kTwainStateCancelled);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_CANCEL);

  tpm::SetState(kTwainStateXferReady);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
  EXPECT_EQ(tpm::GetState(), kTwainStateXferReady) << "a missing record fails nothing else";
}

TEST_F(TripletHandlerTest, SomeHostsNeverGetAnEmptyBlock) {
  OpenAs(Identity(4, "Adobe Systems", "Acrobat 6.0"));
  gScript.blocks = {{TWRC_SUCCESS, 0},
                    {TWRC_SUCCESS, 0},
                    {TWRC_SUCCESS, 24},
                    {TWRC_SUCCESS, 0},
                    {TWRC_XFERDONE, 0}};
  tpm::SetState(kTwainStateXferReady);
  TW_IMAGEMEMXFER xfer{};
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_SUCCESS);
  EXPECT_EQ(+(xfer.Rows), 24u);
  EXPECT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer), TWRC_XFERDONE)
      << "the last block may be empty";
}

TEST_F(TripletHandlerTest, NativeAndFileTransfers) {
  Open();
  tpm::SetState(kTwainStateXferReady);
  TW_HANDLE picture = nullptr;
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &picture), TWRC_XFERDONE);
  EXPECT_EQ(picture, reinterpret_cast<TW_HANDLE>(0x1234));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"DelImagePctTmpFile", "ImageNativeXfer",
                                              "DelImagePctTmpFile"}));
  gScript.nativeResult = TWRC_FAILURE;
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &picture), TWRC_FAILURE);
  EXPECT_EQ(tpm::GetState(), kTwainStateFailed);
  gCalls.clear();
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &picture), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"DelImagePctTmpFile", "DelImagePctTmpFile"}));

  tpm::SetState(kTwainStateXferReady);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
  gScript.fileResult = TWRC_CANCEL;
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_CANCEL);
  EXPECT_EQ(tpm::GetState(), kTwainStateCancelled);
}

// Pending transfers.

TEST_F(TripletHandlerTest, EndingTheLastTransferReturnsToState5) {
  Open();
  TW_PENDINGXFERS pending{0xEEEE, 0};
  SetCap(CAP_XFERCOUNT, 0);
  gScript.pendingCount = 0;
  tpm::SetState(kTwainStateTransferring);
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(+(pending.Count), 0);
  EXPECT_EQ(tpm::GetState(), kTwainStateEnabled);

  // More to come: the source stays ready for the next image.
  SetCap(CAP_XFERCOUNT, -1);
  gScript.pendingCount = 1;
  tpm::SetState(kTwainStateTransferring);
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(+(pending.Count), 1);
  EXPECT_EQ(tpm::GetState(), kTwainStateXferReady);

  tpm::SetState(kTwainStateCancelled);
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_CANCEL);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  EXPECT_EQ(+(pending.Count), 0);
  EXPECT_EQ(tpm::GetState(), kTwainStateEnabled);

  gScript.pending = -1;
  tpm::SetState(kTwainStateXferReady);
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  EXPECT_EQ(tpm::GetState(), kTwainStateEnabled);

  gCalls.clear();
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_FAILURE);
  EXPECT_TRUE(gCalls.empty()) << "state 5: the controller is not asked";
}

TEST_F(TripletHandlerTest, PendingGetAndReset) {
  Open();
  TW_PENDINGXFERS pending{0xEEEE, 0};
  gScript.pendingCount = 1;
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
  EXPECT_EQ(+(pending.Count), 1);
  gScript.pending = -1;
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);

  tpm::SetState(kTwainStateFailed);
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_FAILURE);
  EXPECT_EQ(+(pending.Count), 0);
  EXPECT_EQ(tpm::GetState(), kTwainStateEnabled) << "in every case";
  gScript.pending = noErr;
  tpm::SetState(kTwainStateXferReady);
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, nullptr), TWRC_SUCCESS);
  EXPECT_EQ(tpm::GetState(), kTwainStateEnabled);
}

// Capabilities.

TEST_F(TripletHandlerTest, CapabilitiesNeedTheStore) {
  TW_CAPABILITY cap{CAP_XFERCOUNT, 0, nullptr};
  for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET, MSG_RESET}) {
    EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, msg, &cap), TWRC_FAILURE) << msg;
    EXPECT_EQ(Status(), TWCC_SEQERROR) << msg;
  }
}

TEST_F(TripletHandlerTest, CapabilityGetAnswersAContainerInAnyState) {
  Open();
  for (ETwainState state : {kTwainStateOpen, kTwainStateEnabled, kTwainStateFailed}) {
    tpm::SetState(state);
    TW_CAPABILITY cap{CAP_XFERCOUNT, 0, nullptr};
    ASSERT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS) << state;
    EXPECT_EQ(+(cap.ConType), TWON_ONEVALUE);
    TW_HANDLE container = GetCapContainer(&cap);
    ASSERT_NE(container, nullptr);
    TW_ONEVALUE one;
    std::memcpy(&one, container, sizeof one);
    EXPECT_EQ(+(one.ItemType), TWTY_UINT16);
    EXPECT_EQ(+(one.Item & 0xFFFF), 0xFFFFu);
    TWDisposeHandle(container);
  }
  TW_CAPABILITY unknown{0x7777, 0, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &unknown), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADCAP);
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, nullptr), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADVALUE);
}

namespace {
// A host's one-value container.
TW_CAPABILITY OneValue(TW_UINT16 id, TW_UINT16 type, TW_UINT32 value) {
  TW_HANDLE h = TWNewHandle(sizeof(TW_ONEVALUE));
  TW_ONEVALUE one{type, value};
  std::memcpy(h, &one, sizeof one);
  TW_CAPABILITY cap{id, TWON_ONEVALUE, nullptr};
  SetCapContainer(&cap, h);
  return cap;
}
}  // namespace

TEST_F(TripletHandlerTest, CapabilitySetOutsideState4OnlyForTheFlavourOfMicrosoftHosts) {
  Open();
  tpm::SetState(kTwainStateEnabled);
  TW_CAPABILITY count = OneValue(CAP_XFERCOUNT, TWTY_INT16, 1);
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &count), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  TW_CAPABILITY flavor = OneValue(ICAP_PIXELFLAVOR, TWTY_UINT16, 1);
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &flavor), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);

  tpm::SetState(kTwainStateOpen);
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &count), TWRC_SUCCESS);
  EXPECT_EQ(Cap(CAP_XFERCOUNT), 1);
  EXPECT_TRUE(CCapMgr::GetAppSettingFlag(CAP_XFERCOUNT)) << "set by the host";
  TWDisposeHandle(GetCapContainer(&count));

  TW_IDENTITY ds{};
  Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &ds);
  sTPM.Open(source);
  OpenAs(Identity(5, "Microsoft Corporation", "Word"));
  tpm::SetState(kTwainStateEnabled);
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &flavor), TWRC_SUCCESS);
  EXPECT_EQ(Cap(ICAP_PIXELFLAVOR), 1);
  EXPECT_TRUE(CCapMgr::GetAppSettingFlag(ICAP_PIXELFLAVOR));
  TW_CAPABILITY count2 = OneValue(CAP_XFERCOUNT, TWTY_INT16, 1);
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &count2), TWRC_FAILURE)
      << "only the pixel flavour";
  TWDisposeHandle(GetCapContainer(&flavor));
  TWDisposeHandle(GetCapContainer(&count2));
}

TEST_F(TripletHandlerTest, CapabilityResetAnswersTheDefaultInState4Only) {
  Open();
  SetCap(ICAP_PIXELFLAVOR, 1);
  tpm::SetState(kTwainStateEnabled);
  TW_CAPABILITY cap{ICAP_PIXELFLAVOR, 0, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &cap), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  tpm::SetState(kTwainStateOpen);
  ASSERT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_RESET, &cap), TWRC_SUCCESS);
  TW_HANDLE container = GetCapContainer(&cap);
  ASSERT_NE(container, nullptr);
  TWDisposeHandle(container);
  EXPECT_EQ(Cap(ICAP_PIXELFLAVOR), 1) << "the current value is not changed";
}

// Image layout: the frame comes from the frames handler, in the current
// units; a double stands in for it.

namespace {
TW_FRAME gSuppliedFrame;
int gFramesAsked = 0;
bool FramesDouble(EMsg msg, TW_CAPABILITY* cap, CCapability*) {
  if (msg != kMsgBeforeGet) return false;
  ++gFramesAsked;
  TW_HANDLE h = TWNewHandle(kOneValueItem + sizeof(TW_FRAME));
  TW_UINT16 type = TWTY_FRAME;
  std::memcpy(h, &type, sizeof type);
  std::memcpy(static_cast<UInt8*>(h) + kOneValueItem, &gSuppliedFrame, sizeof gSuppliedFrame);
  cap->ConType = TWON_ONEVALUE;
  SetCapContainer(cap, h);
  return true;
}
bool SameFrame(const TW_FRAME& a, const TW_FRAME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

TEST_F(TripletHandlerTest, LayoutReadsTheFrameFromTheFramesHandler) {
  CCapMgr::SetCapHandler(kHandleFrames, FramesDouble);
  gSuppliedFrame = {ffx_(0.5f), ffx_(1.0f), ffx_(4.0f), ffx_(6.25f)};
  gFramesAsked = 0;
  Open();
  for (TW_UINT16 msg : {MSG_GET, MSG_GETDEFAULT, MSG_RESET}) {
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, msg, &layout), TWRC_SUCCESS) << msg;
    EXPECT_TRUE(SameFrame(layout.Frame, gSuppliedFrame)) << msg;
    EXPECT_EQ(+(layout.DocumentNumber), 1u);
    EXPECT_EQ(+(layout.PageNumber), 1u);
    EXPECT_EQ(+(layout.FrameNumber), 1u);
  }
  EXPECT_EQ(gFramesAsked, 3);

  tpm::SetState(kTwainStateXferReady);
  TW_IMAGELAYOUT layout{};
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
  tpm::SetState(kTwainStateEnabled);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, &layout), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  tpm::SetState(kTwainStateTransferring);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
}

TEST_F(TripletHandlerTest, LayoutSetStoresTheFrameInState4Only) {
  // The container keeps the host's frame itself.
  CCapMgr::SetCapHandler(kHandleFrames, [](EMsg, TW_CAPABILITY*, CCapability*) { return false; });
  Open();
  TW_IMAGELAYOUT layout{};
  layout.Frame = {ffx_(1.0f), ffx_(2.0f), ffx_(3.0f), ffx_(4.5f)};
  tpm::SetState(kTwainStateEnabled);
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  tpm::SetState(kTwainStateOpen);
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
  auto* stored = reinterpret_cast<const TW_FRAME*>(CCapMgr::GetCapValue(ICAP_FRAMES, -1));
  EXPECT_TRUE(SameFrame(*stored, layout.Frame));
  EXPECT_TRUE(CCapMgr::GetAppSettingFlag(ICAP_FRAMES));

  TW_IMAGELAYOUT back{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &back), TWRC_SUCCESS);
  EXPECT_TRUE(SameFrame(back.Frame, layout.Frame));
}
