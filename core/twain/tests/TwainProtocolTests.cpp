#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/ShowMessage.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TpmEntry.h"
#include "core/twain/TwException.h"
#include "core/twain/TwainNames.h"
#include "core/twain/TwainProtocol.h"
#include "core/twain/UProcess.h"
#include "core/twain/tests/TwainHostStandIn.h"
#include "platform/classlib/LException.h"
#include "platform/events/Responder.h"
#include "platform/files/Files.h"
#include "platform/folders/Folders.h"
#include "platform/resources/Resources.h"

namespace {

// The controller double: records what the layer asks of it.
struct IopLog {
  int made = 0;
  int initialized = 0;
  int capabilitiesSetUp = 0;
  int closed = 0;
  int deleted = 0;
  SInt16 resFileDuringInitialize = 0;
  bool storeDuringSetup = false;
  CIop::NotifyProcPtr notify = nullptr;
};
IopLog gIop;

enum class Failure { None, Initialize, SetupError, SetupTwException, SetupLException };
Failure gFailure = Failure::None;

class FakeIop : public CIop {
 public:
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override {
    ++gIop.initialized;
    gIop.resFileDuringInitialize = CurResFile();
    return gFailure == Failure::Initialize ? OSErr(-39) : OSErr(noErr);
  }
  OSErr SetupCapabilities() override {
    ++gIop.capabilitiesSetUp;
    gIop.storeDuringSetup = CCapMgr::GetCapMgr() != nullptr;
    switch (gFailure) {
      case Failure::SetupError:
        return -50;
      case Failure::SetupTwException:
        CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
      case Failure::SetupLException:
        throw LException(-36);
      default:
        return noErr;
    }
  }
  void CloseDriver() override { ++gIop.closed; }
  ~FakeIop() override { ++gIop.deleted; }
};

CIop* MakeFake(CIop::NotifyProcPtr notify) {
  ++gIop.made;
  gIop.notify = notify;
  return new FakeIop;
}
CIop* MakeNone(CIop::NotifyProcPtr) { return nullptr; }

void Put(TW_STR32& field, const char* text) {
  std::memset(field, 0, sizeof(TW_STR32));
  std::strncpy(field, text, sizeof(TW_STR32) - 1);
}

TW_IDENTITY Identity(TW_UINT32 id, const char* manufacturer, const char* product) {
  TW_IDENTITY i{};
  i.Id = id;
  i.ProtocolMajor = 1;
  i.ProtocolMinor = 9;
  Put(i.Manufacturer, manufacturer);
  Put(i.ProductName, product);
  return i;
}

class TwainProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gIop = {};
    gFailure = Failure::None;
    HostNotifications().clear();
    tpm::SetControllerMaker(MakeFake);
    ASSERT_EQ(sTPM.Open(source), 0);
  }
  void TearDown() override {
    sTPM.Close();
    tpm::SetControllerMaker(nullptr);
  }

  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return sTPM.Dispatch(&host, dg, dat, msg, static_cast<char*>(data));
  }
  TW_UINT16 OpenDs() { return Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &dsIdentity); }
  TW_UINT16 CloseDs() { return Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &dsIdentity); }
  TW_UINT16 Status() {
    TW_STATUS status{0xEEEE, 0};
    EXPECT_EQ(Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    return status.ConditionCode;
  }

  TW_IDENTITY source = Identity(7, "ORVEL", "Quillect 7100R");
  TW_IDENTITY host = Identity(1, "Someone", "Scanning App");
  TW_IDENTITY dsIdentity = Identity(7, "", "");
};

}  // namespace

TEST_F(TwainProtocolTest, UnknownTripletIsABadProtocolUntilStatusReadsIt) {
  EXPECT_EQ(Call(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADPROTOCOL);
  EXPECT_EQ(Status(), TWCC_SUCCESS);
  for (auto [dg, dat, msg] : {std::tuple{DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT},
                              std::tuple{DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET},
                              std::tuple{DG_IMAGE, DAT_CAPABILITY, MSG_GET}}) {
    EXPECT_EQ(Call(dg, dat, msg, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_BADPROTOCOL) << dg << " " << dat << " " << msg;
  }
}

TEST_F(TwainProtocolTest, EveryRowOfTheTableIsFoundAfterOpenSortedIt) {
  const std::tuple<TW_UINT32, TW_UINT16, TW_UINT16> rows[] = {
      {DG_CONTROL, DAT_CAPABILITY, MSG_GET},
      {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT},
      {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT},
      {DG_CONTROL, DAT_CAPABILITY, MSG_RESET},
      {DG_CONTROL, DAT_CAPABILITY, MSG_SET},
      {DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT},
      {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER},
      {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET},
      {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET},
      {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET},
      {DG_CONTROL, DAT_STATUS, MSG_GET},
      {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS},
      {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS},
      {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY},
      {DG_IMAGE, DAT_IMAGEINFO, MSG_GET},
      {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET},
      {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT},
      {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET},
      {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET},
      {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET},
      {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET},
      {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET},
      {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS},
      {DG_CONTROL, DAT_IDENTITY, MSG_GET},
      {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS},
      {DG_CONTROL, DAT_VXHOSTPROC, MSG_VXSETPROGRESS},
      {DG_CONTROL, DAT_VXHOSTPROC, MSG_VXCHECKCANCEL},
      {DG_CONTROL, DAT_VXHOSTPROC, MSG_VXSETDEFAULTEVENTPROC},
  };
  for (auto [dg, dat, msg] : rows) {
    std::vector<char> data(256, 0);
    Call(dg, dat, msg, msg == MSG_OPENDS ? static_cast<void*>(&dsIdentity) : data.data());
    EXPECT_NE(Status(), TWCC_BADPROTOCOL) << dg << " " << dat << " " << msg;
    sTPM.Close();
    sTPM.Open(source);
  }
}

TEST_F(TwainProtocolTest, OpenKeepsTheHostAndCloseForgetsIt) {
  EXPECT_EQ(tpm::GetState(), kTwainStateLoaded);
  EXPECT_EQ(std::memcmp(tpm::GetIdentity(), &source, sizeof source), 0);
  dsIdentity = TW_IDENTITY{};
  dsIdentity.Id = 7;

  ASSERT_EQ(OpenDs(), TWRC_SUCCESS);
  EXPECT_EQ(tpm::GetState(), kTwainStateOpen);
  EXPECT_EQ(std::memcmp(&dsIdentity, &source, sizeof source), 0);  // the source's own identity
  TW_IDENTITY kept{};
  tpm::GetAppIdentity(kept);
  EXPECT_EQ(std::memcmp(&kept, &host, sizeof host), 0);
  EXPECT_EQ(gIop.made, 1);
  EXPECT_EQ(gIop.notify, &tpm::NotifyHandler);
  EXPECT_EQ(gIop.initialized, 1);
  EXPECT_EQ(gIop.capabilitiesSetUp, 1);
  EXPECT_TRUE(gIop.storeDuringSetup);
  ASSERT_NE(StBundleRes::GetBundleRes(), -1);
  EXPECT_EQ(gIop.resFileDuringInitialize, StBundleRes::GetBundleRes());
  EXPECT_EQ(CurResFile(), tpm::GetAppResRefNum());  // the host's file is current again

  // Opening twice is out of sequence, and the open source stays as it is.
  EXPECT_EQ(OpenDs(), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_SEQERROR);
  EXPECT_EQ(gIop.made, 1);
  EXPECT_EQ(tpm::GetState(), kTwainStateOpen);

  ASSERT_EQ(CloseDs(), TWRC_SUCCESS);
  EXPECT_EQ(tpm::GetState(), kTwainStateLoaded);
  tpm::GetAppIdentity(kept);
  EXPECT_EQ(kept.Id, 0u);
  EXPECT_EQ(kept.Manufacturer[0], 0);
  EXPECT_EQ(gIop.closed, 1);
  EXPECT_EQ(gIop.deleted, 1);
  EXPECT_EQ(CIop::GetIop(), nullptr);
  EXPECT_EQ(CCapMgr::GetCapMgr(), nullptr);
  EXPECT_EQ(StBundleRes::GetBundleRes(), -1);

  EXPECT_EQ(CloseDs(), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
  EXPECT_EQ(sTPM.Close(), 0);  // closing again does nothing
  EXPECT_EQ(sTPM.Close(), 0);
}

TEST_F(TwainProtocolTest, FailedOpeningLeavesNoControllerAndNoStore) {
  struct Case {
    Failure failure;
    TW_UINT16 condition;
  };
  for (Case c : {Case{Failure::Initialize, TWCC_OPERATIONERROR},
                 Case{Failure::SetupError, TWCC_OPERATIONERROR},
                 Case{Failure::SetupTwException, TWCC_BADVALUE},
                 Case{Failure::SetupLException, TWCC_BUMMER}}) {
    gFailure = c.failure;
    gIop = {};
    EXPECT_EQ(OpenDs(), TWRC_FAILURE);
    EXPECT_EQ(Status(), c.condition) << int(c.failure);
    EXPECT_EQ(tpm::GetState(), kTwainStateLoaded);
    EXPECT_EQ(gIop.deleted, 1);
    EXPECT_EQ(CIop::GetIop(), nullptr);
    EXPECT_EQ(CCapMgr::GetCapMgr(), nullptr);
    sTPM.Open(source);
  }

  // No controller made: the memory message.
  tpm::SetControllerMaker(MakeNone);
  size_t alerts = kit::Alerts().size();
  EXPECT_EQ(OpenDs(), TWRC_FAILURE);
  ASSERT_EQ(kit::Alerts().size(), alerts + 1);
  Str255 outOfMemory;
  {
    StCurResAndSetVXResFile framework;
    GetIndString(outOfMemory, kDriverMessageList, 7);
  }
  EXPECT_NE(outOfMemory[0], 0);
  EXPECT_EQ(kit::Alerts().back().message, vx::ToString(outOfMemory));
  EXPECT_EQ(Status(), TWCC_LOWMEMORY);

  // The framework's own maker: with no scanner to find, the opening fails,
  // says why and leaves nothing behind.
  tpm::SetControllerMaker(nullptr);
  EXPECT_EQ(OpenDs(), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_CHECKDEVICEONLINE);
  EXPECT_EQ(CIop::GetIop(), nullptr);
  EXPECT_EQ(CCapMgr::GetCapMgr(), nullptr);
  EXPECT_EQ(tpm::GetState(), kTwainStateLoaded);
}

TEST_F(TwainProtocolTest, NotificationsReachTheHostThroughTheSourceManager) {
  ASSERT_EQ(OpenDs(), TWRC_SUCCESS);
  tpm::SetState(kTwainStateEnabled);
  tpm::NotifyHandler(kNotifyScan, nullptr);
  EXPECT_EQ(tpm::GetState(), kTwainStateXferReady);
  ASSERT_EQ(HostNotifications().size(), 1u);
  EXPECT_EQ(HostNotifications()[0].originId, 7u);
  EXPECT_EQ(HostNotifications()[0].destProduct, "Scanning App");
  EXPECT_EQ(HostNotifications()[0].dg, DG_CONTROL);
  EXPECT_EQ(HostNotifications()[0].dat, DAT_NULL);
  EXPECT_EQ(HostNotifications()[0].msg, MSG_XFERREADY);

  tpm::NotifyHandler(kNotifyClose, nullptr);
  ASSERT_EQ(HostNotifications().size(), 2u);
  EXPECT_EQ(HostNotifications()[1].msg, MSG_CLOSEDSREQ);

  // During a transfer the close request only moves the state.
  struct Case {
    SCloseRecord record;
    ETwainState state;
  };
  for (Case c :
       {Case{{1, 0, -128, 0, 0}, kTwainStateCancelled}, Case{{1, 0, 0, 0, 0}, kTwainStateCancelled},
        Case{{0, 0, 155, 1, 0}, kTwainStateFailed}, Case{{1, 0, -108, 0, 0}, kTwainStateFailed}}) {
    tpm::SetState(kTwainStateTransferring);
    tpm::NotifyHandler(kNotifyClose, &c.record);
    EXPECT_EQ(tpm::GetState(), c.state) << c.record.scanError;
  }
  EXPECT_EQ(HostNotifications().size(), 2u);
  SCloseRecord idle{0, 0, 0, 0, 0};
  tpm::NotifyHandler(kNotifyClose, &idle);
  EXPECT_EQ(HostNotifications().size(), 3u);
  tpm::NotifyHandler(Fcc("ABCD"), nullptr);
  EXPECT_EQ(HostNotifications().size(), 3u);
}

namespace {
UInt32 gProgress[2];
void* gCancelFlag;
EventRecord* gEvent;
void Progress(UInt32 a, UInt32 b) {
  gProgress[0] = a;
  gProgress[1] = b;
}
void CheckCancel(void* flag) { gCancelFlag = flag; }
void DefaultEvent(EventRecord* e) { gEvent = e; }
}  // namespace

TEST_F(TwainProtocolTest, HostProceduresAreCalledUntilSwitchedOff) {
  EXPECT_EQ(Call(DG_CONTROL, DAT_VXHOSTPROC, MSG_VXSETPROGRESS, reinterpret_cast<void*>(&Progress)),
            TWRC_SUCCESS);
  EXPECT_EQ(
      Call(DG_CONTROL, DAT_VXHOSTPROC, MSG_VXCHECKCANCEL, reinterpret_cast<void*>(&CheckCancel)),
      TWRC_SUCCESS);
  EXPECT_EQ(Call(DG_CONTROL, DAT_VXHOSTPROC, MSG_VXSETDEFAULTEVENTPROC,
                 reinterpret_cast<void*>(&DefaultEvent)),
            TWRC_SUCCESS);
  UInt32 values[2] = {40, 100};
  Boolean cancel = 0;
  EventRecord event{};
  tpm::NotifyHandler(kNotifyProgress, values);
  tpm::NotifyHandler(kNotifyCheckCancel, &cancel);
  tpm::NotifyHandler(kNotifyDefaultEvent, &event);
  EXPECT_EQ(gProgress[0], 40u);
  EXPECT_EQ(gProgress[1], 100u);
  EXPECT_EQ(gCancelFlag, &cancel);
  EXPECT_EQ(gEvent, &event);

  Call(DG_CONTROL, DAT_VXHOSTPROC, MSG_VXSETPROGRESS, nullptr);
  values[0] = 90;
  tpm::NotifyHandler(kNotifyProgress, values);
  EXPECT_EQ(gProgress[0], 40u);
  Call(DG_CONTROL, DAT_VXHOSTPROC, MSG_VXCHECKCANCEL, nullptr);
  Call(DG_CONTROL, DAT_VXHOSTPROC, MSG_VXSETDEFAULTEVENTPROC, nullptr);
  tpm::NotifyHandler(kNotifyCheckCancel, nullptr);
  tpm::NotifyHandler(kNotifyDefaultEvent, nullptr);
  EXPECT_EQ(gCancelFlag, &cancel);
}

TEST_F(TwainProtocolTest, QuestionsAreAnsweredFromTheHostThatOpenedTheSource) {
  TW_UINT16 flavor = 0x111F;
  EXPECT_FALSE(tpm::IsPermitted(kAskIsMicrosoft, nullptr));
  host = Identity(1, "Microsoft Corporation", "Word");
  ASSERT_EQ(OpenDs(), TWRC_SUCCESS);
  EXPECT_TRUE(tpm::IsPermitted(kAskIsMicrosoft, nullptr));
  EXPECT_TRUE(tpm::IsPermitted(kAskSetCapAnyState, &flavor));
  ASSERT_EQ(CloseDs(), TWRC_SUCCESS);
  EXPECT_FALSE(tpm::IsPermitted(kAskIsMicrosoft, nullptr));
}

// A host whose resource file the dispatcher finds replaced by the framework's
// gets its own back for the call (and keeps it afterwards).
TEST_F(TwainProtocolTest, FireworksGetsItsResourceFileBack) {
  SInt32 dirID = 0;
  SInt16 vRef = 0;
  ASSERT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &vRef, &dirID), noErr);
  FSSpec fileSpec;
  Str255 name = {9, 'h', 'o', 's', 't', '.', 'r', 's', 'r', 'c'};
  FSMakeFSSpec(vRef, dirID, name, &fileSpec);
  FSpCreateResFile(&fileSpec, 0, 0, smSystemScript);
  SInt16 hostFile = FSpOpenResFile(&fileSpec, fsRdPerm);
  ASSERT_GT(hostFile, 0);

  sTPM.Close();
  sTPM.Open(source);
  ASSERT_EQ(tpm::GetAppResRefNum(), hostFile);
  SInt16 framework = StBundleRes::GetBundleRes();
  ASSERT_NE(framework, -1);

  UseResFile(framework);
  Status();
  EXPECT_EQ(CurResFile(), framework);  // an ordinary host: what was current stays current

  host = Identity(1, "Macromedia", "Macromedia Fireworks MX");
  ASSERT_EQ(OpenDs(), TWRC_SUCCESS);
  UseResFile(framework);
  Status();
  EXPECT_EQ(CurResFile(), hostFile);
  CloseDs();
  CloseResFile(hostFile);
}

TEST(UProcess, TheDriversProcessIsInFrontAndDiffersFromOthers) {
  ProcessSerialNumber me = UProcess::GetMyPSN();
  EXPECT_TRUE(UProcess::IsSame(me, UProcess::GetFront()));
  EXPECT_TRUE(me == me);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  ProcessSerialNumber other = vx::ProcessSerialNumberOf(child);
  EXPECT_TRUE(me != other);
  vx::SetFrontProcess(&other);
  EXPECT_FALSE(UProcess::IsSame(me, UProcess::GetFront()));
  vx::SetFrontProcess(nullptr);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}
