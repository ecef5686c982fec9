/*
 * On x86, asks the processor about AVX2 once and keeps the answer; elsewhere answers false.
 */
#include "CorvelleUIKit/VectorCode.h"

namespace corvelle {

bool runsAvx2(VectorCode code) {
#ifdef CORVELLE_AVX2_CODE
    static const bool has = __builtin_cpu_supports("avx2");
    return code == VectorCode::Fastest && has;
#else
    (void)code;
    return false;
#endif
}

} // namespace corvelle
