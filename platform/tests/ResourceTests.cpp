#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/memory/Memory.h"
#include "platform/resources/ResourceContainer.h"
#include "platform/resources/Resources.h"
#include "platform/tests/FileTestSupport.h"

using namespace vxtest;

namespace {

constexpr ResType kTest = Fcc("TEST");

vx::ResourceEntry Entry(ResType type, ResID id, const std::string& data,
                        const std::string& name = "") {
  vx::ResourceEntry e;
  e.type = type;
  e.id = id;
  e.name = name;
  e.data.assign(data.begin(), data.end());
  return e;
}

std::vector<UInt8> StringList(const std::vector<std::string>& items, int count = -1) {
  if (count < 0) count = static_cast<int>(items.size());
  std::vector<UInt8> d = {static_cast<UInt8>(count >> 8), static_cast<UInt8>(count)};
  for (const auto& s : items) {
    d.push_back(static_cast<UInt8>(s.size()));
    d.insert(d.end(), s.begin(), s.end());
  }
  return d;
}

std::string Text(Handle h) {
  return h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : "<null>";
}

// Writes a container file and gives the file record of its data file; the
// container is the sidecar of an empty data file.
FSSpec FileWithFork(const std::string& folder, const std::string& name,
                    const std::vector<vx::ResourceEntry>& entries) {
  WriteFile(folder + "/" + name, "");
  EXPECT_EQ(vx::WriteResourceFile(folder + "/" + name + ".rsrc", entries), noErr);
  return SpecIn(folder, name);
}

UInt32 Crc32(const UInt8* p, size_t n) {
  UInt32 crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

void Put32(std::vector<UInt8>& b, size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<UInt8>(v >> (24 - 8 * i));
}

// Restores the header's length and checksum after an edit of the body, so
// the checks behind them are reached.
void Reseal(std::vector<UInt8>& b) {
  Put32(b, 12, static_cast<UInt32>(b.size() - 20));
  Put32(b, 16, Crc32(b.data() + 20, b.size() - 20));
}

// Closes every resource file a test leaves open.
struct ChainGuard {
  ~ChainGuard() {
    while (SInt16 ref = CurResFile()) CloseResFile(ref);
  }
};

}  // namespace

TEST(ResourceContainer, RoundTripKeepsOrderNamesAndAttributes) {
  std::vector<vx::ResourceEntry> in = {Entry(kTest, -5, "neg", "minus five"),
                                       Entry(Fcc("STR#"), 128, "\0\0", ""),
                                       Entry(kTest, 7, std::string(1000, 'q'))};
  in[0].attributes = resPurgeable | resChanged;
  std::vector<UInt8> bytes;
  ASSERT_EQ(vx::SerializeResourceContainer(in, &bytes), noErr);
  std::vector<vx::ResourceEntry> out;
  ASSERT_EQ(vx::ParseResourceContainer(bytes.data(), bytes.size(), &out), noErr);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].id, -5);
  EXPECT_EQ(out[0].name, "minus five");
  EXPECT_EQ(out[0].attributes, resPurgeable);  // "changed" is never stored
  EXPECT_EQ(out[1].type, Fcc("STR#"));
  EXPECT_EQ(out[2].data, in[2].data);

  // A stored "changed" bit, which no writer of ours sets, is not read either.
  ASSERT_EQ(vx::SerializeResourceContainer({in[0]}, &bytes), noErr);
  bytes[20 + 6] |= resChanged;  // the first entry's attributes
  Reseal(bytes);
  ASSERT_EQ(vx::ParseResourceContainer(bytes.data(), bytes.size(), &out), noErr);
  EXPECT_EQ(out[0].attributes, resPurgeable);

  in.push_back(Entry(kTest, 7, "again"));
  EXPECT_EQ(vx::SerializeResourceContainer(in, &bytes), paramErr);
}

TEST(ResourceContainer, DamagedFilesAreRefusedWithoutOverreading) {
  std::vector<UInt8> good;
  ASSERT_EQ(
      vx::SerializeResourceContainer({Entry(kTest, 1, "abcdef", "n"), Entry(kTest, 2, "g")}, &good),
      noErr);
  std::vector<vx::ResourceEntry> out;
  // Every truncation, down to nothing. Each copy is exactly as long as the
  // cut, so the sanitizer catches any read past it.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<UInt8> shorter(good.begin(), good.begin() + static_cast<long>(cut));
    EXPECT_EQ(vx::ParseResourceContainer(shorter.data(), shorter.size(), &out), mapReadErr)
        << "cut at " << cut;
  }

  const size_t firstEntry = 20;
  const struct {
    const char* what;
    std::function<void(std::vector<UInt8>&)> damage;
  } cases[] = {
      {"magic", [](auto& b) { b[0] = 'X'; }},
      {"version", [](auto& b) { b[5] = 2; }},
      {"flags", [](auto& b) { b[7] = 1; }},
      {"flipped data byte", [](auto& b) { b[b.size() - 1] ^= 0x40; }},
      {"trailing byte", [](auto& b) { b.push_back(0); }},
      {"trailing byte, resealed", [](auto& b) { b.push_back(0), Reseal(b); }},
      {"count too large", [](auto& b) { Put32(b, 8, 3), Reseal(b); }},
      {"count absurd", [](auto& b) { Put32(b, 8, 0xFFFFFFFF), Reseal(b); }},
      {"data length past the end",
       [&](auto& b) { Put32(b, firstEntry + 8, 0xFFFFFFF0), Reseal(b); }},
      {"name length past the end", [&](auto& b) { b[firstEntry + 7] = 0xFF, Reseal(b); }},
      {"duplicate id", [&](auto& b) { b[firstEntry + 12 + 1 + 6 + 5] = 1, Reseal(b); }},
  };
  for (const auto& c : cases) {
    std::vector<UInt8> bad = good;
    c.damage(bad);
    std::string why;
    EXPECT_EQ(vx::ParseResourceContainer(bad.data(), bad.size(), &out, &why), mapReadErr) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST(ResourceManager, DamagedOrMissingForksAreErrors) {
  ChainGuard chain;
  std::string root = ScratchFolder();
  FSSpec missing = SpecIn(root, "missing");
  EXPECT_EQ(FSpOpenResFile(&missing, fsRdPerm), -1);
  EXPECT_EQ(ResError(), fnfErr);

  WriteFile(root + "/plain", "data only");
  FSSpec plain = SpecIn(root, "plain");
  EXPECT_EQ(FSpOpenResFile(&plain, fsRdPerm), -1);
  EXPECT_EQ(ResError(), eofErr);

  std::vector<UInt8> good;
  vx::SerializeResourceContainer({Entry(kTest, 1, "x")}, &good);
  for (size_t cut : {size_t{0}, size_t{7}, good.size() - 1}) {
    WriteFile(root + "/plain.rsrc",
              std::string(good.begin(), good.begin() + static_cast<long>(cut)));
    EXPECT_EQ(FSpOpenResFile(&plain, fsRdWrPerm), -1) << cut;
    EXPECT_EQ(ResError(), mapReadErr) << cut;
  }
  EXPECT_EQ(CurResFile(), 0);
}

TEST(ResourceManager, ForkRoundTripThroughAddChangeRemoveAndReopen) {
  ChainGuard chain;
  std::string root = ScratchFolder();
  FSSpec fileSpec = SpecIn(root, "Prefs");
  FSpCreateResFile(&fileSpec, Fcc("????"), Fcc("????"), smSystemScript);
  ASSERT_EQ(ResError(), noErr);
  EXPECT_TRUE(fs::exists(root + "/Prefs"));  // the data file is created too
  FSpCreateResFile(&fileSpec, 0, 0, 0);
  EXPECT_EQ(ResError(), dupFNErr);

  SInt16 ref = FSpOpenResFile(&fileSpec, fsRdWrPerm);
  ASSERT_GT(ref, 0);
  EXPECT_EQ(CurResFile(), ref);
  Handle flag = NewHandle(1);
  **flag = 1;
  AddResource(flag, Fcc("AlCk"), 16000, PStr("flag"));
  ASSERT_EQ(ResError(), noErr);
  Handle dup = NewHandle(1);
  AddResource(dup, Fcc("AlCk"), 16000, nullptr);
  EXPECT_EQ(ResError(), addResFailed);  // remove first, as callers do
  AddResource(flag, Fcc("AlCk"), 16001, nullptr);
  EXPECT_EQ(ResError(), addResFailed);  // already a resource
  Handle other = NewHandle(3);
  std::memcpy(*other, "abc", 3);
  AddResource(other, kTest, 1, nullptr);
  EXPECT_EQ(HomeResFile(other), ref);
  EXPECT_EQ(GetResourceSizeOnDisk(other), 0);
  WriteResource(other);
  ASSERT_EQ(ResError(), noErr);
  EXPECT_EQ(GetResourceSizeOnDisk(other), 3);
  RemoveResource(other);
  ASSERT_EQ(ResError(), noErr);
  EXPECT_EQ(HomeResFile(other), -1);
  DisposeHandle(other);  // an ordinary handle again
  DisposeHandle(dup);
  CloseResFile(ref);
  ASSERT_EQ(ResError(), noErr);
  EXPECT_EQ(CurResFile(), 0);

  // Reopened read-only: the same handle until released, info, and no writes.
  ref = FSpOpenResFile(&fileSpec, fsRdPerm);
  ASSERT_GT(ref, 0);
  EXPECT_EQ(Count1Resources(Fcc("AlCk")), 1);
  EXPECT_EQ(Count1Resources(kTest), 0);
  Handle h = Get1Resource(Fcc("AlCk"), 16000);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Text(h), std::string(1, '\1'));
  EXPECT_EQ(GetResource(Fcc("AlCk"), 16000), h);
  EXPECT_EQ(Get1NamedResource(Fcc("AlCk"), PStr("flag")), h);
  EXPECT_EQ(Get1IndResource(Fcc("AlCk"), 1), h);
  EXPECT_EQ(Get1IndResource(Fcc("AlCk"), 2), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  ResID id = 0;
  ResType type = 0;
  Str255 name;
  GetResInfo(h, &id, &type, name);
  EXPECT_EQ(id, 16000);
  EXPECT_EQ(type, Fcc("AlCk"));
  EXPECT_EQ(vx::ToString(name), "flag");
  ChangedResource(h);
  EXPECT_EQ(ResError(), wrPermErr);
  RemoveResource(h);
  EXPECT_EQ(ResError(), rmvResFailed);
  Handle extra = NewHandle(1);
  AddResource(extra, kTest, 2, nullptr);
  EXPECT_EQ(ResError(), addResFailed);
  DisposeHandle(extra);
  ReleaseResource(h);
  EXPECT_EQ(ResError(), noErr);
  Handle again = Get1Resource(Fcc("AlCk"), 16000);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Text(again), std::string(1, '\1'));
  CloseResFile(ref);

  // A change survives a release before the close that writes it.
  ref = FSpOpenResFile(&fileSpec, fsRdWrPerm);
  h = Get1Resource(Fcc("AlCk"), 16000);
  ASSERT_NE(h, nullptr);
  **h = 0;
  ChangedResource(h);
  ReleaseResource(h);
  CloseResFile(ref);
  std::vector<vx::ResourceEntry> stored;
  ASSERT_EQ(vx::ReadResourceFile(root + "/Prefs.rsrc", &stored), noErr);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].data, std::vector<UInt8>{0});
}

TEST(ResourceManager, DetachedHandlesOutliveTheirFile) {
  ChainGuard chain;
  std::string root = ScratchFolder();
  FSSpec fileSpec = FileWithFork(root, "f", {Entry(kTest, 1, "kept"), Entry(kTest, 2, "dropped")});
  SInt16 ref = FSpOpenResFile(&fileSpec, fsRdPerm);
  ASSERT_GT(ref, 0);
  Handle kept = Get1Resource(kTest, 1);
  Handle dropped = Get1Resource(kTest, 2);
  DetachResource(kept);
  ASSERT_EQ(ResError(), noErr);
  EXPECT_EQ(HomeResFile(kept), -1);
  EXPECT_NE(Get1Resource(kTest, 1), kept);  // the file hands out a new one
  CloseResFile(ref);
  EXPECT_EQ(Text(kept), "kept");
  EXPECT_EQ(GetHandleSize(dropped), 0);  // disposed of by the close
  EXPECT_EQ(MemError(), nilHandleErr);
  DisposeHandle(kept);
}

TEST(ResourceManager, ChainSearchOrderAndSavedCurrentFile) {
  ChainGuard chain;
  std::string root = ScratchFolder();
  FSSpec a = FileWithFork(root, "A", {Entry(kTest, 1, "from A"), Entry(kTest, 5, "only A")});
  FSSpec b = FileWithFork(root, "B", {Entry(kTest, 1, "from B"), Entry(kTest, 6, "only B")});
  SInt16 refA = FSpOpenResFile(&a, fsRdPerm);
  SInt16 refB = FSpOpenResFile(&b, fsRdPerm);
  ASSERT_GT(refA, 0);
  ASSERT_GT(refB, 0);
  EXPECT_EQ(CurResFile(), refB);                  // the newest file is current
  EXPECT_EQ(FSpOpenResFile(&a, fsRdPerm), refA);  // already open: same number,
  EXPECT_EQ(CurResFile(), refB);                  // and the current file stays

  EXPECT_EQ(Text(GetResource(kTest, 1)), "from B");
  EXPECT_EQ(Text(GetResource(kTest, 5)), "only A");  // found further down the chain
  EXPECT_EQ(Get1Resource(kTest, 5), nullptr);        // not in the current file

  // A caller saves the current file, uses another, and restores it.
  SInt16 saved = CurResFile();
  UseResFile(refA);
  EXPECT_EQ(Text(GetResource(kTest, 1)), "from A");
  EXPECT_EQ(GetResource(kTest, 6), nullptr);  // newer files are not searched
  {
    SInt16 inner = CurResFile();
    UseResFile(0);
    EXPECT_EQ(GetResource(kTest, 1), nullptr);
    UseResFile(inner);
  }
  EXPECT_EQ(CurResFile(), refA);
  UseResFile(saved);
  EXPECT_EQ(CurResFile(), refB);

  UseResFile(12345);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(CurResFile(), refB);

  // Closing the current file makes the one opened before it current.
  CloseResFile(refB);
  EXPECT_EQ(CurResFile(), refA);
  UseResFile(refB);
  EXPECT_EQ(ResError(), resFNotFound);
  CloseResFile(refA);
  EXPECT_EQ(CurResFile(), 0);
  CloseResFile(refA);
  EXPECT_EQ(ResError(), resFNotFound);
}

TEST(ResourceManager, TheFileOfAnOpenResourceFileReopensAsTheSameFile) {
  ChainGuard chain;
  std::string root = ScratchFolder();
  FSSpec a = FileWithFork(root, "A", {Entry(kTest, 1, "from A")});
  SInt16 fork = FSpOpenResFile(&a, fsRdPerm);
  ASSERT_GT(fork, 0);
  ASSERT_EQ(vx::WriteResourceFile(root + "/Bundle.rsrc", {Entry(kTest, 2, "bundle")}), noErr);
  SInt16 bundle = vx::OpenResourceFile(root + "/Bundle.rsrc", false);
  ASSERT_GT(bundle, 0);

  // A fork belongs to its data file; a container opened directly is its own.
  FSSpec fileSpec{};
  ASSERT_EQ(vx::GetResFileSpec(fork, &fileSpec), noErr);
  EXPECT_EQ(vx::PathFromFSSpec(fileSpec), vx::PathFromFSSpec(a));
  EXPECT_EQ(FSpOpenResFile(&fileSpec, fsRdPerm), fork);
  ASSERT_EQ(vx::GetResFileSpec(bundle, &fileSpec), noErr);
  EXPECT_EQ(vx::PathFromFSSpec(fileSpec), vx::PathFromFSSpec(SpecIn(root, "Bundle.rsrc")));
  UseResFile(fork);
  EXPECT_EQ(FSpOpenResFile(&fileSpec, fsRdPerm), bundle);
  EXPECT_EQ(CurResFile(), fork);  // opened already: the current file stays

  EXPECT_EQ(vx::GetResFileSpec(12345, &fileSpec), rfNumErr);
  EXPECT_EQ(vx::GetResFileSpec(fork, nullptr), paramErr);
  // The guard closes from the current file down: the newest first.
  UseResFile(bundle);
}

TEST(ResourceManager, IndexedStringsFromStringLists) {
  ChainGuard chain;
  std::string root = ScratchFolder();
  vx::ResourceEntry list{Fcc("STR#"), 16062, 0, "",
                         StringList({"Tone", "Quillect 7100R Prefs", ""})};
  vx::ResourceEntry damaged{Fcc("STR#"), 500, 0, "", StringList({"one", "two"}, 3)};
  damaged.data.push_back(40);  // the third string claims 40 bytes that are not there
  FSSpec fileSpec = FileWithFork(root, "strings", {list, damaged});
  ASSERT_GT(FSpOpenResFile(&fileSpec, fsRdPerm), 0);

  Str255 s;
  const struct {
    SInt16 id, index;
    const char* expected;
  } cases[] = {{16062, 1, "Tone"}, {16062, 2, "Quillect 7100R Prefs"},
               {16062, 3, ""},     {16062, 4, ""},
               {16062, 0, ""},     {16062, -1, ""},
               {500, 2, "two"},    {500, 3, ""},
               {404, 1, ""}};
  for (const auto& c : cases) {
    s[0] = 99;
    GetIndString(s, c.id, c.index);
    EXPECT_EQ(vx::ToString(s), c.expected) << c.id << " item " << c.index;
  }
}

TEST(ResourceManager, WritesAreAtomicAndForksFollowTheirFile) {
  ChainGuard chain;
  std::string root = ScratchFolder();
  FSSpec fileSpec = FileWithFork(root, "Prefs", {Entry(kTest, 1, "old")});
  chmod((root + "/Prefs.rsrc").c_str(), 0600);
  SInt16 ref = FSpOpenResFile(&fileSpec, fsRdWrPerm);
  ASSERT_GT(ref, 0);
  Handle h = Get1Resource(kTest, 1);
  SetHandleSize(h, 5);
  std::memcpy(*h, "newer", 5);
  ChangedResource(h);

  // While the fork is open the file is neither deleted nor renamed.
  EXPECT_EQ(FSpDelete(&fileSpec), fBsyErr);
  EXPECT_EQ(FSpRename(&fileSpec, PStr("Other")), fBsyErr);

  UpdateResFile(ref);
  ASSERT_EQ(ResError(), noErr);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Prefs", "Prefs.rsrc"}));  // no temporary left
  struct stat st {};
  stat((root + "/Prefs.rsrc").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // a settings fork keeps its mode
  CloseResFile(ref);

  std::vector<vx::ResourceEntry> stored;
  ASSERT_EQ(vx::ReadResourceFile(root + "/Prefs.rsrc", &stored), noErr);
  EXPECT_EQ(std::string(stored[0].data.begin(), stored[0].data.end()), "newer");
  EXPECT_EQ(FSpDelete(&fileSpec), noErr);
  EXPECT_FALSE(fs::exists(root + "/Prefs.rsrc"));
}
