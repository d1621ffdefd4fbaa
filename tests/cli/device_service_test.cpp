// SPDX-License-Identifier: GPL-3.0-or-later
// salvora run by a user who may not open the card's device: the card is read through the disk service (a
// stand-in on a private bus), and when the service cannot help the command says why and what to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "../storage/fake_system.h"
#include "run_cli.h"
#include "support/fixtures.h"
#include "support/private_bus.h"

namespace salvora::test {
namespace {

namespace fs = std::filesystem;

// A card reader with the card in it whose device node only root may open, as on a desktop machine, beside
// the machine's own disk.
class UnprivilegedUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (::getuid() != 0)
            GTEST_SKIP() << "needs root to run salvora as another user";
        const fs::path folder = makeTempDir();
        m_card = (folder / "sdb").string();
        fs::copy_file(fixturePath("partitions/mbr-fat16.img"), m_card);
        ::chmod(m_card.c_str(), 0600);
        const std::string fixed = (folder / "sda").string();
        fs::copy_file(fixturePath("partitions/gpt.img"), fixed);
        ::chmod(fixed.c_str(), 0600);
        m_system.addDisk({"sda", kSataPath, "0", 327680, "8:0", {}, fixed});
        m_system.addDisk({"sdb", kUsbReaderPath, "1", 65536, "8:16", {{"vendor", "Generic-"}}, m_card});
        m_system.addPartition("sdb", "sdb1", 1, 2048, 63488, "8:17");
        // Everything but the card itself is open to the user.
        for (const fs::path& dir : {folder, folder.parent_path(), fs::path(m_system.root())})
            ::chmod(dir.c_str(), 0755);
    }

    // salvora as the user nobody, whose system bus is the test's own.
    CliRun runAsUser(const PrivateBus& bus, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--system-root", m_system.root()});
        return runSalvora(arguments, "env DBUS_SYSTEM_BUS_ADDRESS=" + shellQuote(bus.address()) +
                                         " setpriv --reuid=65534 --regid=65534 --clear-groups ");
    }

    std::string m_card;
    FakeSystem m_system;
};

TEST_F(UnprivilegedUser, ReadsTheCardThroughTheDiskService) {
    PrivateBus bus;
    ASSERT_TRUE(bus.startDiskService());
    CliRun user = runAsUser(bus, {"params", "disk1:1"});
    ASSERT_EQ(user.exitCode, 0) << user.err;
    EXPECT_EQ(user.err, "");
    // What root reads directly.
    CliRun root = runSalvora({"--system-root", m_system.root(), "params", "disk1:1"});
    ASSERT_EQ(root.exitCode, 0) << root.err;
    EXPECT_EQ(user.out, root.out);
    // One request for the whole run, read-only, and none for the machine's own disk, which is not listed.
    const std::string device = m_system.root() + "/dev/sdb";
    EXPECT_EQ(bus.serviceCalls(),
              (std::vector<std::string>{"ResolveDevice " + device, "OpenDevice " + device + " r"}));
}

TEST_F(UnprivilegedUser, SaysWhatToDoWhenTheServiceCannotHelp) {
    struct Case {
        const char* name;
        bool service;
        std::vector<std::string> options;
        std::string says;
    };
    const std::string device = m_system.root() + "/dev/sdb";
    const std::string asRoot =
        "run salvora as root (sudo salvora ...) or as a member of the group that owns " + device + " (root)";
    const std::vector<Case> cases{
        {"refused",
         true,
         {"--refuse"},
         "salvora: " + device +
             " cannot be read: permission denied, and reading it through the disk service was "
             "not allowed (Not authorized to perform operation). Allow it when the system asks for a "
             "password, or " +
             asRoot + ".\n"},
        {"no service",
         false,
         {},
         "salvora: " + device +
             " cannot be read: permission denied, and the disk service (udisks2) cannot be "
             "reached ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus bus;
        if (c.service) {
            ASSERT_TRUE(bus.startDiskService(c.options));
        }
        CliRun list = runAsUser(bus, {"list"});
        EXPECT_EQ(list.exitCode, 0);
        EXPECT_NE(list.err.find(c.says), std::string::npos) << list.err;
        EXPECT_NE(list.err.find(asRoot), std::string::npos) << list.err;
        // A command on the card stops there instead of scanning nothing.
        CliRun scan = runAsUser(bus, {"basic", "disk1:1"});
        EXPECT_EQ(scan.exitCode, 1);
        EXPECT_NE(scan.err.find(c.says), std::string::npos) << scan.err;
    }
}

} // namespace
} // namespace salvora::test
