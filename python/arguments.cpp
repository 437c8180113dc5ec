// SPDX-License-Identifier: LGPL-2.1-or-later
// Argument checks of the module.
#include "python/arguments.h"

#include <cmath>

namespace zep3d::python {

namespace py = pybind11;

// Turns Python arguments into narrow C++ types, throwing before a cast could lose part of a value.
// The register check builds on the integer range check, the per-call time-out on the seconds
// check, and the directory request on the class-name check. No state is kept between calls, so the
// order of calls is free.
uint32_t InRange(const py::int_& number, uint64_t largest, const char* what) {
    const py::object value = number;
    // Both comparisons are made between Python ints, so 2**70 is refused here instead of failing
    // or wrapping in a C++ cast. `largest` must itself fit 32 bits for the final cast to hold.
    if (value < py::int_(0) || value > py::int_(largest))
        throw py::value_error(std::string(what) + " must lie within 0.." + std::to_string(largest) +
                              ", not " + py::str(value).cast<std::string>());
    return value.cast<uint32_t>();
}

std::optional<Milliseconds> TimeoutOf(const std::optional<double>& seconds) {
    if (!seconds) return std::nullopt;
    // NaN compares false with both bounds, so the finiteness test has to stand beside them.
    if (!std::isfinite(*seconds) || *seconds <= 0 || *seconds > kLargestTimeoutSeconds)
        throw py::value_error(
            "timeout must be a number of seconds above 0 and at most 86400 "
            "(None: no bound)");
    // Rounding up keeps a tiny time-out from becoming zero: 0.0004 s is 0.4 ms and gives 1 ms.
    return Milliseconds(static_cast<int64_t>(std::ceil(*seconds * 1000)));
}

std::optional<Milliseconds> CallTimeout(const BoardSession& session, const py::object& timeout) {
    if (py::isinstance<py::str>(timeout) && timeout.cast<std::string>() == "board")
        return session.Timeout();
    if (timeout.is_none()) return std::nullopt;
    return TimeoutOf(timeout.cast<double>());
}

std::optional<client::InterfaceClass> ClassOf(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const auto cls = client::ParseClassName(*name);
    if (!cls) throw py::value_error("interface_class must be 'primary' or 'single-pair'");
    return cls;
}

DirectoryRequest DirectoryOf(const std::optional<std::string>& deviceDir,
                             const std::optional<std::string>& interfaceClass) {
    if (deviceDir && deviceDir->empty()) throw py::value_error("device_dir must name a folder");
    return {deviceDir, ClassOf(interfaceClass)};
}

void CheckPictureType(int32_t type) {
    if (type != ZEP3D_PICTURE_UYVY && type != ZEP3D_PICTURE_YUY2 && type != ZEP3D_PICTURE_UYVY16 &&
        type != ZEP3D_PICTURE_YUY216)
        throw py::value_error(
            "picture_type must be 0 (UYVY), 3 (YUY2), 8 (UYVY-16) or 10 (YUY2-16)");
}

uint16_t RegisterOf(const py::int_& reg, bool reg16) {
    const uint32_t value = InRange(reg, kLargestRegister, "reg");
    // 0x100 passes the range check above and is refused here unless reg16 is set.
    if (!reg16 && value > kLargest8BitRegister)
        throw py::value_error("reg above 0xFF needs reg16=True");
    return static_cast<uint16_t>(value);
}

std::vector<uint8_t> BytesOf(const py::object& data, std::size_t largest, const char* what) {
    if (py::isinstance<py::str>(data))
        throw py::type_error(std::string(what) + " must be bytes, not str");
    // Python's own bytes() flattens the buffer into a contiguous copy, which is then measured.
    const std::string text = py::bytes(py::module_::import("builtins").attr("bytes")(data));
    if (text.size() > largest)
        throw py::value_error(std::string(what) + " holds more than " + std::to_string(largest) +
                              " bytes");
    return {text.begin(), text.end()};
}

}  // namespace zep3d::python
