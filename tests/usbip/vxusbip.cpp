// A USB/IP server of the test suite: the model of the FTDI chips, with the
// ID writer and a pager's EEPROM on each one's pins, exported on TCP so that
// a kernel's vhci-hcd (through Debian's `usbip attach`) sees real USB
// devices, and the kernel's USB core, usbfs, libusb, libftdi and ftdi_sio
// run against them. Speaks OP_REQ_DEVLIST and OP_REQ_IMPORT, then
// CMD_SUBMIT/RET_SUBMIT and CMD_UNLINK/RET_UNLINK (the kernel's
// Documentation/usb/usbip_protocol.rst). USB/IP has no bus frames: the
// model runs on the wall clock with no bus cost of its own.
//
// The CH341A board's model serves the same way, with the 93C46 on a clip
// on its D lines (CS D0, SK D3, DI D5, DO D7).
//
//   vxusbip PORT DIR DEVICE...
//     DEVICE: PART:SERIAL:IMAGE[:SPEED[@MS][:RATIO]] (PART ft232r, ft232h,
//     ft232bm, ft230x, with +clip for the EEPROM on a clip on the cable's
//     clip map, CS=3,SK=4,DI=2,DO=6, powered throughout, or +empty for a
//     clip with no chip in it; IMAGE the pager's image file, made erased if
//     missing; SPEED the chip's clock against nominal, 1.02 for 2 % fast,
//     from MS ms after bit-bang mode is chosen on when given; RATIO the
//     bit-bang clock's multiple of the baud rate, 16 or 5), or
//     BOARD:NAME:IMAGE[:SPEED] (BOARD ch341a, ch341a-serial for its serial
//     mode, ch340; NAME only names the waits' file, the board has no
//     serial; SPEED the board's microsecond against nominal). Device n is
//     bus 1, device n+2, busid 1-(n+1). Writes DIR/ready once it listens,
//     and at the end DIR/waits-SERIAL: the shortest SK high and SK low
//     phases the pager's EEPROM saw on its pins, in us (-1: none), by the
//     model's clock.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/lines/pin_map.h"
#include "sim/ch341a/ch341a_board.h"
#include "sim/eeprom93c46.h"
#include "sim/ftdi/ftdi_chip.h"
#include "sim/image_file.h"
#include "tests/cable_writer.h"

namespace {

using namespace vx;

std::uint64_t now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(t.tv_nsec) / 1000;
}

// A model as the server sees it: its IDs and the classes the listing
// gives, its transfers, and the pins' side.
class Model {
public:
    virtual ~Model() = default;
    std::uint16_t vid = 0, pid = 0, bcd = 0;
    bool high_speed = false;
    std::uint8_t device_class = 0, interface[3] = {0xFF, 0xFF, 0xFF};
    virtual sim::UsbTransfer control(const sim::UsbSetup& s, const std::vector<std::uint8_t>& data, std::uint64_t t) = 0;
    virtual sim::UsbTransfer bulk_out(const std::uint8_t* bytes, std::size_t n, std::uint64_t t) = 0;
    virtual sim::UsbTransfer bulk_in(std::size_t n, std::uint64_t t) = 0;
    virtual void unplug(std::uint64_t t) = 0;
    virtual bool gone() const = 0;
    virtual platform::Clock& pins_clock() = 0;
    std::function<void(std::uint8_t levels, std::uint64_t t)>* on_pins = nullptr;
    std::function<bool(int pin)>* read_pin = nullptr;
};

// A model of either class behind the server's face.
template <typename Device>
class Served final : public Model {
public:
    template <typename Options>
    explicit Served(const Options& o) : model(o) {
        on_pins = &model.on_pins;
        read_pin = &model.read_pin;
    }
    sim::UsbTransfer control(const sim::UsbSetup& s, const std::vector<std::uint8_t>& d, std::uint64_t t) override {
        return model.control(s, d, t);
    }
    sim::UsbTransfer bulk_out(const std::uint8_t* b, std::size_t n, std::uint64_t t) override { return model.bulk_out(b, n, t); }
    sim::UsbTransfer bulk_in(std::size_t n, std::uint64_t t) override { return model.bulk_in(n, t); }
    void unplug(std::uint64_t t) override { model.unplug(t); }
    bool gone() const override { return model.gone(); }
    platform::Clock& pins_clock() override { return model.pins_clock(); }
    Device model;
};

struct Device {
    std::string busid, name;
    int busnum = 1, devnum = 2;
    std::unique_ptr<Model> chip;
    sim::Words words{};
    std::unique_ptr<sim::ImageFile> image;
    std::unique_ptr<sim::Eeprom93C46> eeprom;
    std::unique_ptr<test::CableWriter> writer;
    bool exported = false;
    // SK's phases at the pins: every one holds a wait of 1 ms (on a clip,
    // its pace).
    std::uint64_t sk_since = 0;
    bool sk = false, sk_seen = false;
    long long shortest_high = -1, shortest_low = -1;

    void watch(std::uint64_t t) {
        const bool now = writer->lines() & 0x08;
        if (now == sk) return;
        if (sk_seen) {
            long long& s = sk ? shortest_high : shortest_low;
            const long long len = static_cast<long long>(t - sk_since);
            if (s < 0 || len < s) s = len;
        }
        sk_seen = true;
        sk = now;
        sk_since = t;
    }
};

struct Pending {
    std::uint64_t due_us;
    std::uint32_t seqnum;
    std::vector<std::uint8_t> reply;  // the RET_SUBMIT, whole
};

struct Conn {
    int fd = -1;
    Device* device = nullptr;  // once imported: the URB stream of this device
    std::vector<std::uint8_t> in;
    std::vector<Pending> pending;
    bool used = false;  // the kernel has sent a command on it
    bool dead = false;
};

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
void put_str(std::vector<std::uint8_t>& b, const std::string& s, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) b.push_back(k < s.size() ? static_cast<std::uint8_t>(s[k]) : 0);
}

bool send_all(int fd, const std::vector<std::uint8_t>& b) {
    std::size_t at = 0;
    while (at < b.size()) {
        const ssize_t n = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// The usb_device part of OP_REP_DEVLIST and OP_REP_IMPORT.
void device_info(std::vector<std::uint8_t>& b, const Device& d) {
    const Model& f = *d.chip;
    put_str(b, "/sys/devices/pci0000:00/vxusbip/usb1/" + d.busid, 256);
    put_str(b, d.busid, 32);
    put32(b, static_cast<std::uint32_t>(d.busnum));
    put32(b, static_cast<std::uint32_t>(d.devnum));
    put32(b, f.high_speed ? 3 : 2);  // USB_SPEED_HIGH, USB_SPEED_FULL
    put16(b, f.vid);
    put16(b, f.pid);
    put16(b, f.bcd);
    b.push_back(f.device_class);  // class, subclass, protocol of the device
    b.push_back(0);
    b.push_back(0);
    b.push_back(1);  // bConfigurationValue
    b.push_back(1);  // bNumConfigurations
    b.push_back(1);  // bNumInterfaces
}

// Where each URB is noted, when VXUSBIP_LOG names a file.
FILE* log_file = nullptr;

// One URB on a device: its RET_SUBMIT and when it is due.
Pending submit(Device& d, const std::uint8_t* h, const std::uint8_t* out, std::uint64_t t) {
    const std::uint32_t seqnum = get32(h + 4), direction = get32(h + 12), ep = get32(h + 16);
    const std::uint32_t length = get32(h + 24);
    const std::uint8_t* setup = h + 40;
    sim::UsbTransfer x;
    std::vector<std::uint8_t> data;
    if (ep == 0) {
        const sim::UsbSetup s{setup[0], setup[1], static_cast<std::uint16_t>(setup[2] | setup[3] << 8),
                                 static_cast<std::uint16_t>(setup[4] | setup[5] << 8),
                                 static_cast<std::uint16_t>(setup[6] | setup[7] << 8)};
        x = d.chip->control(s, std::vector<std::uint8_t>(out, out + (direction == 0 ? length : 0)), t);
        data = std::move(x.data);
    } else if (direction == 0) {
        x = d.chip->bulk_out(out, length, t);
    } else {
        x = d.chip->bulk_in(length, t);
        data = std::move(x.data);
    }
    // -EPIPE for a stall, -ETIMEDOUT, -ENODEV for a chip that has gone.
    const std::int32_t status = x.status == 0 ? 0 : x.status == -1 ? -32 : x.status == -2 ? -110 : -19;
    std::vector<std::uint8_t> r;
    put32(r, 3);  // USBIP_RET_SUBMIT
    put32(r, seqnum);
    put32(r, 0);
    put32(r, 0);
    put32(r, 0);
    put32(r, static_cast<std::uint32_t>(status));
    const std::uint32_t actual = direction == 1 ? static_cast<std::uint32_t>(data.size()) : (ep == 0 ? length : static_cast<std::uint32_t>(x.accepted));
    put32(r, actual);
    put32(r, 0);          // start_frame
    put32(r, 0xFFFFFFFF);  // number_of_packets: not isochronous
    put32(r, 0);          // error_count
    put32(r, 0);
    put32(r, 0);
    if (direction == 1) r.insert(r.end(), data.begin(), data.end());
    if (log_file)
        std::fprintf(log_file, "%llu %s ep%u %s len %u: status %d, %u bytes, due +%lld\n", (unsigned long long)t,
                     d.busid.c_str(), ep, direction ? "in" : "out", length, status, actual,
                     (long long)(std::max(x.done_us, t) - t));
    return {std::max(x.done_us, t), seqnum, std::move(r)};
}

volatile sig_atomic_t stop = 0;
void on_signal(int) { stop = 1; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vxusbip PORT DIR PART:SERIAL:IMAGE...\n");
        return 2;
    }
    if (const char* l = std::getenv("VXUSBIP_LOG")) log_file = std::fopen(l, "w");
    if (log_file) setvbuf(log_file, nullptr, _IOLBF, 0);
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    const int port = std::atoi(argv[1]);
    const std::string dir = argv[2];
    platform::PinMap pins;
    (void)platform::parse_pin_map("DI=2,LOOP_OUT=0,CS=3,SK=4,SUPPLY=5,DO=6,LOOP_IN=1", pins);
    platform::PinMap cable_clip_pins, board_clip_pins;
    (void)platform::parse_pin_map("CS=3,SK=4,DI=2,DO=6", cable_clip_pins);
    (void)platform::parse_pin_map("CS=0,SK=3,DI=5,DO=7", board_clip_pins);
    std::vector<std::unique_ptr<Device>> devices;
    for (int k = 3; k < argc; ++k) {
        const std::string spec = argv[k];
        const std::size_t a = spec.find(':'), b = spec.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) {
            std::fprintf(stderr, "vxusbip: %s: give PART:SERIAL:IMAGE\n", spec.c_str());
            return 2;
        }
        std::string part = spec.substr(0, a);
        const std::size_t plus = part.find('+');
        const std::string wiring = plus == std::string::npos ? "" : part.substr(plus + 1);
        part = part.substr(0, plus);
        if (!wiring.empty() && wiring != "clip" && wiring != "empty") {
            std::fprintf(stderr, "vxusbip: %s: give +clip or +empty after the part\n", spec.c_str());
            return 2;
        }
        const std::size_t c = spec.find(':', b + 1);
        auto d = std::make_unique<Device>();
        d->name = spec.substr(a + 1, b - a - 1);
        const bool board = part == "ch341a" || part == "ch341a-serial" || part == "ch340";
        if (board) {
            sim::ch341a::BoardOptions o;
            o.pid = part == "ch340" ? sim::ch341a::ch340_pid : part == "ch341a-serial" ? sim::ch341a::serial_pid
                                                                                       : sim::ch341a::programmer_pid;
            o.transfer_us = 0;
            if (c != std::string::npos) o.delay_speed = std::atof(spec.c_str() + c + 1);
            if (o.delay_speed <= 0) {
                std::fprintf(stderr, "vxusbip: %s: give SPEED as 1.02\n", spec.c_str());
                return 2;
            }
            auto served = std::make_unique<Served<sim::ch341a::Board>>(o);
            served->vid = sim::ch341a::vendor;
            served->pid = o.pid;
            served->bcd = o.bcd_device;
            served->device_class = 0xFF;
            served->interface[1] = 0x01;
            served->interface[2] = 0x02;
            d->chip = std::move(served);
        } else {
            sim::ftdi::ChipOptions o;
            o.part = part == "ft232h" ? sim::ftdi::Part::ft232h
                     : part == "ft232bm" ? sim::ftdi::Part::ft232bm
                     : part == "ft230x" ? sim::ftdi::Part::ft230x
                                        : sim::ftdi::Part::ft232r;
            o.serial = d->name;
            o.transfer_us = 0;
            if (c != std::string::npos) {
                // SPEED[@MS][:RATIO]
                const std::string rest = spec.substr(c + 1);
                const std::size_t at = rest.find('@'), colon = rest.find(':');
                o.clock_speed = std::atof(rest.c_str());
                if (at != std::string::npos && at < colon) o.speed_from_us = std::strtoull(rest.c_str() + at + 1, nullptr, 10) * 1000;
                if (colon != std::string::npos) o.bitbang_ratio = std::atoi(rest.c_str() + colon + 1);
                if (o.clock_speed <= 0 || (o.bitbang_ratio != 16 && o.bitbang_ratio != 5)) {
                    std::fprintf(stderr, "vxusbip: %s: give SPEED as 1.02, 1.02@MS; RATIO 16 or 5\n", spec.c_str());
                    return 2;
                }
            }
            auto served = std::make_unique<Served<sim::ftdi::Chip>>(o);
            served->vid = 0x0403;
            served->pid = served->model.part().pid;
            served->bcd = served->model.part().bcd_device;
            served->high_speed = served->model.part().high_speed;
            d->chip = std::move(served);
        }
        d->devnum = k - 1;
        d->busid = "1-" + std::to_string(k - 2);
        std::string error;
        d->image = sim::ImageFile::open(spec.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1),
                                        d->words, error);
        if (!d->image) {
            std::fprintf(stderr, "vxusbip: %s\n", error.c_str());
            return 2;
        }
        d->eeprom = std::make_unique<sim::Eeprom93C46>(d->chip->pins_clock(), sim::Eeprom93C46::default_twp_us,
                                                       d->words, d->image.get());
        d->writer = std::make_unique<test::CableWriter>(d->chip->pins_clock(), d->eeprom.get());
        d->writer->wire(board ? board_clip_pins : wiring.empty() ? pins : cable_clip_pins);
        d->writer->clip = board || !wiring.empty();
        d->writer->unplugged = wiring == "empty";
        Device* raw = d.get();
        *d->chip->on_pins = [raw](std::uint8_t levels, std::uint64_t t) {
            raw->writer->set_pins(levels);
            // The pins dying when the device is pulled end a phase that no
            // wait of the program's kept.
            if (!raw->chip->gone()) raw->watch(t);
        };
        *d->chip->read_pin = [raw](int pin) { return raw->writer->level(pin); };
        devices.push_back(std::move(d));
    }

    const int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(lfd, 8) < 0) {
        std::fprintf(stderr, "vxusbip: 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    std::ofstream(dir + "/ready") << port << "\n";

    std::vector<Conn> conns;
    while (!stop) {
        std::vector<pollfd> fds{{lfd, POLLIN, 0}};
        for (const Conn& c : conns) fds.push_back({c.fd, POLLIN, 0});
        std::uint64_t next = now_us() + 100'000;
        for (const Conn& c : conns)
            for (const Pending& p : c.pending) next = std::min(next, p.due_us);
        const std::uint64_t t = now_us();
        const int wait_ms = next > t ? static_cast<int>((next - t + 999) / 1000) : 0;
        if (::poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(lfd, nullptr, nullptr);
            if (fd >= 0) {
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                Conn c;
                c.fd = fd;
                conns.push_back(std::move(c));
            }
        }
        for (std::size_t k = 0; k < conns.size(); ++k) {
            Conn& c = conns[k];
            bool closed = false;
            if (fds.size() > k + 1 && (fds[k + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                std::uint8_t buf[65536];
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                if (n <= 0)
                    closed = true;
                else
                    c.in.insert(c.in.end(), buf, buf + n);
            }
            // Whole requests from the bytes received.
            for (;;) {
                if (!c.device) {
                    if (c.in.size() < 8) break;
                    const std::uint16_t code = static_cast<std::uint16_t>(c.in[2] << 8 | c.in[3]);
                    std::vector<std::uint8_t> r;
                    if (code == 0x8005) {  // OP_REQ_DEVLIST
                        put16(r, 0x0111);
                        put16(r, 0x0005);
                        put32(r, 0);
                        put32(r, static_cast<std::uint32_t>(devices.size()));
                        for (const auto& d : devices) {
                            device_info(r, *d);
                            r.push_back(d->chip->interface[0]);
                            r.push_back(d->chip->interface[1]);
                            r.push_back(d->chip->interface[2]);
                            r.push_back(0);
                        }
                        c.in.erase(c.in.begin(), c.in.begin() + 8);
                        send_all(c.fd, r);
                        continue;
                    }
                    if (code == 0x8003) {  // OP_REQ_IMPORT
                        if (c.in.size() < 40) break;
                        const std::string busid(reinterpret_cast<const char*>(c.in.data() + 8),
                                                strnlen(reinterpret_cast<const char*>(c.in.data() + 8), 32));
                        c.in.erase(c.in.begin(), c.in.begin() + 40);
                        Device* found = nullptr;
                        for (const auto& d : devices)
                            if (d->busid == busid && !d->exported && !d->chip->gone()) found = d.get();
                        put16(r, 0x0111);
                        put16(r, 0x0003);
                        put32(r, found ? 0 : 1);
                        if (found) device_info(r, *found);
                        send_all(c.fd, r);
                        if (found) {
                            found->exported = true;
                            c.device = found;
                        }
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (c.in.size() < 48) break;
                const std::uint32_t command = get32(c.in.data());
                c.used = true;
                if (command == 1) {  // USBIP_CMD_SUBMIT
                    const std::uint32_t direction = get32(c.in.data() + 12), length = get32(c.in.data() + 24);
                    const std::size_t need = 48 + (direction == 0 ? length : 0);
                    if (c.in.size() < need) break;
                    c.pending.push_back(submit(*c.device, c.in.data(), c.in.data() + 48, now_us()));
                    c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(need));
                } else if (command == 2) {  // USBIP_CMD_UNLINK
                    const std::uint32_t seqnum = get32(c.in.data() + 4), victim = get32(c.in.data() + 20);
                    c.in.erase(c.in.begin(), c.in.begin() + 48);
                    std::int32_t status = 0;
                    if (log_file) std::fprintf(log_file, "%llu unlink %u\n", (unsigned long long)now_us(), victim);
                    for (std::size_t p = 0; p < c.pending.size(); ++p)
                        if (c.pending[p].seqnum == victim) {
                            c.pending.erase(c.pending.begin() + static_cast<long>(p));
                            status = -104;  // -ECONNRESET: unlinked before it was done
                            break;
                        }
                    std::vector<std::uint8_t> r;
                    put32(r, 4);  // USBIP_RET_UNLINK
                    put32(r, seqnum);
                    put32(r, 0);
                    put32(r, 0);
                    put32(r, 0);
                    put32(r, static_cast<std::uint32_t>(status));
                    for (int z = 0; z < 6; ++z) put32(r, 0);
                    send_all(c.fd, r);
                } else {
                    closed = true;
                    break;
                }
            }
            // The replies that are due, in the order they fall due.
            const std::uint64_t at = now_us();
            for (;;) {
                std::size_t best = c.pending.size();
                for (std::size_t p = 0; p < c.pending.size(); ++p)
                    if (c.pending[p].due_us <= at && (best == c.pending.size() || c.pending[p].due_us < c.pending[best].due_us))
                        best = p;
                if (best == c.pending.size()) break;
                if (!send_all(c.fd, c.pending[best].reply)) closed = true;
                c.pending.erase(c.pending.begin() + static_cast<long>(best));
            }
            if (closed) {
                // The vhci port detached: the cable is unplugged. A connection
                // that ends before the kernel sent anything is an attach that
                // failed on the client's side (usbip tries again): the cable
                // is still there to be imported.
                if (c.device && c.used) c.device->chip->unplug(now_us());
                if (c.device && !c.used) c.device->exported = false;
                ::close(c.fd);
                c.dead = true;
            }
        }
        for (std::size_t k = conns.size(); k-- > 0;)
            if (conns[k].dead) conns.erase(conns.begin() + static_cast<long>(k));
    }
    for (Conn& c : conns) ::close(c.fd);
    ::close(lfd);
    for (const auto& d : devices)
        std::ofstream(dir + "/waits-" + d->name)
            << "sk_high " << d->shortest_high << "\nsk_low " << d->shortest_low << "\n";
    return 0;
}
