// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/device_medium.h"

#include <cerrno>
#include <fcntl.h>

namespace salvora {

// Shared by the medium and every OpenGranted reader through shared_ptr; mutex guards every field.
struct DeviceMedium::Grant {
    std::mutex mutex;
    UniqueFd fd;                           // the service's descriptor; invalid when none is held
    // Example: a reader copied from generation 1 fails after generation 2 was had; 1 differs from
    // 2, so the newer descriptor is kept.
    unsigned generation = 0;               // counts the descriptors had, so a late failure drops only its own
    // Once set it is never cleared here, so later opens fall back to an empty descriptor without
    // asking.
    std::optional<ServiceRefusal> refusal; // the service said no: it is not asked again
    std::string detail;                    // in its own words
    int directError = 0;                   // errno of the last direct open

    void forget(unsigned failedGeneration) {
        std::lock_guard lock(mutex);
        if (failedGeneration == generation)
            fd.reset();
    }
};

namespace {

int openReadOnly(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

bool isPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

// Whatever a service meant to give, nothing that could write to the medium is kept.
bool readOnly(int fd) {
    // A failing F_GETFL returns -1 and counts as not read-only, so such a descriptor is refused
    // too.
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

// Reads through the service's descriptor and drops it when a read fails.
class OpenGranted final : public OpenMedium {
public:
    OpenGranted(std::unique_ptr<OpenMedium> reader, std::shared_ptr<DeviceMedium::Grant> grant,
                unsigned generation)
        : m_reader(std::move(reader)), m_grant(std::move(grant)), m_generation(generation) {}

    // Only a nullopt read drops the grant; a short or zero-byte read does not.
    std::optional<std::size_t> readAt(std::uint64_t byteOffset, std::span<std::byte> out) override {
        auto got = m_reader->readAt(byteOffset, out);
        if (!got)
            m_grant->forget(m_generation);
        return got;
    }

private:
    std::unique_ptr<OpenMedium> m_reader;
    std::shared_ptr<DeviceMedium::Grant> m_grant;
    unsigned m_generation;
};

} // namespace

// An empty DirectOpen falls back to a plain read-only, close-on-exec open.
DeviceMedium::DeviceMedium(std::string path, std::shared_ptr<DiskService> service, DirectOpen openDirectly)
    : m_path(std::move(path)), m_service(std::move(service)),
      m_openDirectly(openDirectly ? std::move(openDirectly) : DirectOpen(openReadOnly)),
      m_grant(std::make_shared<Grant>()) {}

DeviceMedium::Descriptor DeviceMedium::descriptor() const {
    // A direct open is tried on every call and errno is captured at once, before the lock or other
    // calls can change it.
    UniqueFd direct(m_openDirectly(m_path));
    const int directError = direct.valid() ? 0 : errno;
    std::lock_guard lock(m_grant->mutex);
    m_grant->directError = directError;
    // The service is asked only when the direct open failed for lack of permission; any other
    // error, such as a missing device, returns an invalid descriptor.
    if (direct.valid() || !m_service || !isPermissionError(directError))
        return {std::move(direct), std::nullopt};
    // Asked only while no descriptor is held and no refusal was recorded, so concurrent opens
    // under the lock ask once.
    if (!m_grant->fd.valid() && !m_grant->refusal) {
        ServiceAnswer answer = m_service->openForReading(m_path);
        if (answer.fd.valid() && !readOnly(answer.fd.get())) {
            answer = ServiceAnswer{UniqueFd(), ServiceRefusal::Failed,
                                   "the disk service handed out a descriptor that can write"};
        }
        if (answer.fd.valid()) {
            m_grant->fd = std::move(answer.fd);
            ++m_grant->generation;
        } else {
            m_grant->refusal = answer.refusal;
            m_grant->detail = answer.detail;
        }
    }
    if (!m_grant->fd.valid())
        return {};
    // Each caller gets its own close-on-exec copy, so closing it leaves the shared descriptor
    // open; a failed copy yields an invalid descriptor.
    return {UniqueFd(::fcntl(m_grant->fd.get(), F_DUPFD_CLOEXEC, 0)), m_grant->generation};
}

std::unique_ptr<OpenMedium> DeviceMedium::open() const {
    Descriptor opened = descriptor();
    auto reader = readThroughDescriptor(std::move(opened.fd));
    // Direct descriptors and failures are returned unwrapped; only service descriptors get the
    // drop-on-failure reader.
    if (!reader || !opened.grantGeneration)
        return reader;
    return std::make_unique<OpenGranted>(std::move(reader), m_grant, *opened.grantGeneration);
}

std::optional<std::uint64_t> DeviceMedium::size() const {
    Descriptor opened = descriptor();
    return opened.fd.valid() ? descriptorSize(opened.fd.get()) : std::nullopt;
}

std::optional<DeviceAccessProblem> DeviceMedium::accessProblem() const {
    // Opening updates directError, refusal and detail under the lock, which are then read back.
    if (open())
        return std::nullopt;
    std::lock_guard lock(m_grant->mutex);
    DeviceAccessProblem problem{m_grant->directError, std::nullopt, {}};
    // Service details are reported only when a service exists and the direct failure was a
    // permission error.
    if (m_service && isPermissionError(problem.directError)) {
        problem.refusal = m_grant->refusal;
        problem.detail = m_grant->detail;
    }
    return problem;
}

} // namespace salvora
