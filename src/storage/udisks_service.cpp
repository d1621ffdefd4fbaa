// SPDX-License-Identifier: GPL-3.0-or-later
// udisks2 over D-Bus (sd-bus): the Manager resolves a device path to the service's block object, and the
// object's OpenDevice with mode "r" hands over a read-only descriptor once polkit allows it.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <systemd/sd-bus.h>
#include <variant>

#include "storage/disk_service.h"

namespace salvora {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kManagerPath = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.UDisks2.Manager";
constexpr const char* kBlockInterface = "org.freedesktop.UDisks2.Block";
// Matched as a prefix, so error names that extend it also count as refused authorisation.
constexpr const char* kNotAuthorisedPrefix = "org.freedesktop.UDisks2.Error.NotAuthorized";
// The user may take a while to answer the authorisation prompt.
constexpr std::uint64_t kOpenTimeoutMicroseconds = 180'000'000;
constexpr std::uint64_t kResolveTimeoutMicroseconds = 25'000'000;

// Flushes queued outgoing messages before the connection is closed and released.
struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// Owns an sd_bus_error and frees it on destruction; copies are forbidden so its name and message
// strings are freed only once.
class BusError {
public:
    BusError() = default;
    ~BusError() { sd_bus_error_free(&m_error); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    sd_bus_error* get() { return &m_error; }

    // sd-bus returns negative errno values, hence strerror(-result) when the service sent no
    // message; the two standard D-Bus names for a missing service mean Unavailable.
    ServiceAnswer answer(int result) const {
        ServiceAnswer refused;
        const bool named = sd_bus_error_is_set(&m_error);
        const std::string name = named ? m_error.name : "";
        if (name.starts_with(kNotAuthorisedPrefix))
            refused.refusal = ServiceRefusal::NotAuthorised;
        else if (name == SD_BUS_ERROR_SERVICE_UNKNOWN || name == SD_BUS_ERROR_NAME_HAS_NO_OWNER)
            refused.refusal = ServiceRefusal::Unavailable;
        refused.detail = named && m_error.message ? m_error.message : std::strerror(-result);
        return refused;
    }

private:
    sd_bus_error m_error{}; // all null, as SD_BUS_ERROR_NULL (a C compound literal) makes it
};

ServiceAnswer failure(ServiceRefusal refusal, std::string detail) {
    ServiceAnswer answer;
    answer.refusal = refusal;
    answer.detail = std::move(detail);
    return answer;
}

// Calls a method of the service: its reply, or the refusal the bus or the service answered with.
std::variant<Message, ServiceAnswer> callService(sd_bus* bus, const char* object, const char* interface,
                                                 const char* member, std::uint64_t timeoutMicroseconds,
                                                 const std::function<int(sd_bus_message*)>& appendArguments) {
    // The call is wrapped at once so it is freed on every path, and each later step runs only
    // while r is not negative.
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus, &raw, kService, object, interface, member);
    Message call(raw);
    if (r >= 0)
        r = appendArguments(raw);
    BusError error;
    sd_bus_message* reply = nullptr;
    if (r >= 0)
        r = sd_bus_call(bus, raw, timeoutMicroseconds, error.get(), &reply);
    Message answer(reply);
    if (r < 0)
        return error.answer(r);
    return answer;
}

// The service's object path of the block device, or why it cannot be had.
std::variant<std::string, ServiceAnswer> resolve(sd_bus* bus, const std::string& devicePath) {
    // ResolveDevice takes a device spec dictionary with one "path" entry and an empty options
    // dictionary, and answers with an array of object paths; only the first is taken.
    auto reply = callService(bus, kManagerPath, kManagerInterface, "ResolveDevice",
                             kResolveTimeoutMicroseconds, [&devicePath](sd_bus_message* call) {
                                 int r =
                                     sd_bus_message_append(call, "a{sv}", 1, "path", "s", devicePath.c_str());
                                 return r < 0 ? r : sd_bus_message_append(call, "a{sv}", 0);
                             });
    if (auto* refused = std::get_if<ServiceAnswer>(&reply))
        return std::move(*refused);
    sd_bus_message* message = std::get<Message>(reply).get();
    const char* object = nullptr;
    // An empty array makes the read return 0, which counts as unknown.
    if (sd_bus_message_enter_container(message, 'a', "o") < 0 ||
        sd_bus_message_read(message, "o", &object) <= 0)
        return failure(ServiceRefusal::Failed, "the disk service does not know " + devicePath);
    // object points into the reply message, which is freed on return, so it is copied into the
    // string first.
    return std::string(object);
}

// Mode "r" with empty options asks for a read-only descriptor.
ServiceAnswer openDevice(sd_bus* bus, const std::string& object) {
    auto reply = callService(bus, object.c_str(), kBlockInterface, "OpenDevice", kOpenTimeoutMicroseconds,
                             [](sd_bus_message* call) {
                                 int r = sd_bus_message_append(call, "s", "r");
                                 return r < 0 ? r : sd_bus_message_append(call, "a{sv}", 0);
                             });
    if (auto* refused = std::get_if<ServiceAnswer>(&reply))
        return std::move(*refused);
    int received = -1;
    if (sd_bus_message_read(std::get<Message>(reply).get(), "h", &received) <= 0 || received < 0)
        return failure(ServiceRefusal::Failed, "the disk service answered without a descriptor");
    // The descriptor belongs to the reply: keep a copy of our own.
    ServiceAnswer granted;
    // F_DUPFD_CLOEXEC gives a new descriptor numbered at least 3, with close-on-exec set, that
    // outlives the reply.
    granted.fd.reset(::fcntl(received, F_DUPFD_CLOEXEC, 3));
    if (!granted.fd.valid())
        return failure(ServiceRefusal::Failed, std::strerror(errno));
    return granted;
}

// Holds only the bus address; each openForReading connects, resolves and opens on its own
// connection, which closes when it returns.
class UdisksService final : public DiskService {
public:
    explicit UdisksService(std::string busAddress) : m_busAddress(std::move(busAddress)) {}

    ServiceAnswer openForReading(const std::string& devicePath) override {
        Bus bus;
        if (int r = connect(bus); r < 0)
            return failure(ServiceRefusal::Unavailable,
                           "the system bus cannot be reached: " + std::string(std::strerror(-r)));
        auto object = resolve(bus.get(), devicePath);
        if (auto* refused = std::get_if<ServiceAnswer>(&object))
            return std::move(*refused);
        return openDevice(bus.get(), std::get<std::string>(object));
    }

private:
    // An empty address means the system bus; any other is set up as a bus client by hand. The bus
    // is handed to the owner even when a step fails, so a half-made connection is freed.
    int connect(Bus& bus) const {
        sd_bus* raw = nullptr;
        int r = 0;
        if (m_busAddress.empty()) {
            r = sd_bus_open_system(&raw);
            bus.reset(raw);
        } else {
            r = sd_bus_new(&raw);
            bus.reset(raw);
            if (r >= 0)
                r = sd_bus_set_address(raw, m_busAddress.c_str());
            if (r >= 0)
                r = sd_bus_set_bus_client(raw, 1);
            if (r >= 0)
                r = sd_bus_start(raw);
        }
        // The service asks polkit, which may ask the user.
        if (r >= 0)
            r = sd_bus_set_allow_interactive_authorization(raw, 1);
        return r;
    }

    std::string m_busAddress;
};

} // namespace

std::shared_ptr<DiskService> makeUdisksService(std::string busAddress) {
    return std::make_shared<UdisksService>(std::move(busAddress));
}

} // namespace salvora
