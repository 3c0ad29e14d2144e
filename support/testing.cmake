# How the tests (tests/) and the benchmarks' runs in the suite (bench/) are registered with ctest,
# each in the folder that holds it, with the label of what it needs (ctest -L LABEL runs those);
# where the machine lacks it, the test is skipped and says so:
#   unit      nothing but the build and a D-Bus daemon for the test's own bus: the engine, the
#             widgets and the cache of ./dev (./dev test --quick)
#   session   a private desktop session: X11 (Xvfb, openbox, xdotool), Wayland (weston,
#             mutter), AT-SPI, and Orca with pyatspi
#   web       the page (TOLVAR_WEB_PAGE) in Chromium with ChromeDriver
#   windows   the Windows build (TOLVAR_WINDOWS_BUILD) under Wine
#   analysis  valgrind, clang-tidy and clang-format
#   package   what a desktop installs: desktop-file-utils, appstream, lintian
#   bench     each benchmark and probe once, briefly: that it starts, measures and ends well (the
#             figures are ./dev bench's); what it needs beside, as session or web

# What every test runs with; under the sanitizers, any report fails the test.
set(TOLVAR_TEST_ENVIRONMENT "")
if(TOLVAR_SANITIZE)
    list(APPEND TOLVAR_TEST_ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:halt_on_error=1"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")
endif()

# tolvar_test(NAME LABEL label COMMAND command... [SESSION session_run options...]
#             [NEEDS program:package...] [SKIP reason] [ENVIRONMENT var=value...] [TIMEOUT seconds]
#             [GUEST])
# On Linux every test runs in a session of its own (support/session/session_run): the parts that
# SESSION names, or none but its own folder (home, runtime, config, cache, temp) and bus. Where
# the machine lacks a program of NEEDS or of the session's parts, or SKIP says why it cannot run,
# it is skipped (exit code 77, which no runner of ours ends with otherwise) and says what would
# let it run; so is a test that finds so itself. A test that fails keeps its session's files in
# test-logs/NAME/ of the build folder, which its message names. With GUEST, it runs again as
# guest_NAME from inside a desktop session of guest_test.sh's, which checks that nothing of it is
# left there.
function(tolvar_test name)
    cmake_parse_arguments(T "GUEST" "LABEL;TIMEOUT;SKIP" "COMMAND;SESSION;NEEDS;ENVIRONMENT"
        ${ARGN})
    if(NOT T_LABEL)
        message(FATAL_ERROR "the test ${name} has no LABEL")
    endif()
    set(tests ${name})
    set(command_${name} ${T_COMMAND})
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        list(GET T_COMMAND 0 program)
        if(TARGET ${program}) # as add_test takes a target's name in the first place
            list(TRANSFORM T_COMMAND REPLACE "^${program}$" "$<TARGET_FILE:${program}>" AT 0)
        endif()
        if(NOT T_SESSION)
            set(T_SESSION --no-display)
        endif()
        list(TRANSFORM T_NEEDS PREPEND --needs=)
        if(T_SKIP)
            list(APPEND T_NEEDS "--skip=${T_SKIP}")
        endif()
        if(T_GUEST)
            list(APPEND tests guest_${name})
        endif()
        foreach(test IN LISTS tests)
            set(command_${test} $<TARGET_FILE:session_run> ${T_SESSION} ${T_NEEDS}
                --logs=${PROJECT_BINARY_DIR}/test-logs/${test} -- ${T_COMMAND})
        endforeach()
        if(T_GUEST)
            list(PREPEND command_guest_${name} ${PROJECT_SOURCE_DIR}/tests/session/guest_test.sh)
        endif()
    endif()
    foreach(test IN LISTS tests)
        add_test(NAME ${test} COMMAND ${command_${test}})
        set_tests_properties(${test} PROPERTIES
            ENVIRONMENT "${TOLVAR_TEST_ENVIRONMENT};${T_ENVIRONMENT}"
            LABELS ${T_LABEL} SKIP_RETURN_CODE 77)
        if(T_TIMEOUT)
            # Also for the test itself: session_run stops its command short of it, and says why.
            set_tests_properties(${test} PROPERTIES TIMEOUT ${T_TIMEOUT})
            set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT TOLVAR_TEST_TIMEOUT=${T_TIMEOUT})
        endif()
    endforeach()
endfunction()

# The Windows build of this tree (TOLVAR_WINDOWS_BUILD, which ./dev test makes), tested under Wine
# (tests/windows/): its zip unpacked, a Wine prefix readied as the template of every test's own,
# and its cross-built tests and probe. Without it the Windows tests are skipped.
set(TOLVAR_WINDOWS_BUILD "" CACHE PATH "A Windows build of this tree, to test under Wine")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT TOLVAR_SANITIZE)
    set(TOLVAR_WINE ${PROJECT_BINARY_DIR}/wine) # the template, the prefixes and the unpacked zip
    set(TOLVAR_WINDOWS_STAGE tolvar-${PROJECT_VERSION}-windows-x86_64)
    set(TOLVAR_WINDOWS_EXE ${TOLVAR_WINE}/unpacked/${TOLVAR_WINDOWS_STAGE}/tolvar.exe)
    set(TOLVAR_WINDOWS_NEEDS NEEDS wine:wine wineserver:libwine unzip:unzip)
    if(NOT TOLVAR_WINDOWS_BUILD)
        list(APPEND TOLVAR_WINDOWS_NEEDS SKIP "this build was given no Windows build to test \
(TOLVAR_WINDOWS_BUILD): ./dev test builds one and gives it")
    endif()
endif()
# tolvar_windows_test(NAME): the cross-built NAME_test.exe under Wine, as windows_NAME, in a prefix
# of its own made from the template (tests/windows/).
function(tolvar_windows_test name)
    if(NOT TOLVAR_WINE)
        return()
    endif()
    tolvar_test(windows_${name} LABEL windows
        SESSION --wine=${TOLVAR_WINE}/${name} --wine-template=${TOLVAR_WINE}/template
        ${TOLVAR_WINDOWS_NEEDS}
        COMMAND ${PROJECT_SOURCE_DIR}/support/wine/wine_run.sh
            ${TOLVAR_WINDOWS_BUILD}/${name}_test.exe
        TIMEOUT 300)
    set_tests_properties(windows_${name} PROPERTIES FIXTURES_REQUIRED windows)
endfunction()
