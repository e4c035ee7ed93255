// The tone windows from the driver's layouts: the frame they share (fold,
// close, the tone-changed notice, the channel menus), brightness and
// contrast, gamma and the tone curve, and how each looks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/DecimalText.h"
#include "core/base/ShowMessage.h"
#include "core/image/UImage.h"
#include "core/tone/CCurveEditView.h"
#include "core/tone/CGammaView.h"
#include "core/tone/CVXSlider.h"
#include "core/tone/ToneMessages.h"
#include "core/tone/tests/ToneWindowFixture.h"
#include "core/uikit/BalloonTables.h"
#include "platform/classlib/LMenuController.h"
#include "platform/events/Input.h"
#include "platform/windowmgr/Windows.h"

namespace {

using tonetest::ToneWindows;
using Frame = tonetest::ToneWindows;

// ShowMessage writes a Pascal string into the buffer: text[0] holds the length and the characters
// start at text + 1. The buffer is zeroed first, so a call that writes nothing yields an empty
// string.
std::string MessageText(SInt16 code) {
  Str255 text{};
  ShowMessage(code, text, true);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

SInt16 Height(LWindow* w) {
  Rect r{};
  w->GetGlobalBounds(r);
  return SInt16(r.bottom - r.top);
}

// Measured in the window's own port, so a pane's move shows up as a changed top wherever the
// window stands on screen. The pane must exist, as the result of the lookup is used unchecked.
Rect PortFrame(LWindow* w, const char* id) {
  Rect r{};
  Frame::Pane(w, id)->CalcPortFrameRect(r);
  return r;
}

// Closes by real input at the middle of the close box rather than by calling the window, so a
// pending edit goes through the same checks as for a user. Point takes the vertical coordinate
// first.
void ClickCloseBox(ToneWindows& k, LWindow* w) {
  const Rect box = kit::CloseBoxBounds(w->GetMacWindow());
  kit::Input::Click(Point{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)});
  k.s.Pump(2);
}

// The slider moved to a value, as a drag step reports it.
void Slide(LWindow* w, const char* id, SInt32 value) {
  // ASSERT_NE leaves only this helper, not the test that called it, so a wrong pane ID is reported
  // here and the caller's later expectations still run.
  auto* slider = dynamic_cast<CVXSlider*>(Frame::Pane(w, id));
  ASSERT_NE(slider, nullptr);
  slider->SetValue(value);
  // The message is the pane's own ID and its parameter points at the new value. The window reacts
  // to this message, so setting the value is not enough for a drag step.
  slider->BroadcastMessage(kit::PaneID(id), &value);
}

// Unlike Slide this sends no message itself; the tests count on SetValue to tell the window about
// the new choice. Popup values start at 1, so value 2 stands for channel 1.
void Choose(LWindow* w, const char* popup, SInt32 value) {
  auto* control = dynamic_cast<LControl*>(Frame::Pane(w, popup));
  ASSERT_NE(control, nullptr);
  control->SetValue(value);
}

// Returns 0 when the window has no such pane or the pane is no menu controller, which matches none
// of the menu IDs the tests expect.
ResIDT MenuOf(LWindow* w) {
  auto* menu = dynamic_cast<LMenuController*>(Frame::Pane(w, "Chnl"));
  return menu ? menu->GetMenuID() : 0;
}

// ---- The frame ----

TEST(ToneWindowFrame, StartsFoldedAndTheExpandControlTogglesByThePartsHeight) {
  ToneWindows k;
  for (ResIDT layout : {1003, 1004}) {
    SCOPED_TRACE(layout);
    auto* w = k.Make<CToneWindow>(layout);
    ASSERT_NE(w, nullptr);
    // The folded height, the buttons' place and the part's height are all read before anything
    // expands, because the later checks compare against them: expanded height is folded plus part.
    const SInt16 folded = Height(w);
    const Rect buttons = PortFrame(w, "mItm");
    const SInt16 part = SInt16(PortFrame(w, "vISt").bottom - PortFrame(w, "vISt").top);
    EXPECT_FALSE(w->IsViewExpanded());
    EXPECT_FALSE(Frame::Pane(w, "vISt")->IsVisible());

    w->ListenToMessage(Fcc("vExp"), nullptr);
    EXPECT_TRUE(w->IsViewExpanded());
    EXPECT_TRUE(Frame::Pane(w, "vISt")->IsVisible());
    EXPECT_EQ(Height(w), folded + part);
    // The buttons lie below the part that unfolds, so they must move down by exactly its height
    // and come back up when it folds.
    EXPECT_EQ(PortFrame(w, "mItm").top, buttons.top + part);
    w->ExpandView(true);  // already expanded: nothing moves
    EXPECT_EQ(Height(w), folded + part);

    w->ListenToMessage(Fcc("vExp"), nullptr);
    EXPECT_FALSE(w->IsViewExpanded());
    EXPECT_EQ(Height(w), folded);
    EXPECT_EQ(PortFrame(w, "mItm").top, buttons.top);
  }
}

TEST(ToneWindowFrame, CloseHidesAndClearsTheLatentFlagUnlessARefusedEditIsPending) {
  ToneWindows k;
  auto* w = k.Make<CBriContWindow>(1003);
  ASSERT_NE(w, nullptr);
  auto* field = dynamic_cast<CVXEditText*>(Frame::Pane(w, "TnBe"));
  ASSERT_NE(field, nullptr);
  LCommander::SwitchTarget(field);
  // Without the selection the typed digits would join the "0" already in the field instead of
  // replacing it.
  field->SelectAll();
  // 200 lies outside the field's range of -127 to 127, so the attempt to close has a value to
  // refuse. It stays pending until then, since no Return is typed.
  for (char c : std::string("200")) k.s.Key(c);
  k.s.Pump(3);
  ASSERT_TRUE(field->IsDirty());

  w->SetLatentVisible(true);
  // The answer has to be ready before the click, because the refusal puts up its alert while the
  // click is being handled.
  k.s.Answer(1);
  ClickCloseBox(k, w);
  EXPECT_TRUE(w->IsVisible()) << "the refused value keeps it open";
  ASSERT_EQ(k.s.Alerts().size(), 1u);
  EXPECT_EQ(k.s.Alerts()[0].message, MessageText(-20011));
  // The refusal puts the old value back, which leaves no edit pending. That is why the same click
  // closes the window the next time.
  EXPECT_EQ(Frame::Text(w, "TnBe"), "0");

  ClickCloseBox(k, w);  // nothing pending now
  EXPECT_FALSE(w->IsVisible());
  EXPECT_FALSE(w->GetLatentVisible());

  // The Clse button has to end in the same state as the close box, so the window is shown and
  // flagged again first. The alert count staying at 1 proves that this close refused nothing.
  w->Show();
  w->SetLatentVisible(true);
  EXPECT_TRUE(k.s.Click(w, "Clse"));
  k.s.Pump(1);
  EXPECT_FALSE(w->IsVisible());
  EXPECT_FALSE(w->GetLatentVisible());
  EXPECT_EQ(k.s.Alerts().size(), 1u);
}

TEST(ToneWindowFrame, UserChangesPostOneToneChangedNoticeOnlyWhileTheInterfaceIsUp) {
  ToneWindows k;
  auto* w = k.Make<CBriContWindow>(1003);
  ASSERT_NE(w, nullptr);
  // Making the window may leave messages queued. Running them and then clearing the log lets the
  // counts below start from zero.
  k.RunQueue();
  k.log.entries.clear();

  // With no interface up the slider still moves, but the change must not reach the queue as a
  // notice.
  k.iop.SetState(kStateNoUI);
  Slide(w, "TnBr", 140);
  EXPECT_FALSE(k.queue.ContainsMessage(kMsgToneChanged, nullptr, nullptr));

  k.iop.SetState(kStateUIShown);
  // Two different settings change before the queue runs, yet they share one notice: the log must
  // count 1, not 2.
  Slide(w, "TnBr", 150);
  Slide(w, "TnCo", 150);
  k.RunQueue();
  EXPECT_EQ(k.Count(kMsgToneChanged), 1);
}

TEST(ToneWindowFrame, ToneModeGivesTheChannelPopupItsMenuAndQueueMessagesShowAndHide) {
  ToneWindows k;
  auto* w = k.Make<CToneCurveWindow>(1006);
  ASSERT_NE(w, nullptr);
  // The popup starts with the menu that mode 1 gives. Mode 0 swaps in menu 5000 and mode 1 brings
  // 16005 back, so the swap is checked in both directions.
  EXPECT_EQ(MenuOf(w), 16005);
  CMessageHandler::SendToAll(kMsgToneMode, 0, 0);
  EXPECT_EQ(MenuOf(w), 5000);
  CMessageHandler::SendToAll(kMsgToneMode, 1, 0);
  EXPECT_EQ(MenuOf(w), 16005);

  CMessageHandler::SendToAll(kMsgToneWindowHide, 0, 0);
  EXPECT_FALSE(w->IsVisible());
  // The flag is raised while the window is hidden, so the check after the show message can tell
  // that showing cleared it.
  w->SetLatentVisible(true);
  CMessageHandler::SendToAll(kMsgToneWindowShow, 0, 0);
  EXPECT_TRUE(w->IsVisible());
  EXPECT_FALSE(w->GetLatentVisible());
}

TEST(ToneWindowFrame, EveryHelpTagNamesAPaneOfItsWindow) {
  ToneWindows k;
  struct Case {
    ResIDT layout;
    const SBalloonTip* rows;
    short count;
  };
  for (const Case& c : {Case{1003, sBalloonBriCont, kBalloonBriContCount},
                        Case{1004, sBalloonGamma, kBalloonGammaCount},
                        Case{1006, sBalloonToneCurve, kBalloonToneCurveCount}}) {
    auto* w = k.Make<CToneWindow>(c.layout);
    ASSERT_NE(w, nullptr);
    // A tip whose pane ID is not in the layout would have nothing to point at. EXPECT rather than
    // ASSERT lets one run report all the wrong rows together with their numbers.
    for (short i = 0; i < c.count; ++i)
      EXPECT_NE(w->FindPaneByID(PaneIDT(c.rows[i].paneID)), nullptr) << c.layout << " row " << i;
  }
}

// ---- Brightness and contrast ----

TEST(BrightnessContrastWindow, FieldsTakeMinus127To127AndRefuseTheRest) {
  ToneWindows k;
  auto* w = k.Make<CBriContWindow>(1003);
  ASSERT_NE(w, nullptr);
  // Confirm returns true when the value was refused. The fields show the distance from the neutral
  // 128: 127 is stored as 128 + 127 = 255 and -127 as 128 - 127 = 1, so a stored 0 cannot be
  // typed.
  EXPECT_FALSE(Frame::Confirm(w, "TnBe", "127"));
  EXPECT_EQ(w->GetBrightness(0), 255);
  EXPECT_FALSE(Frame::Confirm(w, "TnCe", "-127"));
  EXPECT_EQ(w->GetContrast(0), 1);
  EXPECT_EQ(Frame::Value(w, "TnBr"), 255);
  // The arrow control holds the stored value too, so field, slider and arrows have to move
  // together.
  EXPECT_EQ(Frame::Value(w, "arCe"), 1);
  EXPECT_TRUE(k.s.Alerts().empty());

  k.s.Answer(1);
  // 128 would be stored as 256, one past the top. The setting stays at 255 and the field returns
  // to the last accepted text.
  EXPECT_TRUE(Frame::Confirm(w, "TnBe", "128"));
  EXPECT_EQ(w->GetBrightness(0), 255);
  EXPECT_EQ(Frame::Text(w, "TnBe"), "127");
  ASSERT_EQ(k.s.Alerts().size(), 1u);
  EXPECT_EQ(k.s.Alerts()[0].message, MessageText(-20011));

  // The number it shows already: no setting changes, nothing is queued.
  k.RunQueue();
  EXPECT_FALSE(Frame::Confirm(w, "TnBe", "127"));
  EXPECT_EQ(k.queue.GetMsgQCount(), 0u);
}

TEST(BrightnessContrastWindow, ManySliderStepsBeforeTheQueueRunsApplyOnce) {
  ToneWindows k;
  auto* w = k.Make<CBriContWindow>(1003);
  ASSERT_NE(w, nullptr);
  k.RunQueue();
  k.log.entries.clear();
  // Five steps, 130 to 134. The setting and the field follow at once, ending at 134 and 134 - 128
  // = 6, while the costly apply waits for the queue.
  for (SInt32 v = 130; v < 135; ++v) Slide(w, "TnBr", v);
  EXPECT_EQ(w->GetBrightness(0), 134);
  EXPECT_EQ(Frame::Text(w, "TnBe"), "6");
  EXPECT_EQ(k.Count(kMsgAfterToneParam), 0) << "nothing computed before the queue runs";
  k.RunQueue();
  // The five requests have merged into one apply message, and that apply reports back once.
  EXPECT_EQ(k.Count(kMsgToneApplyBriCont), 1);
  EXPECT_EQ(k.Count(kMsgAfterToneParam), 1);
}

TEST(BrightnessContrastWindow, TheCurveViewShowsTheChannelsCurve) {
  ToneWindows k;
  auto* w = k.Make<CBriContWindow>(1003);
  // A second window of the same layout serves as the drawing to compare with. It is expanded and
  // set to red like the first, so that the curve is the one thing left that could differ.
  auto* reference = k.Make<CBriContWindow>(1003);
  ASSERT_TRUE(w && reference);
  for (CBriContWindow* each : {w, reference}) {
    each->ExpandView(true);
    Choose(each, "Chnl", 2);  // red
  }
  EXPECT_FALSE(Frame::Confirm(w, "TnBe", "40"));
  EXPECT_FALSE(Frame::Confirm(w, "TnCe", "-28"));
  k.RunQueue();
  // 128 + 40 = 168 and 128 - 28 = 100, stored for channel 1 because red was chosen first. Channel
  // 0 keeps its neutral 128.
  EXPECT_EQ(w->GetBrightness(1), 168);
  EXPECT_EQ(w->GetContrast(1), 100);
  EXPECT_EQ(w->GetBrightness(0), 128);

  UInt8 expected[256];
  UImage::CurveFromBCG(expected, 168, 100, 1.0, nullptr);
  auto* view = dynamic_cast<CGammaView*>(Frame::Pane(reference, "TnV1"));
  ASSERT_NE(view, nullptr);
  // The expected curve goes straight into the reference view, past that window's own settings.
  // Equal pixels then show that the first window computed the same table and drew it for the same
  // channel.
  view->SetCurve(1, expected, false);
  EXPECT_EQ(Frame::Pixels(w, "TnV1"), Frame::Pixels(reference, "TnV1"));
}

TEST(BrightnessContrastWindow, ResetAndLoadingARecord) {
  ToneWindows k;
  auto* w = k.Make<CBriContWindow>(1003);
  ASSERT_NE(w, nullptr);
  SToneInfo info = Frame::DefaultRecord();
  info.briContChannel = 2;
  // Different numbers per channel, brightness 100 to 103 and contrast 200 to 197, so that a
  // mixed-up channel or setting would show.
  for (int c = 0; c < 4; ++c) {
    info.brightness[c] = 100 + c;
    info.contrast[c] = 200 - c;
  }
  // The record travels as an address in the first parameter. The second decides whether the
  // record's channel is taken as well: with 0 the popup stays on 1 and the field shows 100 - 128 =
  // -28.
  w->HandleMessage(kMsgSetToneInfo, reinterpret_cast<unsigned long>(&info), 0);
  EXPECT_EQ(w->GetBrightness(3), 103);
  EXPECT_EQ(Frame::Value(w, "Chnl"), 1) << "without the flag the channel stays";
  EXPECT_EQ(Frame::Text(w, "TnBe"), "-28");
  // With the flag set, channel 2 becomes active, shown as popup value 3, and the contrast field
  // reads 198 - 128 = 70.
  w->HandleMessage(kMsgSetToneInfo, reinterpret_cast<unsigned long>(&info), 1);
  EXPECT_EQ(Frame::Value(w, "Chnl"), 3);
  EXPECT_EQ(w->GetActiveChannel(), 2);
  EXPECT_EQ(Frame::Text(w, "TnCe"), "70");

  // Listens to the window during the reset. The popup moves from 3 back to 1 there, and a Chnl
  // message from it would be taken for a choice by the user.
  kit::Recorder heard(*w);
  CMessageHandler::SendToAll(kMsgToneResetBriCont, 0, 0);
  for (short c = 0; c < 4; ++c) {
    EXPECT_EQ(w->GetBrightness(c), 128) << c;
    EXPECT_EQ(w->GetContrast(c), 128) << c;
  }
  EXPECT_EQ(Frame::Value(w, "Chnl"), 1);
  EXPECT_EQ(w->GetActiveChannel(), 0);
  EXPECT_EQ(Frame::Value(w, "TnCo"), 128);
  for (MessageT m : heard.Messages()) EXPECT_NE(m, Fcc("Chnl")) << "the popup stays quiet";
}

// ---- Gamma ----

TEST(GammaWindow, FieldsTakeATenthToTenRoundedToHundredths) {
  ToneWindows k;
  auto* w = k.Make<CGammaWindow>(1004);
  ASSERT_NE(w, nullptr);
  // The slider holds the gamma times 100, and the second field shows the inverse: 1 / 1.8 =
  // 0.5556, rounded to 0.56.
  EXPECT_EQ(Frame::Value(w, "TnGa"), 180);
  EXPECT_EQ(Frame::Text(w, "TnSG"), "0.56");
  struct Case {
    const char* field;
    const char* text;
    bool refused;
    double gamma;
    SInt32 slider;
    const char* shown;
  };
  // The rows build on each other: the refused ones expect the 10.0 left by the first. In binary
  // 0.29 * 100 falls just below 29, so cutting instead of rounding would give 28. In the last row
  // an inverse of 0.56 gives 1 / 0.56 = 1.786, kept as 1.79.
  const Case cases[] = {
      {"TnMG", "10", false, 10.0, 1000, "10.00"},
      {"TnMG", "10.01", true, 10.0, 1000, "10.00"},
      {"TnMG", "0.09", true, 10.0, 1000, "10.00"},
      {"TnMG", "0.29", false, 0.29, 29, "0.29"},  // not one step low
      {"TnMG", "0.1", false, 0.1, 10, "0.10"},
      {"TnSG", "0.56", false, 1.79, 179, "0.56"},
  };
  size_t alerts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    if (c.refused) k.s.Answer(1);
    EXPECT_EQ(Frame::Confirm(w, c.field, c.text), c.refused);
    EXPECT_DOUBLE_EQ(w->GetGamma(0), c.gamma);
    EXPECT_EQ(Frame::Value(w, "TnGa"), c.slider);
    EXPECT_EQ(Frame::Text(w, c.field), c.shown);
    alerts += c.refused;
    EXPECT_EQ(k.s.Alerts().size(), alerts);
  }
  EXPECT_EQ(Frame::Text(w, "TnMG"), "1.79");

  // The decimal character is shared by the whole process, so it is set back at the end for the
  // tests that follow. The checks in between are EXPECTs, which let a failing one still reach that
  // line.
  vx::SetLocalizedDecPointChar(',');
  EXPECT_FALSE(Frame::Confirm(w, "TnMG", "1,5"));
  EXPECT_DOUBLE_EQ(w->GetGamma(0), 1.5);
  EXPECT_EQ(Frame::Text(w, "TnSG"), "0,67");
  vx::SetLocalizedDecPointChar(0);
}

TEST(GammaWindow, ArrowsStepAHundredthWithinTheRange) {
  ToneWindows k;
  auto* w = k.Make<CGammaWindow>(1004);
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* start;
    const char* arrows;
    SInt32 direction;
    double gamma;
  };
  // At 10 and 0.1 a further step stays put. The last row steps the inverse: gamma 2 has 0.50, one
  // step up is 0.51, and 1 / 0.51 = 1.961 gives 1.96.
  const Case cases[] = {
      {"1.8", "ArMG", -1, 1.79}, {"1.8", "ArMG", 1, 1.81},  {"10", "ArMG", 1, 10.0},
      {"0.1", "ArMG", -1, 0.1},  {"0.11", "ArMG", -1, 0.1}, {"2", "ArSG", 1, 1.96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.arrows + " " + std::to_string(c.direction));
    ASSERT_FALSE(Frame::Confirm(w, "TnMG", c.start));
    Choose(w, c.arrows, c.direction);
    EXPECT_DOUBLE_EQ(w->GetGamma(0), c.gamma);
    // The arrow control springs back to 0 after a step, so it carries no direction over to the
    // next one.
    EXPECT_EQ(Frame::Value(w, c.arrows), 0);
  }
  EXPECT_TRUE(k.s.Alerts().empty());
}

TEST(GammaWindow, ARecordSetsEachChannelFromItsGamma) {
  ToneWindows k;
  auto* w = k.Make<CGammaWindow>(1004);
  ASSERT_NE(w, nullptr);
  SToneInfo info = Frame::DefaultRecord();
  info.gammaChannel = 1;
  info.gamma[1] = 2.2;
  info.inverseGamma[1] = 0.1;  // derived again, not taken
  info.gamma[2] = 0.0;         // no inverse: the channel stays
  w->HandleMessage(kMsgSetToneInfo, reinterpret_cast<unsigned long>(&info), 1);
  // Channel 1 takes 2.2 and works its inverse out anew: 1 / 2.2 = 0.4545, rounded to 0.45, in
  // spite of the 0.1 in the record. Channel 2 cannot divide by its zero and keeps 1.0.
  EXPECT_DOUBLE_EQ(w->GetGamma(1), 2.2);
  EXPECT_DOUBLE_EQ(w->GetInverseGamma(1), 0.45);
  EXPECT_DOUBLE_EQ(w->GetGamma(2), 1.0);
  EXPECT_EQ(Frame::Value(w, "Chnl"), 2);
  EXPECT_EQ(Frame::Value(w, "TnGa"), 220);
  EXPECT_EQ(Frame::Text(w, "TnSG"), "0.45");
}

TEST(GammaWindow, ResetAndAChannelOfItsOwn) {
  ToneWindows k;
  auto* w = k.Make<CGammaWindow>(1004);
  ASSERT_NE(w, nullptr);
  // Popup value 4 is channel 3, which starts at 1.00 while channel 0 starts at 1.8. The two
  // defaults differ, so the reset below must restore them per channel.
  Choose(w, "Chnl", 4);
  EXPECT_EQ(Frame::Text(w, "TnMG"), "1.00");
  Slide(w, "TnGa", 250);
  EXPECT_DOUBLE_EQ(w->GetGamma(3), 2.5);
  EXPECT_DOUBLE_EQ(w->GetInverseGamma(3), 0.4);
  EXPECT_DOUBLE_EQ(w->GetGamma(0), 1.8);
  CMessageHandler::SendToAll(kMsgToneResetGamma, 0, 0);
  EXPECT_DOUBLE_EQ(w->GetGamma(3), 1.0);
  EXPECT_EQ(Frame::Value(w, "Chnl"), 1);
  EXPECT_EQ(Frame::Value(w, "TnGa"), 180);
}

// ---- Tone curve ----

std::vector<std::pair<int, int>> PointsOf(CCurveEditView* editor, short channel) {
  // Copies the points out as pairs of input and output, h before v, so a result taken before an
  // edit can still be compared after it.
  Point* points = nullptr;
  const short count = editor->GetPoints(channel, &points);
  std::vector<std::pair<int, int>> out;
  for (short n = 0; n < count; ++n) out.emplace_back(points[n].h, points[n].v);
  return out;
}

// Checks the table as well as the points: a curve with an extra point lying on the line has the
// same table but is not in its reset state.
bool Identity(CCurveEditView* editor, short channel) {
  const UInt8* table = editor->GetGraphData(channel);
  for (int i = 0; i < 256; ++i)
    if (table[i] != i) return false;
  return PointsOf(editor, channel) == std::vector<std::pair<int, int>>{{0, 0}, {255, 255}};
}

TEST(ToneCurveWindow, PresetsShapeTheActiveChannelAlone) {
  ToneWindows k;
  auto* w = k.Make<CToneCurveWindow>(1006);
  ASSERT_NE(w, nullptr);
  CCurveEditView* editor = w->GetCurveEditView();
  ASSERT_NE(editor, nullptr);
  Choose(w, "Chnl", 2);  // red
  struct Case {
    SInt32 preset;
    std::vector<std::pair<int, int>> points;  // input, output
  };
  // Each preset is chosen on top of the one before, so points left over from a longer list would
  // show. The table has to pass exactly through the points, for example from input 75 to output 40
  // in preset 4.
  const Case cases[] = {
      {4, {{0, 0}, {75, 40}, {175, 225}, {255, 255}}},
      {2, {{0, 0}, {30, 103}, {100, 195}, {255, 255}}},
      {3, {{0, 0}, {155, 131}, {255, 255}}},
      {5, {{0, 0}, {255, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    Choose(w, "TnSC", c.preset);
    EXPECT_EQ(PointsOf(editor, 1), c.points);
    for (const auto& [in, out] : c.points) EXPECT_EQ(editor->GetGraphData(1)[in], out) << in;
    EXPECT_EQ(w->GetPresetChoice(1), c.preset);
    for (short other : {0, 2, 3}) EXPECT_TRUE(Identity(editor, other)) << other;
  }
}

TEST(ToneCurveWindow, AnEditShowsCustomAndResetGivesStraightLines) {
  ToneWindows k;
  auto* w = k.Make<CToneCurveWindow>(1006);
  ASSERT_NE(w, nullptr);
  CCurveEditView* editor = w->GetCurveEditView();
  Choose(w, "Chnl", 2);
  Choose(w, "TnSC", 4);
  const auto shaped = PointsOf(editor, 1);
  // The message alone stands for the drag, so no point has moved yet. Here 5 must keep the shape,
  // whereas choosing 5 in the popup gives a straight line.
  editor->BroadcastMessage(CCurveEditView::msg_CurveChanging, nullptr);  // a drag begins
  EXPECT_EQ(Frame::Value(w, "TnSC"), 5);
  EXPECT_EQ(w->GetPresetChoice(1), 5);
  EXPECT_EQ(PointsOf(editor, 1), shaped);

  // The choice is kept per channel: channel 0 still shows 1, and going back to red brings its 5 up
  // again.
  Choose(w, "Chnl", 1);
  EXPECT_EQ(Frame::Value(w, "TnSC"), 1);
  Choose(w, "Chnl", 2);
  EXPECT_EQ(Frame::Value(w, "TnSC"), 5);

  CMessageHandler::SendToAll(kMsgToneResetCurve, 0, 0);
  for (short c = 0; c < 4; ++c) {
    EXPECT_TRUE(Identity(editor, c)) << c;
    EXPECT_EQ(w->GetPresetChoice(c), 1) << c;
  }
  EXPECT_EQ(Frame::Value(w, "Chnl"), 1);
  EXPECT_EQ(Frame::Value(w, "TnSC"), 1);
  EXPECT_EQ(editor->GetActiveChannel(), 0);
}

TEST(ToneCurveWindow, ARecordLoadsEveryChannelAndAtMostFifteenPoints) {
  ToneWindows k;
  auto* w = k.Make<CToneCurveWindow>(1006);
  ASSERT_NE(w, nullptr);
  SToneInfo info = Frame::DefaultRecord();
  info.curveChannel = 3;
  // Point takes v first, so this is input 128 with output 60. It is stored last but expected
  // between the two ends, so loading has to order the points by input.
  info.points[3][2] = Point{60, 128};
  info.pointCount[3] = 3;
  info.pointCount[1] = 40;  // a damaged count
  info.preset[3] = 5;
  w->HandleMessage(kMsgSetToneInfo, reinterpret_cast<unsigned long>(&info), 1);
  EXPECT_EQ(PointsOf(w->GetCurveEditView(), 3),
            (std::vector<std::pair<int, int>>{{0, 0}, {128, 60}, {255, 255}}));
  // The count of 40 is cut to 15 on loading, and the wrong count on channel 1 does not disturb
  // channel 3.
  EXPECT_EQ(PointsOf(w->GetCurveEditView(), 1).size(), 15u);
  EXPECT_EQ(Frame::Value(w, "Chnl"), 4);
  EXPECT_EQ(Frame::Value(w, "TnSC"), 5);
}

// ---- How they look ----

TEST(ToneWindowLooks, FoldedAndExpanded) {
  ToneWindows k;
  struct Case {
    ResIDT layout;
    const char* name;
  };
  for (const Case& c : {Case{1003, "brightness-contrast"}, Case{1004, "gamma"}}) {
    auto* w = k.Make<CToneWindow>(c.layout);
    ASSERT_NE(w, nullptr);
    // Lets pending drawing finish before the window is compared with its stored picture; the same
    // is needed again after unfolding.
    k.s.Pump(1);
    EXPECT_TRUE(k.s.MatchesGolden(w, std::string("core/tone/tests/golden/") + c.name + "-folded"));
    w->ExpandView(true);
    k.s.Pump(1);
    EXPECT_TRUE(
        k.s.MatchesGolden(w, std::string("core/tone/tests/golden/") + c.name + "-expanded"));
    w->Hide();
  }
}

TEST(ToneWindowLooks, ToneCurvePresetFourOnRed) {
  ToneWindows k;
  auto* w = k.Make<CToneCurveWindow>(1006);
  ASSERT_NE(w, nullptr);
  Choose(w, "Chnl", 2);
  // The preset comes after the channel, because it shapes whichever channel is active at that
  // moment.
  Choose(w, "TnSC", 4);
  k.s.Pump(1);
  EXPECT_TRUE(k.s.MatchesGolden(w, "core/tone/tests/golden/tone-curve-preset-4-red"));
}

}  // namespace
