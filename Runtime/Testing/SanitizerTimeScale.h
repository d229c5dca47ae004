#pragma once

// A bound on elapsed time that catches a quadratic walk in a plain build
// scales with the sanitizer builds, which run the same work several times
// slower (ThreadSanitizer about ten times on the large cost cases).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kSanitizerTimeScale = 10.0;
#else
constexpr double kSanitizerTimeScale = 1.0;
#endif
