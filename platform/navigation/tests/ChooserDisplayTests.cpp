// The file chooser on a display: a private Xvfb server per test, the
// person's clicks and keys through XTest from a thread of their own while
// the chooser holds the kit's thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/events/Responder.h"
#include "platform/navigation/ChooserDialog.h"
#include "platform/navigation/Navigation.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"

namespace {

namespace fs = std::filesystem;
namespace layout = kit::nav::layout;
using vx::xtest::PollUntil;
using vx::xtest::XServer;

class ChooserOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<XServer>();
    if (server_->Missing()) GTEST_SKIP() << server_->Why();
    ASSERT_TRUE(server_->Ready()) << server_->Why();
    server_->UseForFrontEnd();
    session_ = std::make_unique<kit::TestSession>("");
    kit::SetResponder(nullptr);  // the product's: the person answers
    vx::SetVirtualClock(false);
    kit::SetStarvationLimit(0);
    root_ = std::string(std::getenv("HOME")) + "/Pictures";
    fs::create_directories(root_ + "/beta");
    std::ofstream(root_ + "/beta/scan.tif") << "scan";
    std::ofstream(root_ + "/zeta.txt") << "zeta";
  }

  void TearDown() override {
    session_.reset();
    vx::xtest::CloseFrontEnd();
    setenv("VELLUMIX_DISPLAY", "off", 1);
  }

  XServer& X() { return *server_; }
  const std::string& Root() const { return root_; }

  // A window that is mapped and not one of those seen before, with its
  // content's place on the screen; 0 when none came.
  struct Shown {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
  };
  Shown AwaitWindow(std::set<unsigned long>& seen) {
    Shown w;
    PollUntil(
        [&] {
          for (unsigned long id : X().Stack())
            if (!seen.count(id) && X().IsMapped(id) &&
                X().Geometry(id, &w.x, &w.y, &w.width, &w.height) && w.width > 100) {
              w.id = id;
              seen.insert(id);
              return true;
            }
          return false;
        },
        [] {}, 20000);
    // Give the kit a moment to place and draw it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return w;
  }
  void ClickAt(const Shown& w, int h, int v) { X().Click(w.x + h, w.y + v); }
  void ClickMiddle(const Shown& w, const Rect& r) {
    ClickAt(w, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The middle of row n (from 1) of the list.
  void ClickRow(const Shown& w, int row) {
    ClickAt(w, layout::kList.left + 40,
            layout::kList.top + 1 + (row - 1) * layout::kRowHeight + layout::kRowHeight / 2);
  }

  static AEDesc Location(const std::string& path) {
    FSSpec fss{};
    vx::FSSpecFromPath(path, &fss);
    return kit::nav::MakeFSSDesc(fss);
  }
  static std::string Answer(const NavReplyRecord& reply) {
    FSSpec fss{};
    Size size = 0;
    if (AEGetNthPtr(&reply.selection, 1, typeFSS, nullptr, nullptr, &fss, sizeof fss, &size) !=
        noErr)
      return {};
    return vx::PathFromFSSpec(fss);
  }

 private:
  std::unique_ptr<XServer> server_;
  std::unique_ptr<kit::TestSession> session_;
  std::string root_;
};

TEST_F(ChooserOnDisplay, APersonOpensAFileInAFolderByDoubleClick) {
  std::thread person([this] {
    std::set<unsigned long> seen;
    Shown w = AwaitWindow(seen);
    if (!w.id) return;
    // The list holds beta/ then zeta.txt: into beta, pick its file, Open.
    ClickRow(w, 1);
    ClickRow(w, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ClickRow(w, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ClickMiddle(w, layout::kDefault);
  });
  AEDesc where = Location(Root());
  NavReplyRecord reply;
  const OSErr err =
      NavGetFile(&where, &reply, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  person.join();
  ASSERT_EQ(err, noErr);
  EXPECT_EQ(Answer(reply), Root() + "/beta/scan.tif");
  NavDisposeReply(&reply);
  AEDisposeDesc(&where);
}

TEST_F(ChooserOnDisplay, APersonTypesAPathAndAName) {
  std::thread person([this] {
    std::set<unsigned long> seen;
    Shown w = AwaitWindow(seen);
    if (!w.id) return;
    // "~" starts a path in the name field: it goes to that folder...
    X().Type("~/Pictures/beta");
    X().Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // ...and the field then takes the new file's name.
    X().Type("new.tif");
    ClickMiddle(w, layout::kDefault);
  });
  NavReplyRecord reply;
  NavDialogOptions options;
  NavGetDefaultDialogOptions(&options);
  const OSErr err = NavPutFile(nullptr, &reply, &options, nullptr, 0, 0, nullptr);
  person.join();
  ASSERT_EQ(err, noErr);
  EXPECT_EQ(Answer(reply), Root() + "/beta/new.tif");
  EXPECT_FALSE(reply.replacing);
  NavDisposeReply(&reply);
}

TEST_F(ChooserOnDisplay, SavingOverAFileAsksThePerson) {
  std::thread person([this] {
    std::set<unsigned long> seen;
    Shown w = AwaitWindow(seen);
    if (!w.id) return;
    X().Type("zeta.txt");
    X().Key("Return");
    // The question comes in a window of its own; Return replaces.
    Shown question = AwaitWindow(seen);
    if (!question.id) return;
    X().Key("Return");
  });
  AEDesc where = Location(Root());
  NavReplyRecord reply;
  const OSErr err = NavPutFile(&where, &reply, nullptr, nullptr, 0, 0, nullptr);
  person.join();
  ASSERT_EQ(err, noErr);
  EXPECT_EQ(Answer(reply), Root() + "/zeta.txt");
  EXPECT_TRUE(reply.replacing);
  ASSERT_EQ(kit::Alerts().size(), 1u);
  EXPECT_EQ(kit::Alerts()[0].answer, 1);
  NavDisposeReply(&reply);
  AEDisposeDesc(&where);
}

TEST_F(ChooserOnDisplay, EscapeCancels) {
  std::thread person([this] {
    std::set<unsigned long> seen;
    if (AwaitWindow(seen).id) X().Key("Escape");
  });
  NavReplyRecord reply;
  const OSErr err = NavChooseFolder(nullptr, &reply, nullptr, nullptr, nullptr, nullptr);
  person.join();
  EXPECT_EQ(err, userCanceledErr);
  EXPECT_FALSE(reply.validRecord);
}

}  // namespace
