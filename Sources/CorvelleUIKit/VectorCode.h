#pragma once

// The kit's pixel loops that have an AVX2 form compile it on x86 only, chosen at run time, so the
// program still runs on any x86-64.
#if defined(__x86_64__) || defined(__i386__)
#define CORVELLE_AVX2_CODE 1
#endif

namespace corvelle {

// Which code a pixel loop runs: the fastest the processor has, or the plain code giving the same
// bytes (which tests compare it with).
enum class VectorCode { Fastest, Plain };

// Whether a loop run with `code` takes its AVX2 form on this processor.
bool runsAvx2(VectorCode code);

} // namespace corvelle
