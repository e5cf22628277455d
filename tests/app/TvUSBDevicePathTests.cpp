/*
 * Checks the two parsers that turn text into USB ids: one pulls vendor and product out of a
 * Windows device path, the other reads a bare hex id and reports whether it could. Both tests walk
 * a table, and SCOPED_TRACE names the failing row.
 */
#include <gtest/gtest.h>

#include "app/TvUSBDevicePath.h"

namespace {

struct PathCase {
    const char* name;
    const char* path;
    std::uint16_t vendorId;
    std::uint16_t productId;
};

// The ids are found independently, so a bad vendor part can still leave a product:
// VEN_0E41&PID_5056 gives 0 and 0x5056. An id that is not found is 0, and a longer number keeps
// its low 16 bits, 0x10E41 becoming 0x0E41.
const PathCase kPathCases[] = {
    {"controller interface path",
     R"(\\?\USB#VID_0E41&PID_5056#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed})", 0x0E41, 0x5056},
    {"lower case", R"(\\?\usb#vid_0e41&pid_5055#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed})",
     0x0E41, 0x5055},
    {"mixed case hex digits", R"(\\?\Usb#Vid_0E4f&Pid_aBcD#1)", 0x0E4F, 0xABCD},
    {"other vendor", R"(\\?\USB#VID_046D&PID_C52B#5&1#{x})", 0x046D, 0xC52B},
    {"no usb", R"(\\?\HID#VID_0E41&PID_5056#1)", 0, 0},
    {"no underscore", R"(\\?\USB#ROOT#1)", 0, 0},
    {"no vid prefix", R"(\\?\USB#VEN_0E41&PID_5056#1)", 0, 0x5056},
    {"no second underscore", R"(\\?\USB#VID_0E41&PID5056#1)", 0x0E41, 0},
    {"no pid prefix", R"(\\?\USB#VID_0E41&DEV_5056#1)", 0x0E41, 0},
    {"no hex digits", R"(\\?\USB#VID_&PID_zz#1)", 0, 0},
    {"value kept to 16 bits", R"(\\?\USB#VID_10E41&PID_5056#1)", 0x0E41, 0x5056},
    {"underscore at the very start", "_usb", 0, 0},
    {"path ends at the underscore", R"(\\?\USB#VID_)", 0, 0},
    {"empty", "", 0, 0},
};

TEST(TvUSBDevicePath, ParsesVendorAndProduct) {
    for (const auto& c : kPathCases) {
        SCOPED_TRACE(c.name);
        TvUSBDeviceIds ids = TvParseUSBDevicePath(c.path);
        EXPECT_EQ(ids.vendorId, c.vendorId);
        EXPECT_EQ(ids.productId, c.productId);
    }
}

TEST(TvUSBDevicePath, UdevIdText) {
    struct IdCase {
        const char* text;
        bool ok;
        std::uint16_t id;
    };
    // Stricter than the path parser: 10e41 is refused instead of cut, as are a 0x prefix and a
    // trailing space.
    const IdCase cases[] = {{"0e41", true, 0x0E41}, {"5056", true, 0x5056}, {"e41", true, 0x0E41},
                            {"FFFF", true, 0xFFFF}, {"", false, 0},         {"10e41", false, 0},
                            {"0x41", false, 0},     {"0e4 ", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint16_t id = 0;
        EXPECT_EQ(TvParseUSBIdHex(c.text, id), c.ok);
        EXPECT_EQ(id, c.id);
    }
}

} // namespace
