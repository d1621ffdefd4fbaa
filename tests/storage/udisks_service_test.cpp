// SPDX-License-Identifier: GPL-3.0-or-later
// The disk service over D-Bus, against a stand-in on a private bus: a read-only descriptor of the device
// asked for with mode "r", and the answers when the user refuses, when the service is not on the bus, when
// there is no bus and when the service does not know the device.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fstream>

#include "storage/device_medium.h"
#include "storage/disk_service.h"
#include "support/fixtures.h"
#include "support/private_bus.h"

namespace salvora {
namespace {

std::string makeImage() {
    const std::string path = test::makeTempDir() + "/card.img";
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 8192; ++i)
        out.put(static_cast<char>(i % 253));
    return path;
}

TEST(UdisksService, HandsOverAReadOnlyDescriptorOfTheDevice) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.startDiskService());
    const std::string image = makeImage();
    // The device as the product sees it: the system refuses to open it for us.
    DeviceMedium device(image, makeUdisksService(bus.address()), [](const std::string&) {
        errno = EACCES;
        return -1;
    });
    auto open = device.open();
    ASSERT_NE(open, nullptr);
    std::array<std::byte, 4096> bytes{};
    ASSERT_EQ(open->readAt(0, bytes), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], std::byte(i % 253)) << i;
    EXPECT_EQ(device.size(), 8192u);
    EXPECT_EQ(bus.serviceCalls(),
              (std::vector<std::string>{"ResolveDevice " + image, "OpenDevice " + image + " r"}));

    ServiceAnswer answer = makeUdisksService(bus.address())->openForReading(image);
    ASSERT_TRUE(answer.fd.valid());
    EXPECT_EQ(::fcntl(answer.fd.get(), F_GETFL) & O_ACCMODE, O_RDONLY);
}

TEST(UdisksService, SaysWhyItGaveNoDescriptor) {
    struct Case {
        const char* name;
        bool service;
        std::vector<std::string> options;
        bool busThere;
        std::string device; // empty: an image that exists
        ServiceRefusal refusal;
        std::string detail;
    };
    const std::vector<Case> cases{
        {"the user dismissed the prompt",
         true,
         {"--refuse"},
         true,
         "",
         ServiceRefusal::NotAuthorised,
         "Not authorized to perform operation"},
        {"no disk service on the bus", false, {}, true, "", ServiceRefusal::Unavailable, ""},
        {"no bus at all",
         false,
         {},
         false,
         "",
         ServiceRefusal::Unavailable,
         "the system bus cannot be reached"},
        {"a device the service does not know",
         true,
         {},
         true,
         "/nonexistent/sdz",
         ServiceRefusal::Failed,
         "the disk service does not know /nonexistent/sdz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PrivateBus bus;
        if (c.service) {
            ASSERT_TRUE(bus.startDiskService(c.options));
        }
        const std::string address =
            c.busThere ? bus.address() : "unix:path=" + test::makeTempDir() + "/no-bus-here";
        ServiceAnswer answer =
            makeUdisksService(address)->openForReading(c.device.empty() ? makeImage() : c.device);
        EXPECT_FALSE(answer.fd.valid());
        EXPECT_EQ(answer.refusal, c.refusal);
        EXPECT_NE(answer.detail.find(c.detail), std::string::npos) << answer.detail;
        EXPECT_FALSE(answer.detail.empty());
    }
}

} // namespace
} // namespace salvora
