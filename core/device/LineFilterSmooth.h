// The line filter's 3 × 3 kernel over whole rows, the case of every scan the
// filter runs on: one body (LineFilterSmoothBody.h), built for the plain
// processor (LineFilter.cpp) and for AVX2 (LineFilterAvx2.cpp); the filter
// picks one by the processor level. Each output sample is the kernel's sum,
// held at 0, times magic shifted right by shift, held at the sample's top.
#pragma once

#include <cstdint>

void Smooth3x3BytesBaseline(const std::uint8_t* __restrict s0, const std::uint8_t* __restrict s1,
                            const std::uint8_t* __restrict s2, std::uint8_t* __restrict dst,
                            long first, long last, long ch, const std::int32_t* k,
                            std::uint32_t magic, int shift);
void Smooth3x3WordsBaseline(const std::uint16_t* __restrict s0, const std::uint16_t* __restrict s1,
                            const std::uint16_t* __restrict s2, std::uint16_t* __restrict dst,
                            long first, long last, long ch, const std::int32_t* k,
                            std::uint32_t magic, int shift);
void Smooth3x3BytesAvx2(const std::uint8_t* __restrict s0, const std::uint8_t* __restrict s1,
                        const std::uint8_t* __restrict s2, std::uint8_t* __restrict dst, long first,
                        long last, long ch, const std::int32_t* k, std::uint32_t magic, int shift);
void Smooth3x3WordsAvx2(const std::uint16_t* __restrict s0, const std::uint16_t* __restrict s1,
                        const std::uint16_t* __restrict s2, std::uint16_t* __restrict dst,
                        long first, long last, long ch, const std::int32_t* k, std::uint32_t magic,
                        int shift);
