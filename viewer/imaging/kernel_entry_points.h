// Row functions of each kernel, shared by the dispatcher and the instruction-set files only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zepsam::kernels {

// Declares row functions that convert pairs of pixels, each pair taking four source bytes and
// filling six destination bytes. The scalar ones are declared on every platform and also finish
// what ConvertPairs leaves after its last full vector step: with one lane, 20 pairs become two
// steps of 8 and 4 scalar pairs.
void ScalarUyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void ScalarYuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);

#if defined(__x86_64__) || defined(__i386__)
// Callers can test this macro before naming the functions below, which are declared on x86 only.
#define ZEP_X86_KERNELS 1
void Sse41Uyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Sse41Yuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx2Uyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx2Yuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx512Uyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx512Yuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx512VbmiUyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx512VbmiYuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
#endif

}  // namespace zepsam::kernels
