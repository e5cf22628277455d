// Real libudev events from a umockdev test bed. umockdev works through LD_PRELOAD, so main
// runs this program again under umockdev-wrapper; without umockdev the tests skip.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/TvUSBDeviceNotify.h"
#include "app/udev/TvUSBDeviceMonitorUdev.h"
#include "common/UmockdevRunner.h"

#if QST_HAVE_UMOCKDEV
#include <umockdev.h>
#endif

namespace {

struct Notice {
    std::uint32_t kind;
    std::uint16_t vendorId, productId;
    bool operator==(const Notice&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Notice& n) {
    return out << "{" << n.kind << ", " << std::hex << n.vendorId << ", " << n.productId << "}";
}

class Recorder : public ITvUSBDeviceHandler {
public:
    void OnUSBDeviceChange(std::uint32_t kind, std::uint16_t vendorId,
                           std::uint16_t productId) override {
        std::lock_guard lock(m_mutex);
        m_notices.push_back({kind, vendorId, productId});
        m_changed.notify_all();
    }
    // The notices once there are `count` of them (or what came within 10 s).
    std::vector<Notice> WaitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return m_notices.size() >= count; });
        return m_notices;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notice> m_notices;
};

#if QST_HAVE_UMOCKDEV

class TvUSBDeviceNotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bed = umockdev_testbed_new(); // before the check: it tells only once a bed exists
        if (!umockdev_in_mock_environment())
            GTEST_SKIP() << "not running under umockdev-wrapper (not installed?): no udev test bed";
        ASSERT_EQ(m_notify.Start(m_recorder), kTvOK);
    }
    void TearDown() override {
        m_notify.Stop();
        if (m_bed)
            g_object_unref(m_bed);
    }

    // Where a USB device's ids can be read: udev's properties, sysfs, or only the kernel's
    // PRODUCT line of the event.
    enum class Ids { kUdev, kSysfs, kKernel };

    std::string AddUsbDevice(const char* name, const char* vendor, const char* product,
                             Ids ids = Ids::kUdev) {
        std::string productLine = std::string(vendor) + "/" + product + "/100";
        const char* attributes[] = {"idVendor", vendor, "idProduct", product, nullptr};
        const char* properties[] = {"DEVTYPE",           "usb_device",   "PRODUCT",
                                    productLine.c_str(), "ID_VENDOR_ID", vendor,
                                    "ID_MODEL_ID",       product,        nullptr};
        if (ids != Ids::kUdev)
            properties[ids == Ids::kSysfs ? 2 : 4] = nullptr;
        if (ids == Ids::kKernel)
            attributes[0] = nullptr;
        return Take(umockdev_testbed_add_devicev(m_bed, "usb", name, nullptr,
                                                 const_cast<gchar**>(attributes),
                                                 const_cast<gchar**>(properties)));
    }
    std::string AddDevice(const char* subsystem, const char* name, const std::string& parent) {
        return Take(umockdev_testbed_add_device(
            m_bed, subsystem, name, parent.empty() ? nullptr : parent.c_str(), nullptr, nullptr));
    }
    void Remove(const std::string& path) { umockdev_testbed_uevent(m_bed, path.c_str(), "remove"); }

    static std::string Take(gchar* path) {
        std::string out = path ? path : "";
        g_free(path);
        return out;
    }

    UMockdevTestbed* m_bed = nullptr;
    Recorder m_recorder;
    TvUSBDeviceNotify m_notify{std::make_unique<TvUSBDeviceMonitorUdev>()};
};

TEST_F(TvUSBDeviceNotifyTest, ControllerArrivalAndRemovalReachTheHandler) {
    std::string usb = AddUsbDevice("1-1", "0e41", "5056");
    std::string card = AddDevice("sound", "card1", usb); // its MIDI ports exist from here on
    EXPECT_EQ(m_recorder.WaitFor(1), (std::vector<Notice>{{kTvUSBDeviceArrival, 0x0E41, 0x5056}}));
    Remove(card);
    Remove(usb);
    EXPECT_EQ(m_recorder.WaitFor(2), (std::vector<Notice>{{kTvUSBDeviceArrival, 0x0E41, 0x5056},
                                                          {kTvUSBDeviceRemoval, 0x0E41, 0x5056}}));
}

TEST_F(TvUSBDeviceNotifyTest, OnlySoundCardsOfUsbDevicesAndUsbRemovalsAreReported) {
    // Nothing of these is a USB device arriving with ports, nor a USB device going.
    std::string mouse = AddUsbDevice("2-1", "046d", "c52b");
    AddDevice("input", "input7", mouse);
    AddDevice("sound", "card0", ""); // a built-in card: no USB device behind it
    std::string controller = AddUsbDevice("1-2", "0e41", "5055");
    std::string interface = Take(umockdev_testbed_add_device(
        m_bed, "usb", "1-2:1.0", controller.c_str(), nullptr, "DEVTYPE", "usb_interface", nullptr));
    AddDevice("sound", "controlC2", controller); // a card's control node, not the card
    Remove(interface);
    // Another vendor's MIDI interface arrives with its own ids: filtering is the handler's.
    std::string other = AddUsbDevice("3-1", "1234", "5678");
    AddDevice("sound", "card3", other);
    AddDevice("sound", "card2", controller);
    Remove(mouse);
    EXPECT_EQ(m_recorder.WaitFor(3), (std::vector<Notice>{{kTvUSBDeviceArrival, 0x1234, 0x5678},
                                                          {kTvUSBDeviceArrival, 0x0E41, 0x5055},
                                                          {kTvUSBDeviceRemoval, 0x046D, 0xC52B}}));
}

TEST_F(TvUSBDeviceNotifyTest, IdsFromSysfsOrTheKernelEvent) {
    std::string sysfsOnly = AddUsbDevice("5-1", "0e41", "5055", Ids::kSysfs);
    AddDevice("sound", "card5", sysfsOnly);
    std::string kernelOnly = AddUsbDevice("6-1", "0e41", "5056", Ids::kKernel);
    Remove(kernelOnly);
    EXPECT_EQ(m_recorder.WaitFor(2), (std::vector<Notice>{{kTvUSBDeviceArrival, 0x0E41, 0x5055},
                                                          {kTvUSBDeviceRemoval, 0x0E41, 0x5056}}));
}

TEST_F(TvUSBDeviceNotifyTest, StopEndsListening) {
    m_notify.Stop();
    EXPECT_FALSE(m_notify.IsRunning());
    std::string usb = AddUsbDevice("1-3", "0e41", "5056");
    AddDevice("sound", "card4", usb);
    // Started again, it hears what happens from then on only.
    ASSERT_EQ(m_notify.Start(m_recorder), kTvOK);
    Remove(usb);
    EXPECT_EQ(m_recorder.WaitFor(1), (std::vector<Notice>{{kTvUSBDeviceRemoval, 0x0E41, 0x5056}}));
}

#endif

} // namespace

int main(int argc, char** argv) {
#if QST_HAVE_UMOCKDEV
    RunUnderUmockdev(argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
