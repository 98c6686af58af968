#pragma once

// Radix-2 complex transforms of a power-of-two length on split arrays (real parts, imaginary
// parts), the magnitude spectrum and the symmetric Hann window. No routine keeps state, locks or
// allocates: they run on the caller's thread, the audio thread included.

/** The stand-in for 2π in the Hann window and in the twiddles of spans above 1024. */
constexpr double fftTwoPi = 6.2831853;

/** The longest span whose twiddles come from the built-in table. */
constexpr int fftTableSpan = 1024;

/** True for a power of two of at least 2 (the lengths the transforms take). */
bool fftIsTransformLength (int n) noexcept;

/**
    Reorders both arrays of n elements in place into bit-reversed index order: element k then holds
    what element rev(k) held, rev(k) being k with its log2 n low bits reversed. A length that is not
    a power of two of at least 2 changes nothing.
*/
void fftBitReverse (double* re, double* im, int n) noexcept;

/**
    Replaces (re, im) by its discrete Fourier transform X[k] = Σ x[t]·e^(−2πi·kt/n), unscaled (bin 0
    holds the sum of the input). Spans up to 1024 take their twiddles from the table; each larger
    span turns its twiddle by 6.2831853 / m per index. A length that is not a power of two of at
    least 2 changes nothing.
*/
void fftForward (double* re, double* im, int n) noexcept;

/**
    Negates every imaginary part, transforms as fftForward() does and divides both arrays by n: the
    real array then holds the real part of the inverse transform and the imaginary array the
    imaginary part of it negated (no conjugation follows). A length that is not a power of two of at
    least 2 changes nothing.
*/
void fftInverse (double* re, double* im, int n) noexcept;

/**
    Writes out[k] = √(re[k]² + im[k]²) for every k of [0, n), both halves of the spectrum, unscaled,
    and returns the power re[p]² + im[p]² of the strongest bin p (the lowest index among equals; a
    bin whose power is not a number never takes over from bin 0). Nothing, and 0, for n < 1.
*/
double fftMagnitude (const double* re, const double* im, int n, float* out) noexcept;

/** Fills w[0..n) with the symmetric Hann window 0.5 × (1 − cos(6.2831853 × i / (n − 1))). Nothing for n < 2. */
void hannWindow (double* w, int n) noexcept;

/**
    The twiddle (cos(2πj/m), −sin(2πj/m)) of span m and index j from the built-in table: span 2 gives
    (1, 0) for any j; spans 4 to 1024 the pair for j in [0, m/2); any other span or index writes
    nothing.
*/
void fftTwiddle (double* wr, double* wi, int j, int m) noexcept;
