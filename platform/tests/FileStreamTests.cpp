#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/classlib/LFileStream.h"
#include "platform/tests/FileTestSupport.h"
#include "platform/testsupport/ThrownCode.h"

using vx::ThrownCode;
using vxtest::ReadFile;
using vxtest::ScratchFolder;
using vxtest::SpecIn;
using vxtest::WriteFile;

TEST(FileStream, RoundTripsAFile) {
  std::string dir = ScratchFolder();
  FSSpec fileSpec = SpecIn(dir, "stream.dat");
  {
    LFileStream out(fileSpec);
    out.CreateNewDataFile(Fcc("????"), Fcc("????"), smSystemScript);
    out.OpenDataFork(fsRdWrPerm);
    out << UInt32(0x01020304) << SInt16(-2) << 1.5;
    out.WriteBlock("tail", 4);
    EXPECT_EQ(out.GetLength(), 18);
    EXPECT_EQ(out.GetMarker(), 18);
  }  // closed by its destructor
  EXPECT_EQ(ReadFile(dir + "/stream.dat").substr(0, 6), std::string("\x01\x02\x03\x04\xFF\xFE", 6));

  LFileStream in(fileSpec);
  in.OpenDataFork(fsRdPerm);
  UInt32 a;
  SInt16 b;
  double c;
  in >> a >> b >> c;
  EXPECT_EQ(a, 0x01020304u);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 1.5);
  char tail[4];
  in.ReadBlock(tail, 4);
  EXPECT_EQ(std::string(tail, 4), "tail");
  EXPECT_TRUE(in.AtEnd());
}

TEST(FileStream, MarkerLengthAndShortReads) {
  std::string dir = ScratchFolder();
  WriteFile(dir + "/hundred", std::string(100, 'x'));
  LFileStream s(SpecIn(dir, "hundred"));
  s.OpenDataFork(fsRdWrPerm);
  s.SetMarker(10, streamFrom_End);
  EXPECT_EQ(s.GetMarker(), 90);
  s.SetMarker(-10, streamFrom_End);
  EXPECT_EQ(s.GetMarker(), 90);
  s.SetMarker(-5, streamFrom_Marker);
  EXPECT_EQ(s.GetMarker(), 85);
  EXPECT_EQ(ThrownCode([&] { s.SetMarker(-1, streamFrom_Start); }), posErr);

  s.SetMarker(90, streamFrom_Start);
  char buf[20];
  StreamSize n = 20;
  EXPECT_EQ(s.GetBytes(buf, n), eofErr);
  EXPECT_EQ(n, 10);

  s.SetLength(40);
  EXPECT_EQ(s.GetLength(), 40);
  EXPECT_EQ(ReadFile(dir + "/hundred").size(), 40u);
}

TEST(FileStream, ErrorsOfAClosedOrMissingFile) {
  std::string dir = ScratchFolder();
  LFileStream s(SpecIn(dir, "missing"));
  s.CloseDataFork();  // never opened: nothing
  EXPECT_EQ(ThrownCode([&] { s.OpenDataFork(fsRdPerm); }), fnfErr);
  EXPECT_EQ(s.GetDataForkRefNum(), -1);
  EXPECT_EQ(ThrownCode([&] { s.GetLength(); }), rfNumErr);
  StreamSize n = 4;
  EXPECT_EQ(s.PutBytes("abcd", n), rfNumErr);
  EXPECT_EQ(n, 0);
}

TEST(FileStream, WriteToAReadOnlyForkIsReported) {
  std::string dir = ScratchFolder();
  WriteFile(dir + "/ro", "keep");
  LFileStream s(SpecIn(dir, "ro"));
  s.OpenDataFork(fsRdPerm);
  StreamSize n = 4;
  EXPECT_EQ(s.PutBytes("lost", n), wrPermErr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ThrownCode([&] { s.WriteBlock("lost", 4); }), wrPermErr);
  EXPECT_EQ(ReadFile(dir + "/ro"), "keep");
}

namespace {

// In a child process whose files cannot grow past 4096 bytes: 0 when the
// write that crosses the limit is reported with what fitted.
int WriteBeyondTheLimit(const FSSpec& fileSpec) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  LFileStream s(fileSpec);
  s.CreateNewDataFile(0, 0, smSystemScript);
  s.OpenDataFork(fsRdWrPerm);
  std::vector<char> block(10000, 'z');
  StreamSize n = StreamSize(block.size());
  ExceptionCode err = s.PutBytes(block.data(), n);
  bool thrown = ThrownCode([&] { s.WriteBlock(block.data(), 10); }) != noErr;
  return err != noErr && n == 4096 && thrown ? 0 : 1;
}

}  // namespace

// A file that cannot grow (here: the process's file size limit) takes what
// fits and reports the rest as an error, never as written.
TEST(FileStream, WriteToAFullFileIsReported) {
  FSSpec fileSpec = SpecIn(ScratchFolder(), "full");
  EXPECT_EXIT(_exit(WriteBeyondTheLimit(fileSpec)), ::testing::ExitedWithCode(0), "");
}
