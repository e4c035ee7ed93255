// Doubles for the tests of the tone model and of the windows that use it: a
// main window that records what the model asks of it, a recorder of the
// queue's messages, and a tone window made from any window layout.
#pragma once

#include <tuple>
#include <vector>

#include "core/base/MessageQueue.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"

namespace tonetest {

// Registered as the tone model's main window while it lives.
class RecordingMainWindow : public CToneMainWindow {
 public:
  RecordingMainWindow() { CAdvTone::SetToneMainWindow(this); }
  ~RecordingMainWindow() override { CAdvTone::SetToneMainWindow(nullptr); }

  CImage* GetImage() override { return image; }
  CImageView* GetImageView() override { return view; }
  void RefreshImage(CImageView* refreshed) override { refreshes.push_back(refreshed); }
  void UpdateControlsForAutoTone() override { ++controlUpdates; }
  const void* GetWindingParam() override { return winding; }

  CImage* image = nullptr;
  CImageView* view = nullptr;
  const void* winding = nullptr;
  std::vector<CImageView*> refreshes;
  int controlUpdates = 0;
};

// Every message sent or dispatched to the handlers while it lives.
class MessageLog : public CMessageHandler {
 public:
  using Entry = std::tuple<SInt32, unsigned long, unsigned long>;
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override {
    entries.emplace_back(message, p1, p2);
  }
  std::vector<SInt32> Numbers() const {
    std::vector<SInt32> numbers;
    for (const Entry& e : entries) numbers.push_back(std::get<0>(e));
    return numbers;
  }
  std::vector<Entry> entries;
};

// A tone window from any window layout ("TtWn"): counts the base's calls.
class TestToneWindow : public CToneWindow {
 public:
  static constexpr ClassIDT class_ID = Fcc("TtWn");
  explicit TestToneWindow(LStream* inStream) : CToneWindow(inStream) {}
  static void Register();

  void InitializeSelf() override { ++initialized; }
  void OnChannel(long channel) override { channels.push_back(channel); }
  void OnReset() override { ++resets; }
  CAdvTone* GetAdvTone() const { return mAdvTone; }

  int initialized = 0;
  int resets = 0;
  std::vector<long> channels;
};

}  // namespace tonetest
