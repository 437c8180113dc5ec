// SPDX-License-Identifier: LGPL-2.1-or-later
// Row functions of each kernel, shared by the dispatcher and the instruction-set files only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display_effects.h"

namespace zep3d::picture::kernels {

// Each function converts one run of pixel pairs, reading 4 bytes of packed 4:2:2 per pair and
// writing 6 bytes, blue first. The Uyvy and Yuy2 forms differ in where luma sits among the source
// bytes, and the Effects forms change the samples by prepared SampleEffects on the way. The scalar
// four are declared for every target, and the shared lane kernel also hands them the pairs left
// after its last full vector step.
void ScalarUyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
// Must give the same bytes as the lane arithmetic for the same effects, or the last few pixels of
// a row would differ from the rest.
void ScalarUyvyEffects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                       const SampleEffects& effects);
// Luma is in the even bytes here and in the odd bytes for Uyvy.
void ScalarYuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void ScalarYuy2Effects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                       const SampleEffects& effects);

#if defined(__x86_64__) || defined(__i386__)
// Also guards the body of the SSE4.1 file, which compiles to nothing on other processors.
#define ZEP_X86_KERNELS 1
// Call the vector functions only on a processor that has their instruction set; elsewhere they
// stop on an illegal instruction.
void Sse41Uyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Sse41UyvyEffects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                      const SampleEffects& effects);
void Sse41Yuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Sse41Yuy2Effects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                      const SampleEffects& effects);
void Avx2Uyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx2UyvyEffects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                     const SampleEffects& effects);
void Avx2Yuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx2Yuy2Effects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                     const SampleEffects& effects);
void Avx512Uyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx512UyvyEffects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                       const SampleEffects& effects);
void Avx512Yuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx512Yuy2Effects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                       const SampleEffects& effects);
void Avx512VbmiUyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx512VbmiUyvyEffects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                           const SampleEffects& effects);
void Avx512VbmiYuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs);
void Avx512VbmiYuy2Effects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                           const SampleEffects& effects);
#endif

}  // namespace zep3d::picture::kernels
