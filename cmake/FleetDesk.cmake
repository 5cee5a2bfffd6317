# Build conventions shared by every target of the project.

# Designated and aggregate initialisers leave fields to their defaults on purpose.
set(FD_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12's optimiser reports overlaps and over-reads of impossible sizes inside the
  # standard library's own string and compare code (std::string concatenation,
  # vector comparison) once it inlines them at -O2 and above; fixed in GCC 13.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND FD_WARNINGS -Wno-restrict -Wno-stringop-overread)
  endif()
endif()

if(FLEETDESK_SANITIZE)
  # GCC 12 reports false maybe-uninitialized warnings from inlined library code
  # (std::regex, std::function) once the sanitizers are on.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(FLEETDESK_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # no file times in the precompiled headers: one restored from the compiler cache into
  # a later clone in the same folder, whose files are newer, is taken instead of refused
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

if(FLEETDESK_LINKER)
  add_link_options(-fuse-ld=${FLEETDESK_LINKER})
endif()

if(FLEETDESK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "the fuzz build needs clang (CXX=clang++)")
  endif()
  # line tables are enough for a crash's stack; full debug information costs compile time
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()

# fd_target_defaults(<target>): warnings and the project's include root.
function(fd_target_defaults target)
  target_compile_options(${target} PRIVATE ${FD_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# fd_static_library(<name> <sources>...): a static library of the project.
function(fd_static_library name)
  add_library(${name} STATIC ${ARGN})
  fd_target_defaults(${name})
endfunction()

# fd_shared_library(<name> EXPORT_MACRO <MACRO_BUILDING> <sources>...):
# a shared library with hidden symbols; its sources see <MACRO_BUILDING> defined,
# so the library's export header marks its interface visible. -Bsymbolic keeps the
# foundation singletons linked into it its own.
function(fd_shared_library name)
  cmake_parse_arguments(FD "" "EXPORT_MACRO;OUTPUT_DIR" "" ${ARGN})
  add_library(${name} SHARED ${FD_UNPARSED_ARGUMENTS})
  fd_target_defaults(${name})
  if(FD_EXPORT_MACRO)
    target_compile_definitions(${name} PRIVATE ${FD_EXPORT_MACRO})
  endif()
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
  # Every symbol resolved when the library is linked, except in the fuzz build (the
  # coverage hooks are the fuzzer program's) and in clang's sanitizer build (clang puts
  # the sanitizer runtime in the program, not in its shared libraries).
  if(NOT FLEETDESK_FUZZ AND NOT (FLEETDESK_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "")
  if(FD_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${FD_OUTPUT_DIR})
  endif()
endfunction()

# fd_test(<name> SOURCES <files>... LIBS <targets>... [LABELS <labels>...] [XVFB])
# A GoogleTest program registered with ctest. Every test runs with its own
# FLEETDESK_HOME (made by the shared test main) so nothing touches the user's data.
# The program is one ctest test that runs all its tests in one process (a process and
# a sanitizer start and leak check per program, not per test: the test stage's cost
# on a small machine); FLEETDESK_TEST_CASES=ON registers every GoogleTest case as a
# ctest test of its own instead ("<program>.<Suite>.<Case>").
function(fd_test name)
  cmake_parse_arguments(FD "XVFB" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${FD_SOURCES})
  fd_target_defaults(${name})
  target_compile_options(${name} PRIVATE ${FLEETDESK_TEST_CXX_FLAGS})
  target_link_libraries(${name} PRIVATE ${FD_LIBS} fdtest_main GTest::gtest GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  # Window tests that need a real X server (OpenGL, native windows) are marked
  # XVFB; scripts/test starts one Xvfb for the whole run and exports DISPLAY.
  if(FD_XVFB)
    set(qpa "QT_QPA_PLATFORM=xcb")
    list(APPEND FD_LABELS xvfb)
  else()
    set(qpa "QT_QPA_PLATFORM=offscreen")
  endif()
  # The discovered tests' properties pass through a generated script that flattens
  # list values: every property here has one item (the first label only).
  set(props ENVIRONMENT "${qpa}"
    ENVIRONMENT_MODIFICATION "UBSAN_OPTIONS=set:print_stacktrace=1:halt_on_error=1")
  if(FD_LABELS)
    list(GET FD_LABELS 0 label)
    list(APPEND props LABELS "${label}")
  endif()
  # Under the sanitizers each run goes through a wrapper that runs a program again when
  # LeakSanitizer's own tracer crashed at its exit (tests/support/lsan_retry.sh).
  set(wrapper "")
  if(FLEETDESK_SANITIZE)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/lsan_retry.sh)
    set(wrapper ${PROJECT_SOURCE_DIR}/tests/support/lsan_retry.sh)
  endif()
  if(FLEETDESK_TEST_CASES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
      PROPERTIES ${props} TEST_PREFIX "${name}.")
  else()
    add_test(NAME ${name} COMMAND ${wrapper} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ${props})
  endif()
  set_property(GLOBAL APPEND PROPERTY FD_TEST_TARGETS ${name})
endfunction()

# The headers of the precompiled headers: the standard library's and the common Qt classes.
set(FD_PCH_STD_HEADERS <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream>
  <string> <thread> <unordered_map> <vector>)
set(FD_PCH_QT_HEADERS <QtCore/QObject> <QtCore/QString> <QtCore/QTimer> <QtCore/QDir> <QtCore/QEvent>
  <QtCore/QCoreApplication> <QtGui/QColor> <QtGui/QFont> <QtGui/QFontMetrics> <QtGui/QImage>
  <QtGui/QPainter> <QtGui/QRegion> <QtGui/QGuiApplication> <QtWidgets/QWidget>
  <QtWidgets/QApplication>)

# _fd_sees_qt(<out> <targets>...): which Qt headers reach a target that links
# <targets> (PUBLIC and INTERFACE links, followed transitively): "widgets" when the
# Qt Widgets ones do, "other" when only other Qt modules do, else "".
function(_fd_sees_qt out)
  set(queue ${ARGN})
  set(seen "")
  set(kind "")
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_ONLY:" OR item MATCHES "^-")
      continue()
    endif()
    if(item STREQUAL "Qt6::Widgets" OR item STREQUAL "Qt::Widgets")
      set(${out} widgets PARENT_SCOPE)
      return()
    endif()
    if(item MATCHES "^Qt6?::")
      set(kind other)
    endif()
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${out} "${kind}" PARENT_SCOPE)
endfunction()

# fd_test_precompiled_headers(): the test programs share two precompiled headers,
# GoogleTest with the standard library for the programs without Qt, and that plus
# the common Qt classes for the programs that see the Qt Widgets headers. Each is built once, by a small program
# compiled like the tests (-fPIE, same flags), and reused by every test program.
# Called once after every test folder is added (FLEETDESK_PCH). A program whose own
# names clash with Qt's keyword macros (signals, slots, emit) opts out with
#   set_target_properties(<test> PROPERTIES FD_NO_PCH ON)
function(fd_test_precompiled_headers)
  if(NOT FLEETDESK_PCH)
    return()
  endif()
  set(std_headers ${FD_PCH_STD_HEADERS})
  set(gtest_headers <gtest/gtest.h> <gmock/gmock.h>)
  set(qt_headers ${FD_PCH_QT_HEADERS})
  set(donor_src ${CMAKE_BINARY_DIR}/tests/pch/donor.cpp)
  file(CONFIGURE OUTPUT ${donor_src} CONTENT "int main() { return 0; }\n")
  foreach(kind gtest qt)
    set(donor fdtest_pch_${kind})
    add_executable(${donor} EXCLUDE_FROM_ALL ${donor_src})
    fd_target_defaults(${donor})
    target_compile_options(${donor} PRIVATE ${FLEETDESK_TEST_CXX_FLAGS})
    target_link_libraries(${donor} PRIVATE fdtest_main GTest::gtest GTest::gmock Threads::Threads)
    set_target_properties(${donor} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/pch)
    set(headers ${std_headers} ${gtest_headers})
    if(kind STREQUAL "qt")
      target_link_libraries(${donor} PRIVATE Qt6::Widgets)
      list(APPEND headers ${qt_headers})
    endif()
    target_precompile_headers(${donor} PRIVATE ${headers})
  endforeach()
  get_property(tests GLOBAL PROPERTY FD_TEST_TARGETS)
  foreach(test IN LISTS tests)
    get_target_property(skip ${test} FD_NO_PCH)
    if(skip)
      continue()
    endif()
    get_target_property(links ${test} LINK_LIBRARIES)
    _fd_sees_qt(qt ${links})
    if(qt STREQUAL "widgets")
      target_precompile_headers(${test} REUSE_FROM fdtest_pch_qt)
    elseif(qt STREQUAL "")
      target_precompile_headers(${test} REUSE_FROM fdtest_pch_gtest)
    endif()
    # (a program that sees Qt without its Widgets is compiled with Qt's flags, which
    # neither shared header matches: it goes without)
  endforeach()
endfunction()

# _fd_targets_below(<out> <dir>): every target made in <dir> and the folders below it.
function(_fd_targets_below out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _fd_targets_below(below ${sub})
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# fd_library_precompiled_headers(): each library of the project with several C++
# sources gets a precompiled header of its own: the standard library, and the common
# Qt classes when it sees the Qt Widgets headers (most of a window source's compile
# time is spent reading Qt's headers). Own headers per library, since the libraries'
# definitions differ (export macros, Qt modules). Called once after every component is
# added (FLEETDESK_PCH); a library opts out with FD_NO_PCH like a test program.
function(fd_library_precompiled_headers)
  if(NOT FLEETDESK_PCH)
    return()
  endif()
  _fd_targets_below(targets ${PROJECT_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|OBJECT|MODULE)_LIBRARY$")
      continue()
    endif()
    get_target_property(skip ${target} FD_NO_PCH)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(skip OR count LESS 3)
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    _fd_sees_qt(qt ${links})
    if(qt STREQUAL "widgets")
      target_precompile_headers(${target} PRIVATE ${FD_PCH_STD_HEADERS} ${FD_PCH_QT_HEADERS})
    else()
      target_precompile_headers(${target} PRIVATE ${FD_PCH_STD_HEADERS})
    endif()
  endforeach()
endfunction()

# fd_fuzz(<name> SOURCES <files>... LIBS <targets>...): a libFuzzer target.
function(fd_fuzz name)
  cmake_parse_arguments(FD "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${FD_SOURCES})
  fd_target_defaults(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${FD_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_all ${name})
endfunction()

# fd_bench(<name> SOURCES <files>... LIBS <targets>...): a Google Benchmark program.
function(fd_bench name)
  cmake_parse_arguments(FD "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${FD_SOURCES})
  fd_target_defaults(${name})
  target_compile_options(${name} PRIVATE ${FLEETDESK_TEST_CXX_FLAGS})
  # every benchmark run gets its own temporary data root
  target_sources(${name} PRIVATE $<TARGET_OBJECTS:fdbench_home>)
  target_link_libraries(${name} PRIVATE ${FD_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  if(NOT FLEETDESK_BENCH_IN_ALL)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  add_dependencies(bench_all ${name})
endfunction()

# fd_add_children(<dir>): add every folder below <dir> that has a CMakeLists.txt,
# in name order and at any depth (tests, benchmarks and fuzz targets mirror src/),
# so components can add their tests, benchmarks and fuzz targets without editing a
# shared list.
function(fd_add_children dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${dir}/${child})
      if(EXISTS ${dir}/${child}/CMakeLists.txt)
        add_subdirectory(${dir}/${child})
      endif()
      fd_add_children(${dir}/${child})
    endif()
  endforeach()
endfunction()
