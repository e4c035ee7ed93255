// A scratch local domain holding a copy of the built data source bundle (so
// each test has a guard of its own: the guard's key comes from the bundle's
// path) and, when asked, one of the framework stand-ins, and the
// source's shared object loaded from the copy as the source manager loads it.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/twain/Twain.h"
#include "datasource/tests/PrivateBundle.h"

namespace dstest {

namespace fs = std::filesystem;

// The guard's block as the source lays it out.
struct GuardBlock {
  unsigned char inUse;
  unsigned char zero[3];
  int32_t holder;
};

inline TW_IDENTITY HostIdentity() {
  TW_IDENTITY id{};
  id.Id = 1;
  id.ProtocolMajor = 1;
  id.ProtocolMinor = 9;
  std::strcpy(id.Manufacturer, "Someone");
  std::strcpy(id.ProductFamily, "Tests");
  std::strcpy(id.ProductName, "Test Host");
  return id;
}

class SourceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("VELLUMIX_TEST_ROOT");
    ASSERT_NE(root, nullptr);
    scratch = root;
    domain = scratch / "local";
    fs::create_directories(domain / "Library/Frameworks");
    fs::create_directories(domain / "Library/Image Capture/TWAIN Data Sources");
    setenv("VELLUMIX_LOCAL_DOMAIN", domain.c_str(), 1);
    bundle = domain / "Library/Image Capture/TWAIN Data Sources/Quillect 7100R.ds";
    ASSERT_TRUE(CopyPrivateBundle(VX_DATASOURCE_BUNDLE, bundle, scratch))
        << "no guard key of this test's own";
    object = bundle / "Contents/MacOS/Quillect 7100R";
    log = scratch / "tpm.log";
    setenv("VELLUMIX_TEST_TPM_LOG", log.c_str(), 1);
    unsetenv("VELLUMIX_TEST_TPM_REFUSE_OPEN");
    unsetenv("VELLUMIX_TEST_TPM_THROW_CLOSE");
  }

  void TearDown() override {
    if (handle) dlclose(handle);
    RemoveGuardBlock();
  }

  // Puts a framework stand-in (its bundle folder) into the scratch domain.
  void UseFramework(const char* builtDomain) {
    fs::create_directory_symlink(
        fs::path(builtDomain) / "Library/Frameworks/VellumixCore.framework",
        domain / "Library/Frameworks/VellumixCore.framework");
  }

  void Load() {
    handle = dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    entry = reinterpret_cast<DSENTRYPROC>(dlsym(handle, "DS_Entry"));
    ASSERT_NE(entry, nullptr);
  }

  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return entry(&host, dg, dat, msg, data);
  }
  TW_UINT16 OpenDs() { return Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source); }
  TW_UINT16 CloseDs() { return Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source); }
  TW_UINT16 Status() {
    TW_STATUS status{0xEEEE, 0};
    EXPECT_EQ(Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    return status.ConditionCode;
  }

  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  key_t GuardKey() { return GuardKeyOf(bundle); }
  // The guard's block, or false when there is none.
  bool ReadGuard(GuardBlock* out) {
    int id = shmget(GuardKey(), 0, 0);
    if (id == -1) return false;
    void* p = shmat(id, nullptr, SHM_RDONLY);
    if (p == reinterpret_cast<void*>(-1)) return false;
    if (out) std::memcpy(out, p, sizeof *out);
    shmdt(p);
    return true;
  }
  void RemoveGuardBlock() {
    int id = shmget(GuardKey(), 0, 0);
    if (id != -1) shmctl(id, IPC_RMID, nullptr);
  }

  fs::path scratch, domain, bundle, object, log;
  void* handle = nullptr;
  DSENTRYPROC entry = nullptr;
  TW_IDENTITY host = HostIdentity();
  TW_IDENTITY source = [] {
    TW_IDENTITY i{};
    i.Id = 9;  // as the source manager assigned it
    return i;
  }();
};

}  // namespace dstest
