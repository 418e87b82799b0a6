// The fake kernel's GPIO character device: chip information, line
// information, a line request that hands out a descriptor of its own, and the
// SET_VALUES and GET_VALUES requests on it, each charged its cost in time.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/hw_fake_sys.h"

namespace vx::platform {
namespace {

std::string hex64(std::uint64_t v) {
    char s[24];
    std::snprintf(s, sizeof s, "0x%llx", static_cast<unsigned long long>(v));
    return s;
}

void copy_name(char* to, const std::string& from) {
    std::memset(to, 0, GPIO_MAX_NAME_SIZE);
    std::strncpy(to, from.c_str(), GPIO_MAX_NAME_SIZE - 1);
}

}  // namespace

int FakeSys::gpio_ioctl(int fd, const std::string& path, unsigned long request, void* arg) {
    Open& o = open_[fd];
    const bool line_fd = !o.gpio_chip.empty();
    GpioChip& c = gpio_[line_fd ? o.gpio_chip : path];
    if (clock) clock->advance_us(c.cost_us);
    const std::string fds = std::to_string(fd);
    auto fail = [&](const std::string& head, int e) {
        log.push_back(head + " = -" + error_text(e));
        return -e;
    };

    if (line_fd) {
        const char* name = request == GPIO_V2_LINE_SET_VALUES_IOCTL   ? "SET_VALUES"
                           : request == GPIO_V2_LINE_GET_VALUES_IOCTL ? "GET_VALUES"
                                                                      : "line ioctl";
        const unsigned nth = o.calls[request]++;
        for (const Device::Failure& f : c.failures)
            if (f.request == request && nth >= f.after) return fail(std::string(name) + " " + fds, f.error);
        auto* values = static_cast<gpio_v2_line_values*>(arg);
        const gpio_v2_line_request& r = c.request;
        if (request == GPIO_V2_LINE_SET_VALUES_IOCTL) {
            for (unsigned k = 0; k < r.num_lines; ++k) {
                if (!(values->mask >> k & 1)) continue;
                if (!(r.config.attrs[1].mask >> k & 1)) misuse.push_back("SET_VALUES on an input line");
                const std::uint64_t bit = std::uint64_t{1} << r.offsets[k];
                c.levels = (values->bits >> k & 1) ? c.levels | bit : c.levels & ~bit;
            }
            log.push_back("SET_VALUES " + fds + " " + hex64(values->bits) + "/" + hex64(values->mask));
            if (c.writer) c.writer->set_pins(c.levels);
            return 0;
        }
        if (request == GPIO_V2_LINE_GET_VALUES_IOCTL) {
            std::uint64_t bits = 0;
            for (unsigned k = 0; k < r.num_lines; ++k) {
                if (!(values->mask >> k & 1)) continue;
                const unsigned off = r.offsets[k];
                const bool level = (r.config.attrs[1].mask >> k & 1) ? (c.levels >> off & 1) != 0
                                   : c.writer                        ? c.writer->level(static_cast<int>(off))
                                                                     : c.bias;
                if (level) bits |= std::uint64_t{1} << k;
            }
            values->bits = bits;
            if (clock) c.samples_us.push_back(clock->now_us());
            log.push_back("GET_VALUES " + fds + " " + hex64(values->mask) + " = " + hex64(bits));
            return 0;
        }
        misuse.push_back(std::string("an unexpected request on a line descriptor: ") + hex64(request));
        return fail(std::string(name) + " " + fds, ENOTTY);
    }

    if (request == GPIO_GET_CHIPINFO_IOCTL) {
        auto* info = static_cast<gpiochip_info*>(arg);
        std::memset(info, 0, sizeof *info);
        copy_name(info->name, path.substr(path.rfind('/') + 1));
        copy_name(info->label, c.label);
        info->lines = static_cast<std::uint32_t>(c.lines.size());
        log.push_back("GPIO_GET_CHIPINFO " + fds);
        return 0;
    }
    if (request == GPIO_V2_GET_LINEINFO_IOCTL) {
        auto* info = static_cast<gpio_v2_line_info*>(arg);
        const std::string head = "GPIO_V2_GET_LINEINFO " + fds + " " + std::to_string(info->offset);
        if (!c.v2) return fail(head, ENOTTY);
        if (info->offset >= c.lines.size()) return fail(head, EINVAL);
        const unsigned offset = info->offset;
        std::memset(info, 0, sizeof *info);
        info->offset = offset;
        copy_name(info->name, c.lines[offset]);
        bool mine = false;
        for (unsigned r : c.requested) mine |= r == offset;
        if (mine) {
            info->flags = GPIO_V2_LINE_FLAG_USED;
            copy_name(info->consumer, c.request.consumer);
        } else if (const auto h = c.held.find(offset); h != c.held.end()) {
            info->flags = GPIO_V2_LINE_FLAG_USED;
            copy_name(info->consumer, h->second);
        }
        log.push_back(head);
        return 0;
    }
    if (request == GPIO_V2_GET_LINE_IOCTL) {
        auto* r = static_cast<gpio_v2_line_request*>(arg);
        const std::string head = "GPIO_V2_GET_LINE " + fds;
        if (!c.v2) return fail(head, ENOTTY);
        if (r->num_lines == 0 || r->num_lines > GPIO_V2_LINES_MAX) return fail(head, EINVAL);
        for (unsigned k = 0; k < r->num_lines; ++k) {
            if (r->offsets[k] >= c.lines.size()) return fail(head, EINVAL);
            if (c.held.count(r->offsets[k]) || !c.requested.empty()) return fail(head, EBUSY);
        }
        c.request = *r;
        if (!c.bias)
            for (unsigned a = 0; a < c.request.config.num_attrs; ++a)
                if (c.request.config.attrs[a].attr.id == GPIO_V2_LINE_ATTR_ID_FLAGS)
                    c.request.config.attrs[a].attr.flags &= ~std::uint64_t{GPIO_V2_LINE_FLAG_BIAS_PULL_UP};
        c.requested.assign(r->offsets, r->offsets + r->num_lines);
        // The outputs take their start values at once.
        std::uint64_t start = 0;
        for (unsigned a = 0; a < r->config.num_attrs; ++a)
            if (r->config.attrs[a].attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES) {
                for (unsigned k = 0; k < r->num_lines; ++k)
                    if ((r->config.attrs[a].mask >> k & 1) && (r->config.attrs[a].attr.values >> k & 1))
                        start |= std::uint64_t{1} << r->offsets[k];
            }
        c.levels = start;
        const int line = next_fd_++;
        open_[line].path = path + " request";
        open_[line].gpio_chip = path;
        r->fd = line;
        c.request.fd = line;
        log.push_back(head + " = " + std::to_string(line));
        if (c.writer) c.writer->set_pins(c.levels);
        return 0;
    }
    misuse.push_back("an unexpected request on a GPIO chip: " + hex64(request));
    return fail("gpio ioctl " + fds, ENOTTY);
}

}  // namespace vx::platform
