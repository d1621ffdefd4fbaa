// SPDX-License-Identifier: GPL-3.0-or-later
// A system disk's device: opened directly when the user may, through the disk service when the system
// refuses for lack of permission — asked once, its descriptor shared, its refusal remembered, anything
// that could write turned down, and asked again after the medium went away.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>

#include "storage/device_medium.h"
#include "support/fixtures.h"

namespace salvora {
namespace {

// A small image with bytes that differ at every offset.
std::string makeImage() {
    const std::string path = test::makeTempDir() + "/card.img";
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 64 * 1024; ++i)
        out.put(static_cast<char>((i * 7 + i / 251) & 0xFF));
    return path;
}

std::vector<std::byte> firstBytes(const Medium& medium, std::size_t count = 4096) {
    std::vector<std::byte> bytes(count);
    auto open = medium.open();
    if (!open || open->readAt(0, bytes) != count)
        return {};
    return bytes;
}

// Answers each request with the next scripted answer; the last one repeats.
class ScriptedService final : public DiskService {
public:
    using Answer = std::function<ServiceAnswer(const std::string& devicePath)>;
    explicit ScriptedService(std::vector<Answer> answers) : m_answers(std::move(answers)) {}
    ServiceAnswer openForReading(const std::string& devicePath) override {
        asked.push_back(devicePath);
        // The index is min(requests so far, answers) minus one. With two answers, request 1 uses
        // answer 0 and every later request uses answer 1. `asked` grows before the index is taken,
        // so its size is at least 1 here.
        return m_answers[std::min(asked.size(), m_answers.size()) - 1](devicePath);
    }
    // Every device path requested, in order. Tests read its size to count how often the service
    // was asked.
    std::vector<std::string> asked;

private:
    std::vector<Answer> m_answers;
};

// The answer opens the path itself with the given flags. Tests can therefore hand out a descriptor
// that reads, one that can write, or, with O_PATH, one that opens but cannot read.
ScriptedService::Answer opening(int flags) {
    return [flags](const std::string& path) {
        return ServiceAnswer{UniqueFd(::open(path.c_str(), flags)), {}, {}};
    };
}

// The answer carries no descriptor, only the refusal kind and its detail text, which the tests
// later find unchanged in accessProblem.
ScriptedService::Answer refusing(ServiceRefusal refusal, std::string detail) {
    return [refusal, detail](const std::string&) { return ServiceAnswer{UniqueFd(), refusal, detail}; };
}

// This function takes the place of DeviceMedium's direct open. It sets errno and returns -1, as
// ::open does on failure, so the device sees exactly the chosen error code.
DeviceMedium::DirectOpen failingWith(int error) {
    return [error](const std::string&) {
        errno = error;
        return -1;
    };
}

class DeviceMediumTest : public ::testing::Test {
protected:
    std::string image = makeImage();
    // Read through a plain FileMedium, these bytes are what every DeviceMedium read in these tests
    // must return.
    std::vector<std::byte> expected = firstBytes(FileMedium(image));
};

TEST_F(DeviceMediumTest, OpensDirectlyWhenItMayAndNeverAsksTheService) {
    auto service = std::make_shared<ScriptedService>(std::vector{opening(O_RDONLY)});
    // No direct-open function is given, so the device opens the readable image itself. The service
    // must then stay unasked.
    DeviceMedium device(image, service);
    EXPECT_EQ(firstBytes(device), expected);
    EXPECT_EQ(device.size(), 64u * 1024);
    EXPECT_FALSE(device.accessProblem());
    EXPECT_TRUE(service->asked.empty());
}

TEST_F(DeviceMediumTest, APermissionRefusalAsksTheServiceOnceAndSharesItsDescriptor) {
    // EACCES and EPERM are both permission refusals, and each must lead to the service.
    for (int error : {EACCES, EPERM}) {
        auto service = std::make_shared<ScriptedService>(std::vector{opening(O_RDONLY)});
        DeviceMedium device(image, service, failingWith(error));
        // There are three reads but `asked` must hold a single path: the descriptor from the one
        // answer is kept and used by every later open.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(firstBytes(device), expected);
        EXPECT_EQ(device.size(), 64u * 1024);
        EXPECT_FALSE(device.accessProblem());
        EXPECT_EQ(service->asked, std::vector<std::string>{image});
    }
}

TEST_F(DeviceMediumTest, ARefusalIsKeptAndTheServiceIsNotAskedAgain) {
    struct Case {
        ServiceRefusal refusal;
        const char* detail;
    };
    // There is one case per refusal kind. Each detail text must come back unchanged.
    for (const Case& c : {Case{ServiceRefusal::NotAuthorised, "Not authorized to perform operation"},
                          Case{ServiceRefusal::Unavailable, "The name is not activatable"},
                          Case{ServiceRefusal::Failed, "Error opening /dev/sdb: No medium found"}}) {
        SCOPED_TRACE(c.detail);
        auto service = std::make_shared<ScriptedService>(std::vector{refusing(c.refusal, c.detail)});
        DeviceMedium device(image, service, failingWith(EACCES));
        EXPECT_EQ(device.open(), nullptr);
        // The second open fails without a second request, because the refusal from the first open
        // is kept.
        EXPECT_EQ(device.open(), nullptr);
        EXPECT_EQ(device.size(), std::nullopt);
        auto problem = device.accessProblem();
        ASSERT_TRUE(problem);
        // The problem holds both the errno of the direct attempt and the service's answer.
        EXPECT_EQ(problem->directError, EACCES);
        EXPECT_EQ(problem->refusal, c.refusal);
        EXPECT_EQ(problem->detail, c.detail);
        EXPECT_EQ(service->asked.size(), 1u);
    }
}

TEST_F(DeviceMediumTest, OtherFailuresToOpenNeverAskTheService) {
    // These errors are not about permission. The service is not asked, and the problem has a
    // direct error but no refusal.
    for (int error : {ENOENT, ENOMEDIUM, EIO}) {
        auto service = std::make_shared<ScriptedService>(std::vector{opening(O_RDONLY)});
        DeviceMedium device(image, service, failingWith(error));
        EXPECT_EQ(device.open(), nullptr);
        auto problem = device.accessProblem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->directError, error);
        EXPECT_FALSE(problem->refusal);
        EXPECT_TRUE(service->asked.empty());
    }
    // Without a service a permission refusal is the end of it.
    DeviceMedium alone(image, nullptr, failingWith(EACCES));
    EXPECT_EQ(alone.open(), nullptr);
    // With a null service the problem still exists, but it has no refusal.
    EXPECT_FALSE(alone.accessProblem()->refusal);
}

TEST_F(DeviceMediumTest, ADescriptorThatCouldWriteIsTurnedDown) {
    // The service's descriptor is opened for writing or read-write. Either one must be rejected
    // and reported as a Failed refusal with a fixed detail text.
    for (int flags : {O_RDWR, O_WRONLY}) {
        auto service = std::make_shared<ScriptedService>(std::vector{opening(flags)});
        DeviceMedium device(image, service, failingWith(EACCES));
        EXPECT_EQ(device.open(), nullptr);
        auto problem = device.accessProblem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->refusal, ServiceRefusal::Failed);
        EXPECT_EQ(problem->detail, "the disk service handed out a descriptor that can write");
    }
}

TEST_F(DeviceMediumTest, AReadThatFailsDropsTheDescriptorAndTheNextOpenAsksAgain) {
    // The first descriptor reads nothing (as one of a card that was pulled out); the second is good.
    auto service = std::make_shared<ScriptedService>(std::vector{opening(O_PATH), opening(O_RDONLY)});
    // The first answer is an O_PATH descriptor: the open succeeds but every read on it fails.
    DeviceMedium device(image, service, failingWith(EACCES));
    auto gone = device.open();
    ASSERT_NE(gone, nullptr);
    std::array<std::byte, 512> sector{};
    // The failed read returns nullopt. The device then drops the shared descriptor, so the
    // firstBytes call below has to ask the service again and gets the O_RDONLY answer.
    EXPECT_EQ(gone->readAt(0, sector), std::nullopt);
    EXPECT_EQ(firstBytes(device), expected);
    EXPECT_EQ(service->asked.size(), 2u);
    // A late failure of the first descriptor leaves the second one in place.
    EXPECT_EQ(gone->readAt(0, sector), std::nullopt);
    EXPECT_EQ(firstBytes(device), expected);
    // The count stays at two: a failure on the old descriptor did not discard the new one, so
    // there was no third request.
    EXPECT_EQ(service->asked.size(), 2u);
}

} // namespace
} // namespace salvora
