// The transport against emulated USB devices. umockdev puts a sysfs tree and
// device nodes in front of libusb; FakeScanner answers the usbfs requests that
// reach a device node (configuration, reset, claims, URBs) the way a device
// behind the kernel would, and notes what it saw.
//
// umockdev works through a preload library. The test brings it in itself:
// before main it starts itself again with the library preloaded, behind the
// AddressSanitizer runtime when that is loaded, since ASan insists on coming
// first. (Run under umockdev-wrapper instead, an ASan build needs
// ASAN_OPTIONS=verify_asan_link_order=0.)

#include <gtest/gtest.h>
#include <libusb.h>
#include <link.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "usbdriver/ScannerIds.h"
#include "usbdriver/tests/Transport.h"

namespace {

constexpr char kPreloadMark[] = "VELLUMIX_UMOCKDEV_PRELOADED";

int FindAsanRuntime(dl_phdr_info* info, size_t, void* path) {
  if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/libasan.so") != nullptr) {
    *static_cast<std::string*>(path) = info->dlpi_name;
    return 1;
  }
  return 0;
}

__attribute__((constructor)) void RestartWithUmockdevPreloaded(int, char** argv) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (std::getenv(kPreloadMark) != nullptr ||
      (preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr)) {
    return;
  }
  std::string asan;
  dl_iterate_phdr(FindAsanRuntime, &asan);
  std::string list = asan.empty() ? "" : asan + ":";
  list += "libumockdev-preload.so.0";
  if (preload != nullptr && *preload != '\0') list += std::string(":") + preload;
  setenv("LD_PRELOAD", list.c_str(), 1);
  setenv(kPreloadMark, "1", 1);
  execv("/proc/self/exe", argv);
  // Only a failed exec gets here; the fixture then reports the missing preload.
}

ErrStat Err(int libusbError) { return static_cast<ErrStat>(static_cast<int32_t>(libusbError)); }

struct Endpoint {
  uint8_t address;
  uint8_t type;  // LIBUSB_TRANSFER_TYPE_*
};

struct DeviceSpec {
  uint16_t vendor = kScannerUsbVendor;
  uint16_t product = kScannerUsbProduct;
  uint8_t configValue = 3;  // not 1, so a transport that assumes 1 shows
  bool hasInterface = true;
  std::vector<Endpoint> endpoints = {{0x02, LIBUSB_TRANSFER_TYPE_BULK},
                                     {0x81, LIBUSB_TRANSFER_TYPE_BULK},
                                     {0x83, LIBUSB_TRANSFER_TYPE_INTERRUPT}};
};

// The device and configuration descriptors as sysfs shows them, in hex.
std::string DescriptorsHex(const DeviceSpec& s) {
  std::vector<uint8_t> d;
  auto add = [&d](std::initializer_list<uint8_t> bytes) { d.insert(d.end(), bytes); };
  auto lo = [](size_t v) { return static_cast<uint8_t>(v & 0xFF); };
  auto hi = [](size_t v) { return static_cast<uint8_t>(v >> 8); };
  // USB 2.0, class in the interface, 64-byte control endpoint, one configuration.
  add({18, 1, 0x00, 0x02, 0, 0, 0, 64, lo(s.vendor), hi(s.vendor), lo(s.product), hi(s.product),
       0x00, 0x01, 0, 0, 0, 1});
  const size_t total = 9 + (s.hasInterface ? 9 + 7 * s.endpoints.size() : 0);
  add({9, 2, lo(total), hi(total), uint8_t(s.hasInterface ? 1 : 0), s.configValue, 0, 0xC0, 50});
  if (s.hasInterface) {
    add({9, 4, 0, 0, lo(s.endpoints.size()), 0xFF, 0xFF, 0xFF, 0});
    for (const Endpoint& e : s.endpoints) add({7, 5, e.address, e.type, 0x00, 0x02, 1});
  }
  std::string hex;
  char byte[3];
  for (uint8_t b : d) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    hex += byte;
  }
  return hex;
}

// One emulated device. Its handler runs on umockdev's thread, so everything
// it shares with the test goes through the mutex.
class FakeScanner {
 public:
  FakeScanner() : handler_(umockdev_ioctl_base_new()) {
    g_signal_connect_after(handler_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
    g_signal_connect(handler_, "client-connected", G_CALLBACK(OnConnected), this);
  }
  ~FakeScanner() {
    for (Urb& u : done_) Drop(u);
    for (Urb& u : hanging_) Drop(u);
    for (Urb& u : discarded_) Drop(u);
    for (UMockdevIoctlClient* c : clients_) g_object_unref(c);
    g_object_unref(handler_);
  }
  FakeScanner(const FakeScanner&) = delete;
  FakeScanner& operator=(const FakeScanner&) = delete;

  UMockdevIoctlBase* handler() { return handler_; }

  // Another program has claimed an interface: the kernel refuses
  // configuration changes and claims.
  void Hold() {
    Set([](FakeScanner& f) { f.held_ = true; });
  }
  void RefuseClaim() {
    Set([](FakeScanner& f) { f.refuseClaim_ = true; });
  }
  // The device stops answering: transfers never complete.
  void Hang() {
    Set([](FakeScanner& f) { f.hang_ = true; });
  }
  // Transfers complete with this error (a negative errno, as URBs carry it).
  void FailControl(int status) {
    Set([=](FakeScanner& f) { f.controlStatus_ = status; });
  }
  void FailBulk(int status) {
    Set([=](FakeScanner& f) { f.bulkStatus_ = status; });
  }
  void ReplyTo(uint16_t port, std::vector<uint8_t> bytes) {
    Set([&](FakeScanner& f) { f.replies_[port] = std::move(bytes); });
  }
  void QueueBulkIn(const std::vector<uint8_t>& bytes) {
    Set([&](FakeScanner& f) { f.bulkIn_.insert(f.bulkIn_.end(), bytes.begin(), bytes.end()); });
  }

  std::vector<std::string> Events() { return Get(&FakeScanner::events_); }
  std::vector<uint8_t> BulkOut() { return Get(&FakeScanner::bulkOut_); }
  // Files opened on the device node, ever and still open.
  int Opens() { return static_cast<int>(Get(&FakeScanner::clients_).size()); }
  int OpenFiles() {
    std::lock_guard<std::mutex> lock(mutex_);
    int open = 0;
    for (UMockdevIoctlClient* c : clients_) open += umockdev_ioctl_client_get_connected(c) ? 1 : 0;
    return open;
  }

 private:
  struct Urb {
    UMockdevIoctlData* urb;
    UMockdevIoctlData* buffer;
    size_t replyOffset;
    std::vector<uint8_t> reply;
    int status;
    int actual;
  };

  void Set(const std::function<void(FakeScanner&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(*this);
  }
  template <typename T>
  T Get(T FakeScanner::*field) {
    std::lock_guard<std::mutex> lock(mutex_);
    return this->*field;
  }

  static void Drop(Urb& u) {
    umockdev_ioctl_data_unref(u.buffer);
    umockdev_ioctl_data_unref(u.urb);
  }

  static void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, FakeScanner* self) {
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->clients_.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
  }
  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, FakeScanner* self) {
    std::lock_guard<std::mutex> lock(self->mutex_);
    return self->Handle(client);
  }

  static void Complete(UMockdevIoctlClient* client, int error) {
    umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
  }

  // The value an ioctl's argument points at.
  template <typename T>
  static T Value(UMockdevIoctlData* arg) {
    UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(T), nullptr);
    T v;
    std::memcpy(&v, d->data, sizeof v);
    umockdev_ioctl_data_unref(d);
    return v;
  }

  gboolean Handle(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    switch (umockdev_ioctl_client_get_request(client)) {
      case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
        // As a current host controller offers: a bulk transfer goes as one URB.
        const uint32_t caps = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                              USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER |
                              USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        std::memcpy(d->data, &caps, sizeof caps);
        umockdev_ioctl_data_unref(d);
        Complete(client, 0);
        return TRUE;
      }
      case USBDEVFS_SETCONFIGURATION: {
        const std::string e = "setconfig " + std::to_string(Value<int>(arg));
        events_.push_back(held_ ? e + " refused" : e);
        Complete(client, held_ ? EBUSY : 0);
        return TRUE;
      }
      case USBDEVFS_RESET:
        events_.push_back("reset");
        Complete(client, 0);
        return TRUE;
      case USBDEVFS_CLAIMINTERFACE: {
        const bool refused = held_ || refuseClaim_;
        const std::string e = "claim " + std::to_string(Value<unsigned>(arg));
        events_.push_back(refused ? e + " refused" : e);
        Complete(client, refused ? EBUSY : 0);
        return TRUE;
      }
      case USBDEVFS_RELEASEINTERFACE:
        events_.push_back("release " + std::to_string(Value<unsigned>(arg)));
        Complete(client, 0);
        return TRUE;
      case USBDEVFS_SUBMITURB:
        Submit(arg);
        Complete(client, 0);
        return TRUE;
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY:
        return Reap(client, arg);
      case USBDEVFS_DISCARDURB: {
        const gulong address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
        for (auto it = hanging_.begin(); it != hanging_.end(); ++it) {
          if (it->urb->client_addr == address) {
            it->status = -ENOENT;
            it->actual = 0;
            discarded_.push_back(*it);
            hanging_.erase(it);
            Complete(client, 0);
            return TRUE;
          }
        }
        Complete(client, EINVAL);
        return TRUE;
      }
      default:
        char unknown[32];
        std::snprintf(unknown, sizeof unknown, "ioctl %#lx",
                      umockdev_ioctl_client_get_request(client));
        events_.push_back(unknown);
        return FALSE;
    }
  }

  void Submit(UMockdevIoctlData* arg) {
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                                            urb->buffer_length, nullptr);
    Urb u{urbData, buffer, 0, {}, 0, 0};
    char e[64];
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
      const uint8_t* s = buffer->data;
      const uint16_t value = s[2] | s[3] << 8, index = s[4] | s[5] << 8, length = s[6] | s[7] << 8;
      std::snprintf(e, sizeof e, "control %02x %02x %04x %04x %04x", s[0], s[1], value, index,
                    length);
      std::string event = e;
      u.replyOffset = 8;
      if (s[0] & LIBUSB_ENDPOINT_IN) {
        u.reply = replies_[value];
        u.reply.resize(std::min<size_t>(u.reply.size(), length));
        u.actual = static_cast<int>(u.reply.size());
      } else {
        event += " :";
        for (int i = 0; i < length; ++i) {
          std::snprintf(e, sizeof e, " %02x", s[8 + i]);
          event += e;
        }
        u.actual = length;
      }
      u.status = controlStatus_;
      events_.push_back(event);
    } else {
      const bool in = urb->endpoint & LIBUSB_ENDPOINT_IN;
      std::snprintf(e, sizeof e, "bulk-%s %02x %d", in ? "in" : "out", urb->endpoint,
                    urb->buffer_length);
      events_.push_back(e);
      if (in) {
        const size_t n = std::min<size_t>(bulkIn_.size(), urb->buffer_length);
        u.reply.assign(bulkIn_.begin(), bulkIn_.begin() + n);
        bulkIn_.erase(bulkIn_.begin(), bulkIn_.begin() + n);
        u.actual = static_cast<int>(n);
      } else {
        bulkOut_.insert(bulkOut_.end(), buffer->data, buffer->data + urb->buffer_length);
        u.actual = urb->buffer_length;
      }
      u.status = bulkStatus_;
    }
    if (u.status != 0) {
      u.reply.clear();
      u.actual = 0;
    }
    (hang_ ? hanging_ : done_).push_back(std::move(u));
  }

  gboolean Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    std::deque<Urb>& from = !discarded_.empty() ? discarded_ : done_;
    if (from.empty()) {
      Complete(client, EAGAIN);
      return TRUE;
    }
    Urb u = std::move(from.front());
    from.pop_front();
    auto* urb = reinterpret_cast<usbdevfs_urb*>(u.urb->data);
    urb->status = u.status;
    urb->actual_length = u.actual;
    std::copy(u.reply.begin(), u.reply.end(), u.buffer->data + u.replyOffset);
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    umockdev_ioctl_data_set_ptr(slot, 0, u.urb);
    umockdev_ioctl_data_unref(slot);
    Drop(u);
    Complete(client, 0);
    return TRUE;
  }

  UMockdevIoctlBase* handler_;
  std::mutex mutex_;
  bool held_ = false;
  bool refuseClaim_ = false;
  bool hang_ = false;
  int controlStatus_ = 0;
  int bulkStatus_ = 0;
  std::map<uint16_t, std::vector<uint8_t>> replies_;
  std::vector<uint8_t> bulkIn_;
  std::vector<uint8_t> bulkOut_;
  std::vector<std::string> events_;
  std::vector<UMockdevIoctlClient*> clients_;
  std::deque<Urb> done_, hanging_, discarded_;
};

class UsbDriverOnEmulatedBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t_.Complete()) << t_.error;
    testbed_ = umockdev_testbed_new();
    // Told by the preload library, which answers for /sys once a testbed exists.
    ASSERT_TRUE(umockdev_in_mock_environment()) << "umockdev's preload library is not loaded";
  }
  void TearDown() override {
    if (testbed_ != nullptr) g_object_unref(testbed_);
    devices_.clear();
    unsetenv("VELLUMIX_USB_TIMEOUT_MS");
  }

  // A device on a bus of its own, in the order added.
  FakeScanner& Add(const DeviceSpec& fileSpec = {}) {
    devices_.push_back(std::make_unique<FakeScanner>());
    FakeScanner& dev = *devices_.back();
    const int bus = static_cast<int>(devices_.size());
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/001", bus);
    GError* error = nullptr;
    // The node's handler comes first, so the device answers from the moment it appears.
    EXPECT_TRUE(umockdev_testbed_attach_ioctl(testbed_, node, dev.handler(), &error))
        << (error ? error->message : "");
    const std::string description =
        "P: /devices/usb" + std::to_string(bus) + "\n" + "N: " + std::string(node + 5) + "\n" +
        "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n" +
        "E: BUSNUM=" + std::string(node + 13, 3) + "\nE: DEVNUM=001\n" + "E: DEVNAME=" + node +
        "\n" + "A: busnum=" + std::to_string(bus) + "\\n\n" + "A: devnum=1\\n\n" +
        "A: speed=480\\n\n" + "A: bConfigurationValue=" + std::to_string(fileSpec.configValue) +
        "\\n\n" + "H: descriptors=" + DescriptorsHex(fileSpec) + "\n";
    EXPECT_TRUE(umockdev_testbed_add_from_string(testbed_, description.c_str(), &error))
        << (error ? error->message : "");
    if (error != nullptr) g_error_free(error);
    return dev;
  }

  auto OpenScanner() { return t_.Open(kScannerUsbVendor, kScannerUsbProduct); }

  // The device sees a close when umockdev's thread notices it.
  static bool Closed(FakeScanner& dev) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dev.OpenFiles() != 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return dev.OpenFiles() == 0;
  }

  Transport t_;
  UMockdevTestbed* testbed_ = nullptr;
  std::vector<std::unique_ptr<FakeScanner>> devices_;
};

using Events = std::vector<std::string>;

TEST_F(UsbDriverOnEmulatedBus, OpensResetsConfiguresAndClaimsTheFirstInterface) {
  FakeScanner& dev = Add();
  {
    auto h = OpenScanner();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(dev.Events(), (Events{"setconfig 3", "reset", "setconfig 3", "claim 0"}));
    EXPECT_EQ(dev.OpenFiles(), 1);
  }
  EXPECT_EQ(dev.Events().back(), "release 0");
  EXPECT_TRUE(Closed(dev));
}

TEST_F(UsbDriverOnEmulatedBus, DevicesWithOtherIdsAreNotTouched) {
  DeviceSpec other;
  other.product = kScannerUsbProduct + 1;
  FakeScanner& dev = Add(other);
  EXPECT_EQ(OpenScanner(), nullptr);
  EXPECT_EQ(dev.Opens(), 0);
  EXPECT_TRUE(dev.Events().empty());
}

TEST_F(UsbDriverOnEmulatedBus, ControlRequestsCarryTheSetupAndTheData) {
  FakeScanner& dev = Add();
  dev.ReplyTo(0x8E, {0x08});
  auto h = OpenScanner();
  ASSERT_NE(h, nullptr);

  uint8_t address = 0x24;
  CommandBlock write{{0x40, 0, 0x83, 0, 1}, &address};
  EXPECT_EQ(t_.command(h.get(), &write), 0u);
  uint8_t status = 0;
  CommandBlock read{{0xC0, 0, 0x8E, 0, 1}, &status};
  EXPECT_EQ(t_.command(h.get(), &read), 0u);
  EXPECT_EQ(status, 0x08);
  uint8_t value = 0x7F;
  CommandBlock bridge{{0x40, 0, 0x8C, 0x0012, 1}, &value};
  EXPECT_EQ(t_.command(h.get(), &bridge), 0u);

  const Events e = dev.Events();
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(Events(e.begin() + 4, e.end()),
            (Events{"control 40 00 0083 0000 0001 : 24", "control c0 00 008e 0000 0001",
                    "control 40 00 008c 0012 0001 : 7f"}));
}

TEST_F(UsbDriverOnEmulatedBus, AFailedControlRequestReportsItsError) {
  FakeScanner& dev = Add();
  auto h = OpenScanner();
  ASSERT_NE(h, nullptr);
  dev.FailControl(-EPIPE);
  uint8_t status = 0x55;
  CommandBlock read{{0xC0, 0, 0x8E, 0, 1}, &status};
  EXPECT_EQ(t_.command(h.get(), &read), Err(LIBUSB_ERROR_PIPE));
  EXPECT_EQ(status, 0x55);
}

TEST_F(UsbDriverOnEmulatedBus, BulkTransfersMoveWholeChunks) {
  FakeScanner& dev = Add();
  auto h = OpenScanner();
  ASSERT_NE(h, nullptr);

  std::vector<uint8_t> out(65280);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + i / 251);
  EXPECT_EQ(t_.write(h.get(), out.data(), static_cast<uint32_t>(out.size())), 0u);
  EXPECT_EQ(dev.BulkOut(), out);

  std::vector<uint8_t> in(out.rbegin(), out.rend());
  dev.QueueBulkIn(in);
  std::vector<uint8_t> got(in.size());
  uint32_t count = static_cast<uint32_t>(got.size());
  EXPECT_EQ(t_.read(h.get(), got.data(), &count), 0u);
  EXPECT_EQ(count, in.size());
  EXPECT_EQ(got, in);
}

TEST_F(UsbDriverOnEmulatedBus, AShortReadCountsWhatArrived) {
  FakeScanner& dev = Add();
  auto h = OpenScanner();
  ASSERT_NE(h, nullptr);
  dev.QueueBulkIn(std::vector<uint8_t>(100, 0xA5));
  std::vector<uint8_t> got(512, 0);
  uint32_t count = 512;
  EXPECT_EQ(t_.read(h.get(), got.data(), &count), 0u);
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(got[99], 0xA5);
  EXPECT_EQ(got[100], 0);
}

TEST_F(UsbDriverOnEmulatedBus, FailedBulkTransfersReportTheirErrorAndNoBytes) {
  FakeScanner& dev = Add();
  auto h = OpenScanner();
  ASSERT_NE(h, nullptr);
  dev.QueueBulkIn(std::vector<uint8_t>(64, 1));
  dev.FailBulk(-EPIPE);
  uint8_t buf[64];
  uint32_t count = sizeof buf;
  EXPECT_EQ(t_.read(h.get(), buf, &count), Err(LIBUSB_ERROR_PIPE));
  EXPECT_EQ(count, 0u);
  const ErrStat written = t_.write(h.get(), buf, sizeof buf);
  EXPECT_EQ(written, Err(LIBUSB_ERROR_PIPE));
  // The device library judges a write by the low 16 bits of its result.
  EXPECT_NE(written & 0xFFFF, 0u);
}

// A scanner that stops answering fails the call after the bound, instead of
// holding the caller for ever.
TEST_F(UsbDriverOnEmulatedBus, ADeadDeviceTimesOut) {
  FakeScanner& dev = Add();
  setenv("VELLUMIX_USB_TIMEOUT_MS", "100", 1);
  auto h = OpenScanner();
  ASSERT_NE(h, nullptr);
  dev.Hang();
  uint8_t buf[512];
  uint32_t count = sizeof buf;
  EXPECT_EQ(t_.read(h.get(), buf, &count), Err(LIBUSB_ERROR_TIMEOUT));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(t_.write(h.get(), buf, sizeof buf), Err(LIBUSB_ERROR_TIMEOUT));
  CommandBlock read{{0xC0, 0, 0x8E, 0, 1}, buf};
  EXPECT_EQ(t_.command(h.get(), &read), Err(LIBUSB_ERROR_TIMEOUT));
}

TEST_F(UsbDriverOnEmulatedBus, ADeviceHeldElsewhereIsPassedOverUntouched) {
  FakeScanner& held = Add();
  held.Hold();
  EXPECT_EQ(OpenScanner(), nullptr);
  // Refused before any reset, and closed again.
  EXPECT_EQ(held.Events(), (Events{"setconfig 3 refused"}));
  EXPECT_TRUE(Closed(held));

  FakeScanner& free = Add();
  auto h = OpenScanner();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(free.Events(), (Events{"setconfig 3", "reset", "setconfig 3", "claim 0"}));
  EXPECT_EQ(held.Events(), (Events{"setconfig 3 refused", "setconfig 3 refused"}));
  EXPECT_TRUE(Closed(held));
}

TEST_F(UsbDriverOnEmulatedBus, OfTwoScannersOneIsKeptAndTheOtherClosedUnclaimed) {
  FakeScanner& a = Add();
  FakeScanner& b = Add();
  auto h = OpenScanner();
  ASSERT_NE(h, nullptr);
  const bool aKept = a.Events().back() == "claim 0";
  FakeScanner& kept = aKept ? a : b;
  FakeScanner& passed = aKept ? b : a;
  EXPECT_EQ(kept.Events().back(), "claim 0");
  EXPECT_EQ(passed.Events(), (Events{"setconfig 3", "reset", "setconfig 3"}));
  EXPECT_TRUE(Closed(passed));
  EXPECT_EQ(kept.OpenFiles(), 1);
}

TEST_F(UsbDriverOnEmulatedBus, ARefusedClaimFailsTheOpenAndClosesTheDevice) {
  FakeScanner& dev = Add();
  dev.RefuseClaim();
  EXPECT_EQ(OpenScanner(), nullptr);
  EXPECT_EQ(dev.Events().back(), "claim 0 refused");
  EXPECT_TRUE(Closed(dev));
}

TEST_F(UsbDriverOnEmulatedBus, TheLastBulkEndpointOfEachDirectionIsUsed) {
  DeviceSpec fileSpec;
  fileSpec.endpoints = {{0x81, LIBUSB_TRANSFER_TYPE_BULK},
                        {0x01, LIBUSB_TRANSFER_TYPE_BULK},
                        {0x84, LIBUSB_TRANSFER_TYPE_BULK},
                        {0x03, LIBUSB_TRANSFER_TYPE_BULK},
                        {0x85, LIBUSB_TRANSFER_TYPE_INTERRUPT}};
  FakeScanner& dev = Add(fileSpec);
  auto h = OpenScanner();
  ASSERT_NE(h, nullptr);
  uint8_t buf[4] = {};
  uint32_t count = sizeof buf;
  EXPECT_EQ(t_.read(h.get(), buf, &count), 0u);
  EXPECT_EQ(t_.write(h.get(), buf, sizeof buf), 0u);
  const Events e = dev.Events();
  EXPECT_EQ(Events(e.end() - 2, e.end()), (Events{"bulk-in 84 4", "bulk-out 03 4"}));
}

// A handle without an interface, or without bulk endpoints, refuses bulk
// transfers before anything reaches the device; control requests still work.
class UsbDriverWithoutBulkEndpoints : public UsbDriverOnEmulatedBus {
 protected:
  void ExpectBulkRefusedUntried(const DeviceSpec& fileSpec, const std::string& lastOpenStep) {
    FakeScanner& dev = Add(fileSpec);
    auto h = OpenScanner();
    ASSERT_NE(h, nullptr);
    const Events opened = dev.Events();
    EXPECT_EQ(opened.back(), lastOpenStep);

    uint8_t buf[8] = {};
    uint32_t count = sizeof buf;
    EXPECT_EQ(t_.read(h.get(), buf, &count), Err(LIBUSB_ERROR_NOT_FOUND));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(t_.write(h.get(), buf, sizeof buf), Err(LIBUSB_ERROR_NOT_FOUND));
    EXPECT_EQ(dev.Events(), opened);
    CommandBlock read{{0xC0, 0, 0x8A, 0, 1}, buf};
    EXPECT_EQ(t_.command(h.get(), &read), 0u);
  }
};

TEST_F(UsbDriverWithoutBulkEndpoints, AnInterfaceWithOnlyAnInterruptEndpoint) {
  DeviceSpec fileSpec;
  fileSpec.endpoints = {{0x83, LIBUSB_TRANSFER_TYPE_INTERRUPT}};
  ExpectBulkRefusedUntried(fileSpec, "claim 0");
}

TEST_F(UsbDriverWithoutBulkEndpoints, AConfigurationWithoutInterfaces) {
  DeviceSpec fileSpec;
  fileSpec.hasInterface = false;
  ExpectBulkRefusedUntried(fileSpec, "setconfig 3");
}

TEST_F(UsbDriverOnEmulatedBus, ResetConfigReleasesTheInterfaceAndUnconfigures) {
  FakeScanner& dev = Add();
  auto h = OpenScanner();
  ASSERT_NE(h, nullptr);
  t_.resetConfig(h.get());
  const Events e = dev.Events();
  EXPECT_EQ(Events(e.begin() + 4, e.end()), (Events{"release 0", "setconfig -1"}));
  uint8_t buf[8];
  uint32_t count = sizeof buf;
  EXPECT_EQ(t_.read(h.get(), buf, &count), Err(LIBUSB_ERROR_NOT_FOUND));
  h.reset();
  EXPECT_EQ(dev.Events().size(), e.size());
  EXPECT_TRUE(Closed(dev));
}

}  // namespace
