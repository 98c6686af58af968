#!/usr/bin/env bash
# Sets the machine up; builds the plug-ins, the host, the tools and the benchmarks as they ship and
# runs the end-to-end tests and the benchmarks' smoke test against that build; builds the fuzz
# targets with clang and runs each for a bounded time over its seed corpus; then builds every test
# with clang's AddressSanitizer and UndefinedBehaviorSanitizer (the effect plug-ins and the host too) and
# runs them all; then builds the tests that cross threads (audio against message, DMX output, timer
# and script threads) with clang's ThreadSanitizer and runs them. Each test thus runs at least once
# under a sanitizer, and the end-to-end tests also against the shipped build. Ends with CTest's
# summary.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
# The end-to-end tests spend most of their time waiting on real time (a host playing in real time,
# Art-Net arriving, the editor's timers), so they run two to a core.
e2e_jobs=$((jobs * 2))

# What failed in each CTest run, kept for the end of the log.
failures="$(mktemp)"
report_failures() {
    if [ -s "$failures" ]; then
        echo "==== what failed in this run ===="
        cat "$failures"
    fi
    rm -f "$failures"
}
trap report_failures EXIT

# Runs CTest in a build tree. When tests fail, their names and the lines that say why (sanitizer
# reports and their first frames, fatal errors, failed expectations, the host's complaints) are
# printed after the run and once more when the script ends, where a log cut short still shows them.
run_tests() {
    local tree="$1"
    shift
    local status=0
    ctest --test-dir "$tree" --output-on-failure "$@" || status=$?

    if [ "$status" -ne 0 ]; then
        {
            echo "---- failed in $(basename "$tree") (ctest $*) ----"
            cat "$tree/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true
            echo "---- why ----"
            grep -E 'ERROR: [A-Za-z]+Sanitizer|WARNING: ThreadSanitizer|SUMMARY: |runtime error:|Fatal Python error|terminate called|: Failure$|^ *#[0-5] 0x|lumora-host: |\*\*\*Timeout|Expected|Which is|  Actual' \
                "$tree/Testing/Temporary/LastTest.log" | head -n 80 || true
        } | tee -a "$failures"
    fi

    return "$status"
}

bash "$root/scripts/setup.sh"

build="$root/build"
# The shipped code at the shipped optimisation, with line tables only (all a failure report needs;
# full debug information costs a sixth of the compile time). Every tree here is a unity build: the
# project's sources compile a few to a translation unit, in about half the time.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DLUMORA_UNITY_BUILD=ON
cmake --build "$build" -j "$jobs" --target lumora_e2e_tests lumora_bench
run_tests "$build" -L "e2e|bench" -j "$e2e_jobs" --timeout 600

fuzz="$root/build-fuzz"
# The readers are instrumented for coverage and the sanitizers; JUCE is taken from the shipped tree.
# Each target explores for 15 seconds from its seed corpus: a smoke run that finds what a change
# broke in a reader, not a fuzzing campaign (run a target longer by hand for that).
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_FUZZ=ON -DLUMORA_FUZZ_SECONDS=15 \
    -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCH=OFF -DLUMORA_JUCE_PREBUILT_DIR="$root/build"
cmake --build "$fuzz" -j "$jobs" --target lumora_fuzzers
run_tests "$fuzz" -L fuzz -j "$jobs"

asan="$root/build-asan"
# clang at -O1 with line tables only: sanitized code compiles in about 60 % of the time GCC takes,
# and the reports still name every file and line; the tests' own code at -O0. JUCE itself is not
# instrumented: the tree links the libraries the shipped build compiled with GCC (both use GCC's C++
# library). In both sanitizer trees a test binary outside the end-to-end tests runs all its cases in
# one process (one CTest test per binary): a process start there loads a large instrumented binary,
# and a display test starts an X server of its own. The plug-ins' instrument variant, which differs from the effect only in how it presents
# itself to a host, is left out here (its end-to-end tests ran against the shipped build above).
CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DLUMORA_SANITIZE=address -DLUMORA_BUILD_BENCH=OFF \
    -DLUMORA_TEST_OPTIMIZATION=-O0 -DLUMORA_INSTRUMENT_VARIANT=OFF -DLUMORA_JUCE_PREBUILT_DIR="$root/build" \
    -DLUMORA_UNITY_BUILD=ON -DLUMORA_TESTS_PER_BINARY=ON
cmake --build "$asan" -j "$jobs" --target lumora_all_tests
# The editor draws in software under the sanitizers: JUCE's OpenGL context leaks the X visual list
# it asks for (LeakSanitizer's fast unwinder cannot tell whose it is through Mesa and Xlib), and
# Mesa's threads are not instrumented. The OpenGL path runs in the shipped tree's end-to-end tests.
# The suites that play the same scenario through both plug-in formats run the VST3 here: the VST2
# runs of them passed against the shipped build, and the VST2's own tests run here too.
export ASAN_OPTIONS="abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" LUMORA_EDITOR_GL=0
both_formats='^(Effects/PresetMidiShowTest|BuiltPlugins/ShippedPluginTest|BuiltPlugins/HostTest)\..*/vst_'
asan_status=0
run_tests "$asan" -L e2e -E "$both_formats" -j "$e2e_jobs" --timeout 600 || asan_status=$?
run_tests "$asan" -LE e2e -j "$jobs" --timeout 600 || asan_status=$?
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS LUMORA_EDITOR_GL
[ "$asan_status" -eq 0 ]

tsan="$root/build-tsan"
# With clang too (the project's code compiles in about two thirds of GCC's time). Here JUCE is
# instrumented too: ThreadSanitizer must see the ordering its threads, events and locks give (joins
# and waits inside uninstrumented code read as races).
CC=clang CXX=clang++ cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DLUMORA_SANITIZE=thread -DLUMORA_BUILD_BENCH=OFF \
    -DLUMORA_UNITY_BUILD=ON -DLUMORA_TESTS_PER_BINARY=ON
cmake --build "$tsan" -j "$jobs" --target lumora_thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" LUMORA_EDITOR_GL=0 \
    run_tests "$tsan" -L threads -j "$jobs" --timeout 600
