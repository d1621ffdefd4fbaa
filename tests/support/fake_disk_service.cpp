// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the system's disk service on a private bus: it answers the two calls the product makes,
// the Manager's ResolveDevice and a block object's OpenDevice, handing out a descriptor of the file at the
// device path (an image in the tests), as the real service does for a device after polkit allows it.
//
// usage: fake-disk-service --address ADDRESS --log FILE [--refuse]
//   --refuse  answers OpenDevice as a user who dismissed the authorisation prompt
// Prints "ready" once it owns the service's name; every call is appended to the log as one line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kBlockPrefix = "/org/freedesktop/UDisks2/block_devices/fake";

struct Service {
    std::string logPath;
    bool refuse = false;
    std::vector<std::string> devices; // object fake<n> stands for devices[n]

    void log(const std::string& line) const { std::ofstream(logPath, std::ios::app) << line << "\n"; }
};

int resolveDevice(sd_bus_message* call, Service& service) {
    // a{sv} devspec: the "path" entry names the device.
    std::string path;
    if (sd_bus_message_enter_container(call, 'a', "{sv}") < 0)
        return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS, "devspec expected");
    while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(call, "s", &key);
        const char* value = nullptr;
        if (std::string(key) == "path" && sd_bus_message_read(call, "v", "s", &value) > 0)
            path = value;
        else
            sd_bus_message_skip(call, "v");
        sd_bus_message_exit_container(call);
    }
    service.log("ResolveDevice " + path);
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(call, &reply);
    sd_bus_message_open_container(reply, 'a', "o");
    if (!path.empty() && ::access(path.c_str(), F_OK) == 0) {
        service.devices.push_back(path);
        const std::string object = kBlockPrefix + std::to_string(service.devices.size() - 1);
        sd_bus_message_append(reply, "o", object.c_str());
    }
    sd_bus_message_close_container(reply);
    int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

int openDevice(sd_bus_message* call, Service& service, const std::string& object) {
    const char* mode = nullptr;
    if (sd_bus_message_read(call, "s", &mode) < 0)
        return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS, "mode expected");
    const std::size_t index = std::stoul(object.substr(std::strlen(kBlockPrefix)));
    const std::string device = index < service.devices.size() ? service.devices[index] : "";
    service.log("OpenDevice " + device + " " + mode);
    if (service.refuse)
        return sd_bus_reply_method_errorf(call, "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed",
                                          "Not authorized to perform operation");
    if (std::string(mode) != "r")
        return sd_bus_reply_method_errorf(call, "org.freedesktop.UDisks2.Error.Failed",
                                          "this stand-in opens devices for reading only, not '%s'", mode);
    int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return sd_bus_reply_method_errorf(call, "org.freedesktop.UDisks2.Error.Failed", "%s",
                                          std::strerror(errno));
    int r = sd_bus_reply_method_return(call, "h", fd);
    ::close(fd);
    return r;
}

int handle(sd_bus_message* call, void* userdata, sd_bus_error*) {
    Service& service = *static_cast<Service*>(userdata);
    const std::string member = sd_bus_message_get_member(call) ? sd_bus_message_get_member(call) : "";
    const std::string object = sd_bus_message_get_path(call);
    if (sd_bus_message_is_method_call(call, "org.freedesktop.UDisks2.Manager", "ResolveDevice"))
        return resolveDevice(call, service);
    if (sd_bus_message_is_method_call(call, "org.freedesktop.UDisks2.Block", "OpenDevice") &&
        object.starts_with(kBlockPrefix))
        return openDevice(call, service, object);
    return 0; // not ours: the bus answers that the method is unknown
}

} // namespace

int main(int argc, char** argv) {
    std::string address;
    Service service;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--address" && i + 1 < argc)
            address = argv[++i];
        else if (arg == "--log" && i + 1 < argc)
            service.logPath = argv[++i];
        else if (arg == "--refuse")
            service.refuse = true;
    }
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_negotiate_fds(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
        sd_bus_add_fallback(bus, nullptr, "/org/freedesktop/UDisks2", handle, &service) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.UDisks2", 0) < 0) {
        std::fprintf(stderr, "fake-disk-service: cannot serve on %s\n", address.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        int r = sd_bus_process(bus, nullptr);
        if (r < 0)
            return 0; // the bus went away
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0)
            return 0;
    }
}
